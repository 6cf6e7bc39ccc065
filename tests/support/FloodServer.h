// An HTTP server for the download limits: answers one GET with a flood of bytes, as fast as they are
// taken, from a thread of its own, and says how many it got rid of and when it was hung up on.
#pragma once

#include <QUrl>

#include <atomic>
#include <thread>

namespace testhelpers {

class FloodServer {
public:
    // announced: the answer gives its length.
    FloodServer(qint64 total, bool announced);
    ~FloodServer();
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/downloads/j4setup.exe").arg(port)); }

    quint16 port = 0;
    std::atomic<qint64> sent{0};
    std::atomic<bool> ended{false}; // all sent, or the reader hung up

private:
    bool wait(int fd, short events);
    void serve(bool announced);

    qint64 m_total;
    int m_listener = -1;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

} // namespace testhelpers
