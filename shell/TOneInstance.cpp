// Single-instance control over QLocalServer / QLocalSocket.
#include "shell/TOneInstance.h"

#include "project/ErrorLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMutex>
#include <QThread>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <utility>

namespace {

constexpr char Magic[4] = {'J', 'E', 'X', '4'};

// The one byte that answers a hand-over, sent past the socket's buffer: false when the sender is
// gone, which must not raise SIGPIPE in the running program.
bool answer(QLocalSocket* socket, char byte)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    ssize_t sent;
    do
        sent = ::send(int(fd), &byte, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == 1;
}

} // namespace

// ---- messages ----

QByteArray HandOverReader::pack(const QStringList& arguments)
{
    QByteArray payload;
    int count = 0;
    for (const QString& a : arguments) {
        const QByteArray bytes = a.toUtf8();
        if (count == MaxArguments || quint32(payload.size() + bytes.size() + 1) > MaxPayloadBytes)
            break;
        payload += bytes;
        payload += '\0';
        ++count;
    }
    QByteArray message(Magic, 4);
    char length[4];
    qToLittleEndian<quint32>(quint32(payload.size()), length);
    message.append(length, 4);
    message += payload;
    return message;
}

HandOverReader::State HandOverReader::fail(const QString& why)
{
    m_state = State::Invalid;
    m_problem = why;
    m_buffer.clear();
    m_arguments.clear();
    return m_state;
}

HandOverReader::State HandOverReader::feed(const QByteArray& bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    // Never more than one message's worth is kept: the header says how much that is.
    m_buffer += bytes;
    if (m_buffer.size() >= 4 && !m_buffer.startsWith(QByteArray(Magic, 4)))
        return fail(QStringLiteral("no hand-over message"));
    if (m_buffer.size() < HeaderBytes)
        return m_state;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
    if (length > MaxPayloadBytes)
        return fail(QStringLiteral("hand-over message of %1 bytes is too long").arg(length));
    if (m_buffer.size() < HeaderBytes + qsizetype(length))
        return m_state;
    // One message per connection: whatever follows it is not read, however it arrived.
    m_buffer.truncate(HeaderBytes + qsizetype(length));
    return parse();
}

HandOverReader::State HandOverReader::parse()
{
    const QByteArray payload = m_buffer.mid(HeaderBytes);
    m_buffer.clear();
    if (!payload.isEmpty() && !payload.endsWith('\0'))
        return fail(QStringLiteral("hand-over argument without its end"));
    QStringList arguments;
    qsizetype at = 0;
    while (at < payload.size()) {
        const qsizetype end = payload.indexOf('\0', at);
        if (arguments.size() == MaxArguments)
            return fail(QStringLiteral("too many hand-over arguments"));
        // A leading byte-order mark is part of the name, not a mark to drop.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // Any character but the zero byte may stand in a Linux file name, a line break too: the
        // name goes on as it came.
        const QString argument = utf8(QByteArrayView(payload).sliced(at, end - at));
        if (utf8.hasError())
            return fail(QStringLiteral("hand-over argument is no UTF-8 text"));
        arguments << argument;
        at = end + 1;
    }
    m_arguments = arguments;
    m_state = State::Complete;
    return m_state;
}

// ---- the server, on its own thread ----

class TOneInstance::Shared {
public:
    QMutex lock;
    QList<QStringList> taken;               // answered, not yet handed to the control's thread
    QList<std::pair<int, QString>> logLines; // type and text to log there, in their order
    bool taking = true;
    bool deliveryPosted = false;
    std::atomic<int> timeout{30000};
    std::function<void()> wake; // asks the control's thread to pass the queue on; set before listening
    TOneInstance::FuseStarter startFuse; // set before listening
};

namespace {

// Reads hand-overs and answers them on the listening thread; it only enqueues what it took (under
// the shared lock) and asks the control's thread to pass it on.
class HandOverServer : public QObject {
public:
    explicit HandOverServer(std::shared_ptr<TOneInstance::Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    ~HandOverServer() override
    {
        // The name goes first: a start that waited for this program to end, and asks again as
        // its connection closes below, finds nobody and becomes the program.
        if (m_server)
            m_server->close(); // removes the socket file: the next start is a first instance
        // Closing, they must not call back into what is going; their starts find the name free.
        const QList<QLocalSocket*> sockets = m_readers.keys() + std::exchange(m_waitingForEnd, {});
        m_readers.clear();
        for (QLocalSocket* socket : sockets) {
            socket->disconnect(this);
            delete socket;
        }
    }

    // Taking again: the starts told that the program ends ask anew.
    void releaseWaiting()
    {
        for (QLocalSocket* socket : std::exchange(m_waitingForEnd, {})) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }

    // Replaces a stale socket on the name (made aside and renamed over it) and listens.
    bool listen(const QString& name, QString* problem)
    {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption); // nobody else may hand over
        m_server->setMaxPendingConnections(TOneInstance::MaxPendingConnections);
        connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::acceptConnections);
        QLocalServer::removeServer(name);
        if (m_server->listen(name))
            return true;
        *problem = m_server->errorString();
        return false;
    }

private:
    void acceptConnections()
    {
        m_acceptPosted = false;
        // Beyond the readers at work the others wait in the server's queue and the system's
        // backlog: each gets its turn as a reader ends, and its sender waits for the answer.
        while (m_readers.size() < TOneInstance::MaxPendingConnections) {
            QLocalSocket* socket = m_server->nextPendingConnection();
            if (!socket)
                return;
            m_readers.insert(socket, HandOverReader());
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                readFrom(socket); // what came with the close
                drop(socket);
            });
            // A sender that stalls does not hold its place for ever.
            m_shared->startFuse(socket, m_shared->timeout.load(), [this, socket] { drop(socket); });
            readFrom(socket);
        }
    }

    void readFrom(QLocalSocket* socket)
    {
        auto it = m_readers.find(socket);
        if (it == m_readers.end())
            return;
        const QByteArray bytes = socket->read(HandOverReader::HeaderBytes + HandOverReader::MaxPayloadBytes + 1);
        if (bytes.isEmpty())
            return;
        switch (it->feed(bytes)) {
        case HandOverReader::State::NeedMore:
            return;
        case HandOverReader::State::Invalid:
            refuse(it->problem());
            drop(socket);
            return;
        case HandOverReader::State::Complete:
            take(socket, it->arguments());
            return;
        }
    }

    void take(QLocalSocket* socket, const QStringList& arguments)
    {
        socket->disconnect(this); // a failed answer closes the socket: nothing more to read
        bool ending = false;
        bool answered = false;
        bool post = false;
        {
            // Answered and queued in one step: the queue keeps the order of the answers, and a
            // program that stops taking has nothing answered after that.
            QMutexLocker locker(&m_shared->lock);
            ending = !m_shared->taking;
            // A sender that is gone gave up waiting and opens the file itself.
            answered = socket->state() == QLocalSocket::ConnectedState
                       && answer(socket, ending ? TOneInstance::Ending : TOneInstance::Accepted);
            if (answered && !ending) {
                m_shared->taken << arguments;
                post = !std::exchange(m_shared->deliveryPosted, true);
            }
        }
        if (answered && ending) {
            // Kept open until this program has gone: the start waits for that, then takes the name.
            m_readers.remove(socket);
            m_waitingForEnd << socket;
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                if (m_waitingForEnd.removeOne(socket))
                    socket->deleteLater();
            });
            note(2, QStringLiteral("A second start waits for the program to end, then opens ")
                        + arguments.join(QLatin1Char(' ')) + QStringLiteral(" itself"));
            freePlace();
            return;
        }
        drop(socket);
        if (!answered)
            refuse(QStringLiteral("the second start no longer waits for it"));
        if (post)
            m_shared->wake();
    }

    void refuse(const QString& why)
    {
        // A flood of bad hand-overs must not fill the log.
        ++m_refusals;
        if (m_refusals > TOneInstance::MaxLoggedRefusals)
            return;
        note(0, QStringLiteral("Ignored a hand-over from a second start: ") + why);
        if (m_refusals == TOneInstance::MaxLoggedRefusals)
            note(0, QStringLiteral("Further ignored hand-overs are not logged"));
    }

    void note(int type, const QString& line)
    {
        bool post = false;
        {
            QMutexLocker locker(&m_shared->lock);
            m_shared->logLines.append({type, line});
            post = !std::exchange(m_shared->deliveryPosted, true);
        }
        if (post)
            m_shared->wake();
    }

    void drop(QLocalSocket* socket)
    {
        if (m_readers.remove(socket) == 0)
            return;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        freePlace();
    }

    // A place is free for a connection that waits.
    void freePlace()
    {
        if (!m_acceptPosted && m_server) {
            m_acceptPosted = true;
            QMetaObject::invokeMethod(this, &HandOverServer::acceptConnections, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<TOneInstance::Shared> m_shared;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, HandOverReader> m_readers;
    QList<QLocalSocket*> m_waitingForEnd; // told that the program ends; they hold no reader's place
    int m_refusals = 0; // hand-overs refused so far
    bool m_acceptPosted = false;
};

} // namespace

// ---- the control ----

TOneInstance::TOneInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_name(serverName)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->startFuse = [](QObject* context, int ms, std::function<void()> expire) {
        QTimer::singleShot(ms, context, std::move(expire));
    };
}

TOneInstance::~TOneInstance()
{
    if (m_thread) {
        m_server->deleteLater(); // on its thread, at the latest as the thread finishes
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
    // Taken but never passed on: the program ended before its window's thread came to them.
    QMutexLocker locker(&m_shared->lock);
    for (const QStringList& arguments : std::as_const(m_shared->taken))
        ErrorLog::AddLog(0, QStringLiteral("The file ") + arguments.join(QLatin1Char(' '))
                                   + QStringLiteral(" handed over by a second start was not opened: the program was ending."));
}

QString TOneInstance::DefaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const qint64 size = QFileInfo(QCoreApplication::applicationFilePath()).size();
    return QDir(folder).filePath(QStringLiteral("JEX4-%1-%2").arg(getuid()).arg(size));
}

int TOneInstance::MsgTransportTimeout() const
{
    return m_shared->timeout.load();
}

void TOneInstance::setMsgTransportTimeout(int ms)
{
    m_shared->timeout.store(ms);
}

void TOneInstance::setTakingHandOvers(bool taking)
{
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->taking = taking;
    }
    if (taking && m_server)
        QMetaObject::invokeMethod(m_server, [server = static_cast<HandOverServer*>(m_server)] { server->releaseWaiting(); },
                                  Qt::QueuedConnection);
}

void TOneInstance::setFuseStarter(FuseStarter start)
{
    m_shared->startFuse = std::move(start);
}

TOneInstance::Role TOneInstance::Start(const QStringList& arguments)
{
    bool cannotListen = false;
    int unanswered = 0;
    for (;;) {
        switch (handOver(arguments)) {
        case HandOverOutcome::Taken:
            return Role::HandedOver;
        case HandOverOutcome::Hangs:
            // It keeps the name but answers nothing: this start runs on its own.
            return Role::Alone;
        case HandOverOutcome::Ended:
            // A program that has gone, or is still closing and is asked again.
            cannotListen = false;
            unanswered = 0;
            continue;
        case HandOverOutcome::Unanswered:
            // It went as the message came, most likely; one that keeps dropping it is no partner.
            if (++unanswered > MaxUnansweredRetries)
                return Role::Alone;
            continue;
        case HandOverOutcome::NobodyListens:
            if (cannotListen)
                return Role::Alone; // nobody answers, and the name cannot be taken
            if (Listen())
                return Role::First;
            // Another start became the first instance meanwhile (it answers at once), or the
            // socket cannot be made.
            cannotListen = true;
            continue;
        }
    }
}

bool TOneInstance::HandOver(const QStringList& arguments)
{
    return handOver(arguments) == HandOverOutcome::Taken;
}

TOneInstance::HandOverOutcome TOneInstance::handOver(const QStringList& arguments)
{
    const int timeout = MsgTransportTimeout();
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // Refused at once when nobody listens: also a socket file a crashed instance left behind.
    if (!socket.waitForConnected(timeout))
        return HandOverOutcome::NobodyListens;
    socket.write(HandOverReader::pack(arguments));
    if (!socket.waitForBytesWritten(timeout) && socket.bytesToWrite() > 0)
        return socket.state() == QLocalSocket::ConnectedState ? HandOverOutcome::Hangs : HandOverOutcome::Unanswered;
    // The message counts only once the first instance said it took it. Closing without the
    // answer tells it this start gave up, so it does not open the file as well.
    while (socket.bytesAvailable() == 0 && socket.waitForReadyRead(timeout)) {
    }
    char answer = 0;
    if (!socket.getChar(&answer)) {
        const bool closed = socket.state() != QLocalSocket::ConnectedState;
        socket.abort();
        return closed ? HandOverOutcome::Unanswered : HandOverOutcome::Hangs;
    }
    if (answer == Ending) {
        // The program keeps the connection until it has gone; one still closing after the fuse is
        // asked again, so only one that stops answering altogether is taken for hung.
        if (socket.state() == QLocalSocket::ConnectedState)
            socket.waitForDisconnected(timeout);
        socket.abort();
        return HandOverOutcome::Ended;
    }
    socket.abort();
    return answer == Accepted ? HandOverOutcome::Taken : HandOverOutcome::Unanswered;
}

bool TOneInstance::Listen()
{
    if (isListening())
        return true;
    // Starts at the same moment take turns here, so only one of them replaces a stale socket and
    // the others find it answering.
    QLockFile turn(m_name + QStringLiteral(".lock"));
    const bool ownTurn = turn.tryLock(MsgTransportTimeout());
    // Someone answering on the name is a running first instance. Silence is a crash's leftover,
    // which listening replaces.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(MsgTransportTimeout())) {
            probe.abort();
            return false;
        }
    }
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("hand-overs"));
        m_shared->wake = [this] { QMetaObject::invokeMethod(this, &TOneInstance::deliver, Qt::QueuedConnection); };
        m_server = new HandOverServer(m_shared);
        m_server->moveToThread(m_thread);
        m_thread->start();
    }
    QString problem;
    QMetaObject::invokeMethod(
        m_server, [this, &problem] { m_listening = static_cast<HandOverServer*>(m_server)->listen(m_name, &problem); },
        Qt::BlockingQueuedConnection);
    if (ownTurn)
        turn.unlock();
    if (!m_listening)
        ErrorLog::AddLog(0, QStringLiteral("Single-instance socket ") + m_name + QStringLiteral(" cannot be made: ") + problem);
    return m_listening;
}

void TOneInstance::deliver()
{
    QList<QStringList> taken;
    QList<std::pair<int, QString>> logLines;
    {
        QMutexLocker locker(&m_shared->lock);
        taken.swap(m_shared->taken);
        logLines.swap(m_shared->logLines);
        m_shared->deliveryPosted = false;
    }
    for (const auto& [type, line] : std::as_const(logLines))
        ErrorLog::AddLog(type, line);
    for (const QStringList& arguments : std::as_const(taken))
        emit OnNewInstanceLoad(arguments);
}
