// The stand-in RAXO server and the waits of the link tests.
#include "support/FakeRaxo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

namespace testhelpers {

// The condition is tested before every turn, so one that already holds returns at once without
// touching the event loop; the clock is checked only after a failed test, so a wait may run one
// turn past `ms`.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        turnWaiting();
    }
    return true;
}

void turnWaiting()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps a long wait from spinning the processor while the other side of a
    // socket is still working.
    QThread::msleep(2);
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Runs the whole `ms` even when nothing arrives; no condition can end it early.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

QByteArray message(std::initializer_list<const char*> lines)
{
    QByteArray bytes;
    // For example {"A", "B"} gives "A\r\nB\r\n"; an empty list gives an empty array.
    for (const char* l : lines)
        bytes += QByteArray(l) + "\r\n";
    return bytes;
}

bool FakeRaxo::listen()
{
    // Port 0 lets the system pick a free port, which port() reads back afterwards.
    return server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

bool FakeRaxo::accept()
{
    if (!waitFor([this] { return server.hasPendingConnections(); }))
        return false;
    peer = server.nextPendingConnection();
    // Cleared so bytes of an earlier connection are not counted against this one.
    received.clear();
    // The socket is the context object, so the handler goes away when the socket is destroyed.
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] { received += peer->readAll(); });
    return true;
}

void FakeRaxo::send(const QByteArray& bytes)
{
    peer->write(bytes);
    peer->flush();
}

bool FakeRaxo::expect(const QByteArray& bytes, const std::function<qint64()>& progress)
{
    // Bytes that came before anyone listened to readyRead wait in the socket.
    const auto arrived = [&] {
        // `peer` is a QPointer and is null once the socket is deleted; then only what already
        // arrived is checked.
        if (peer)
            received += peer->readAll();
        // Only the end is compared: "X\r\nOK\r\n" satisfies "OK\r\n".
        return received.endsWith(bytes);
    };
    const bool ok = progress ? waitWhileMoving(arrived, progress) : waitFor(arrived);
    // Cleared whether or not the bytes came, so the next expect starts from nothing.
    received.clear();
    return ok;
}

bool FakeRaxo::expectOnly(const QByteArray& bytes)
{
    const bool ok = waitFor([&] {
        if (peer)
            received += peer->readAll();
        return received.endsWith(bytes);
    });
    // Exact equality, so "X\r\nOK\r\n" fails expectOnly("OK\r\n") although expect would accept it.
    const bool alone = ok && received == bytes;
    received.clear();
    return alone;
}

} // namespace testhelpers
