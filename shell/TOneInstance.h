// One running program per user: the first start listens on a local socket in the user's runtime
// folder; a second start hands its command-line arguments over that socket and ends. What crosses
// the socket: "JEX4", a 32-bit little-endian payload length, then each argument in UTF-8 followed
// by a zero byte. The reader parses a message only once it is complete and refuses anything else.
// The first instance answers a message it takes with one byte; only then has the hand-over happened,
// and the file it names must then be opened or its failure reported. A program that is ending
// answers so with another byte and keeps the connection until it has gone: the second start then
// becomes the program. It answers on a thread of its own, so a window kept busy by a long load
// still answers at once; what it took waits in a queue that the program opens on its window's thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
    static constexpr char Ending = 'E';             // the program ends: ask again once it has gone
    static constexpr int MaxUnansweredRetries = 8;  // asking again one that drops it unanswered

    explicit TOneInstance(const QString& serverName = DefaultServerName(), QObject* parent = nullptr);
    ~TOneInstance() override;

    // In the user's runtime folder, named per user and per program file: builds of another size
    // keep apart, as they do not know each other's messages.
    static QString DefaultServerName();
    QString serverName() const { return m_name; }

    enum class Role {
        HandedOver, // a running program took the arguments: this start ends
        First,      // none runs: this start listens and is the program
        Alone,      // one holds the name but answers nothing (it hangs), or none can be made
    };
    // What a program start does: hands the arguments over while a program answers on the name,
    // and becomes the first instance only when none does. A program that answers that it ends is
    // waited for, however long it takes to close while it keeps answering; then this start
    // becomes the program.
    Role Start(const QStringList& arguments);

    // Hands the arguments to a running first instance. True when one answered that it took them:
    // this start ends. False when none runs (a socket left by a crashed instance counts as none),
    // when it is ending (this waits until it has gone, or for MsgTransportTimeout), or when it did
    // not answer within MsgTransportTimeout: then it never opens them either. A running first
    // instance answers at once, however busy its window is, so the time-out is only a fuse for one
    // that hangs.
    bool HandOver(const QStringList& arguments);

    // Milliseconds each step of a hand-over may take, either side; only a fuse.
    int MsgTransportTimeout() const;
    void setMsgTransportTimeout(int ms);

    // Becomes the first instance: listens, on a thread of its own, replacing a stale socket.
    // False when another first instance answers on the name (the caller then hands over) or the
    // socket cannot be made.
    bool Listen();
    bool isListening() const { return m_listening; }

    // A program about to end takes no more hand-overs: each is answered that the program ends,
    // and its second start waits until this control has gone and then becomes the program. Taking
    // again lets the waiting starts ask anew. Any thread. From Listen on, hand-overs are taken.
    void setTakingHandOvers(bool taking);

    // Starts the fuse of a reader whose sender may stall: `expire` is to run on the listening
    // thread `ms` milliseconds on, unless `context` has gone by then (QTimer's single shot does
    // this). Tests give their own to fire the fuses themselves. Set it before Listen.
    using FuseStarter = std::function<void(QObject* context, int ms, std::function<void()> expire)>;
    void setFuseStarter(FuseStarter start);

    class Shared; // what the listening thread and this control share, under a lock

signals:
    // A second start handed over its arguments (a well-formed message, complete, answered). Sent
    // on this control's thread as its events run, in the order the hand-overs were taken.
    void OnNewInstanceLoad(const QStringList& arguments);

private:
    enum class HandOverOutcome {
        Taken,
        NobodyListens,
        Ended,      // it answered that it ends; it has gone since, or still ends: ask again
        Unanswered, // it closed the connection without an answer
        Hangs,      // no answer within the fuse
    };
    HandOverOutcome handOver(const QStringList& arguments);
    void deliver();

    QString m_name;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr; // where the server answers
    QObject* m_server = nullptr; // lives on m_thread
    bool m_listening = false;
};
