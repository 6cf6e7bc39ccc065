// An HTTP transfer on its own thread: what the caller is told, and that a transfer stopped or
// dropped mid-answer hangs up on the server rather than reading on.
#include "platform/HttpTransfer.h"

#include "support/FakeRaxo.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testhelpers::waitFor;

// Answers with a head and five bytes of a body it never finishes.
class EndlessServer {
public:
    // Binds to a free loopback port (port 0 lets the system choose it). Each new connection
    // becomes the peer. Once a read holds the blank line that ends a request's head, the server
    // answers with a head announcing 1000000 bytes and sends only five of them, so the transfer is
    // left in the middle of the body.
    bool listen()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] {
                if (peer->readAll().contains("\r\n\r\n"))
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nhello");
            });
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(server.serverPort())); }
    // True only once a connection has come and its socket has gone unconnected, which is how the
    // server sees the client close.
    bool hungUpOn() const { return peer && peer->state() == QAbstractSocket::UnconnectedState; }

    QTcpServer server;
    // A QPointer turns to null if the socket is deleted, so hungUpOn never reads a freed socket.
    QPointer<QTcpSocket> peer;
};

TEST(HttpTransfer, StoppedOrDroppedMidAnswerItHangsUp)
{
    // One pass ends the transfer with stop(), the other destroys it without a stop; both happen
    // while the server still owes 999995 bytes.
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "stopped");
        EndlessServer server;
        ASSERT_TRUE(server.listen());
        HttpTransferSetup setup;
        setup.url = server.url();
        setup.maxBytes = 2000000;
        setup.idleMs = 600000; // only a fuse
        auto transfer = std::make_unique<HttpTransfer>(setup);
        int reports = 0;
        QObject::connect(transfer.get(), &HttpTransfer::progressed, [&] { ++reports; });
        // The stop or drop must come mid-body, so the test first waits for the five sent bytes and
        // checks that the announced length is known.
        ASSERT_TRUE(waitFor([&] { return transfer->received() == 5; }));
        EXPECT_EQ(transfer->total(), 1000000);
        ASSERT_TRUE(waitFor([&] { return reports > 0; }));
        EXPECT_FALSE(transfer->isFinished());
        if (dropped) {
            // Destroying the transfer, with no stop() before it, must still close the connection.
            transfer.reset();
        } else {
            // stop() does not finish the transfer at once, so isFinished is awaited. The result
            // then reads as stopped, not too large, and keeps the status already read from the
            // head.
            transfer->stop();
            ASSERT_TRUE(waitFor([&] { return transfer->isFinished(); }));
            EXPECT_TRUE(transfer->result().stopped);
            EXPECT_FALSE(transfer->result().tooLarge);
            EXPECT_EQ(transfer->result().status, 200);
        }
        EXPECT_TRUE(waitFor([&] { return server.hungUpOn(); }));
    }
}

// The server sends a five-byte body with no Content-Length and then closes. With maxBytes 5 all
// five bytes are kept. With 4 the answer is too large and the body holds 5 bytes, one past the
// limit. With 0 it holds 1 byte. received() stays at or below maxBytes throughout.
TEST(HttpTransfer, TakesTheWholeAnswerAndNeverMoreThanOneByteBeyondTheLimit)
{
    struct Case {
        qint64 maxBytes;
        bool tooLarge;
        qint64 bodySize;
    };
    const Case cases[] = {{5, false, 5}, {4, true, 5}, {0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().contains("\r\n\r\n")) {
                    // With no length given, only the server's disconnect marks where the body
                    // ends.
                    s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello");
                    s->disconnectFromHost();
                }
            });
        });
        HttpTransferSetup setup;
        setup.url = QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(server.serverPort()));
        setup.maxBytes = c.maxBytes;
        setup.idleMs = 600000;
        HttpTransfer transfer(setup);
        ASSERT_TRUE(waitFor([&] { return transfer.isFinished(); }));
        EXPECT_EQ(transfer.result().tooLarge, c.tooLarge);
        EXPECT_EQ(transfer.result().body.size(), c.bodySize);
        EXPECT_LE(transfer.received(), c.maxBytes);
        if (!c.tooLarge) {
            EXPECT_EQ(transfer.result().body, QByteArray("hello"));
            EXPECT_EQ(transfer.total(), 5) << "the end makes an unknown length known";
        }
    }
}

// A download in pieces is reported piece by piece, each report after the one before was taken:
// a progress bar follows the whole download, not its first piece.
TEST(HttpTransfer, EachPieceThatComesIsReported)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    bool asked = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] { asked = asked || peer->readAll().contains("\r\n\r\n"); });
    });
    HttpTransferSetup setup;
    setup.url = QUrl(QStringLiteral("http://127.0.0.1:%1/update").arg(server.serverPort()));
    setup.maxBytes = 1000;
    setup.idleMs = 600000; // only a fuse
    HttpTransfer transfer(setup);
    QList<qint64> reported;
    // Records received() at every progressed signal, so the test can check what each report saw.
    QObject::connect(&transfer, &HttpTransfer::progressed, [&] { reported << transfer.received(); });
    // Waits until the request's head has arrived, so peer is set before anything is written to it.
    ASSERT_TRUE(waitFor([&] { return asked; }));

    const QByteArray pieces[] = {"HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\naaaaa", "bbbbb", "ccccc"};
    qint64 body = 0;
    for (const QByteArray& piece : pieces) {
        peer->write(piece);
        // The first piece carries the head as well. Subtracting indexOf("\r\n\r\n") + 4 leaves its
        // five body bytes, so the running body count goes 5, 10, 15.
        body += piece.size() - (piece.startsWith("HTTP") ? piece.indexOf("\r\n\r\n") + 4 : 0);
        // Each piece must produce a report of the running count before the next piece is sent.
        ASSERT_TRUE(waitFor([&] { return !reported.isEmpty() && reported.last() == body; }))
            << "no report of " << body << " bytes; reports: " << reported.size();
        EXPECT_EQ(transfer.total(), 15);
    }
    ASSERT_TRUE(waitFor([&] { return transfer.isFinished(); }));
    EXPECT_EQ(transfer.result().body, QByteArray("aaaaabbbbbccccc"));
    // At least one report per piece; more reports are allowed.
    EXPECT_GE(reported.size(), 3);
}

} // namespace
