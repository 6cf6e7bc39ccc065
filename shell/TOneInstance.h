// One running program per user: the first start listens on a local socket in the user's runtime
// folder; a second start hands its command-line arguments over that socket and ends. What crosses
// the socket: "JEX4", a 32-bit little-endian payload length, then each argument in UTF-8 followed
// by a zero byte. The reader parses a message only once it is complete and refuses anything else.
// The first instance answers a message it takes with one byte; only then has the hand-over happened,
// and the file it names must then be opened or its failure reported. It answers on a thread of its
// own, so a window kept busy by a long load still answers at once; what it took waits in a queue
// that the program opens on its window's thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

// Bytes in, one hand-over message out; no socket.
class HandOverReader {
public:
    static constexpr qsizetype HeaderBytes = 8;
    static constexpr quint32 MaxPayloadBytes = 64 * 1024; // far above any real command line
    static constexpr int MaxArguments = 256;

    enum class State { NeedMore, Complete, Invalid };

    // The message for `arguments`; an argument longer than the payload allows is cut off whole
    // (the reader would refuse the message), so a packed message always reads back.
    static QByteArray pack(const QStringList& arguments);

    // Takes the next bytes. The message is complete with its last byte; bytes after it, in the
    // same piece or later, change nothing (nor does anything after Invalid).
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // The arguments of a complete message; empty otherwise.
    QStringList arguments() const { return m_arguments; }
    // Why the message was refused.
    QString problem() const { return m_problem; }

private:
    State fail(const QString& why);
    State parse();

    QByteArray m_buffer;
    State m_state = State::NeedMore;
    QStringList m_arguments;
    QString m_problem;
};

class TOneInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxPendingConnections = 8; // read at once; more wait their turn
    static constexpr int MaxLoggedRefusals = 16;    // refused hand-overs logged one by one
    static constexpr char Accepted = 'A';           // the answer to a message taken

    explicit TOneInstance(const QString& serverName = DefaultServerName(), QObject* parent = nullptr);
    ~TOneInstance() override;

    // In the user's runtime folder, named per user and per program file: builds of another size
    // keep apart, as they do not know each other's messages.
    static QString DefaultServerName();
    QString serverName() const { return m_name; }

    enum class Role {
        HandedOver, // a running program took the arguments: this start ends
        First,      // none runs: this start listens and is the program
        Alone,      // one holds the name but would not take them (it is closing, or hangs)
    };
    // What a program start does: hands the arguments over while a program answers on the name,
    // and becomes the first instance only when none does.
    Role Start(const QStringList& arguments);

    // Hands the arguments to a running first instance. True when one answered that it took them:
    // this start ends. False when none runs (a socket left by a crashed instance counts as none),
    // when it refused them (it is closing), or when it did not answer within MsgTransportTimeout:
    // then it never opens them either. A running first instance answers at once, however busy
    // its window is, so the time-out is only a fuse for one that hangs.
    bool HandOver(const QStringList& arguments);

    // Milliseconds each step of a hand-over may take, either side; only a fuse.
    int MsgTransportTimeout() const;
    void setMsgTransportTimeout(int ms);

    // Becomes the first instance: listens, on a thread of its own, replacing a stale socket.
    // False when another first instance answers on the name (the caller then hands over) or the
    // socket cannot be made.
    bool Listen();
    bool isListening() const { return m_listening; }

    // A program about to end takes no more hand-overs: they stay unanswered, so their second
    // starts open their files themselves. Any thread. From Listen on, hand-overs are taken.
    void setTakingHandOvers(bool taking);

    class Shared; // what the listening thread and this control share, under a lock

signals:
    // A second start handed over its arguments (a well-formed message, complete, answered). Sent
    // on this control's thread as its events run, in the order the hand-overs were taken.
    void OnNewInstanceLoad(const QStringList& arguments);

private:
    enum class HandOverOutcome { Taken, NobodyListens, NotTaken };
    HandOverOutcome handOver(const QStringList& arguments);
    void deliver();

    QString m_name;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr; // where the server answers
    QObject* m_server = nullptr; // lives on m_thread
    bool m_listening = false;
};
