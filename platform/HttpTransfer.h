// One HTTP request carried out on a thread of its own, so that a window busy with a question cannot
// let the answer pile up: the body is taken in as it arrives and the transfer stops by itself at its
// size limit. The toolkit's read-buffer limit alone does not hold that bound under every timing.
#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

struct HttpTransferSetup {
    QByteArray verb = "GET"; // GET or HEAD
    QUrl url;
    bool followRedirects = false; // never to a less safe scheme
    qint64 maxBytes = 0;          // a body announced or grown beyond this ends the transfer
    int idleMs = 15000;           // the longest silence of the server
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    bool proxyLogin = false; // answer the proxy's login question with user and password
    QString proxyUser;
    QString proxyPassword;
};

struct HttpTransferResult {
    int status = 0;       // 0: no answer
    QString error;        // the network's reason when there is no answer
    QByteArray body;      // at most maxBytes + 1 bytes
    qint64 length = -1;   // the announced length; -1 when the server gave none
    bool tooLarge = false;
    bool timedOut = false;
    bool stopped = false; // stop() ended it
};

class HttpTransfer : public QObject {
    Q_OBJECT
public:
    // Starts at once. Signals reach the thread that made the transfer.
    explicit HttpTransfer(const HttpTransferSetup& setup, QObject* parent = nullptr);
    // Stops a running transfer and waits for its thread.
    ~HttpTransfer() override;

    // The bytes taken in so far and the announced total (-1 unknown); never more than maxBytes + 1.
    qint64 received() const { return m_received.load(); }
    qint64 total() const { return m_total.load(); }
    bool isFinished() const { return m_finished.load(); }
    // Ends the transfer from the caller's side (cancelled, out of time); harmless once finished.
    void stop();
    // Valid once finished() was emitted.
    const HttpTransferResult& result() const { return m_result; }

signals:
    // Bytes came in. Reports are not queued up: a receiver that reads received() sees the newest.
    void progressed();
    void finished();

private:
    class Worker;
    friend class Worker;
    void reportProgress(qint64 received, qint64 total);
    void onProgressed();

    QThread m_thread;
    Worker* m_worker = nullptr; // lives in m_thread
    HttpTransferResult m_result;
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_total{-1};
    std::atomic<bool> m_reportPending{false};
    std::atomic<bool> m_finished{false};
};
