/*
 * A one-shot HTTP server on a loopback port that a test can point a download at. The constructor
 * binds a listening socket with a system-chosen port and starts a thread running serve. That
 * thread accepts one connection, reads the request up to its blank line, answers with a header
 * (with a Content-Length when announced) and then pieces of 'M' bytes while fewer than the total
 * have gone out, updating the atomic `sent` as it goes and finally setting `ended`. The destructor
 * sets `m_quit`, which every poll loop checks, and joins the thread.
 */
#include "support/FloodServer.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testhelpers {

FloodServer::FloodServer(qint64 total, bool announced)
    : m_total(total)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    // If any step fails, `port` stays 0 and no thread is started; getsockname reads back the port
    // the system chose for port 0.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(m_listener, 1) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return;
    port = ntohs(addr.sin_port);
    m_thread = std::thread([this, announced] { serve(announced); });
}

FloodServer::~FloodServer()
{
    // Set before join: the thread sits in wait loops that look at `m_quit` every 100 ms, so join
    // returns within about that.
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

// True as soon as the descriptor is ready; false only once `m_quit` is set, the 100 ms poll
// timeout bounding how long that takes to notice.
bool FloodServer::wait(int fd, short events)
{
    while (!m_quit) {
        pollfd p{fd, events, 0};
        if (::poll(&p, 1, 100) > 0)
            return true;
    }
    return false;
}

void FloodServer::serve(bool announced)
{
    if (!wait(m_listener, POLLIN))
        return;
    const int fd = ::accept(m_listener, nullptr, nullptr);
    QByteArray request;
    char buffer[4096];
    // Reading stops at the end of the headers, on the peer closing, or on quit; the request itself
    // is not otherwise used.
    while (!request.contains("\r\n\r\n") && wait(fd, POLLIN)) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announced)
        head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
    head += "\r\n";
    ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
    const QByteArray chunk(64 * 1024, 'M');
    while (sent < m_total && wait(fd, POLLOUT)) {
        // MSG_DONTWAIT keeps a send from blocking past a quit, EAGAIN simply retries after the
        // next POLLOUT, and any other error, such as the reader hanging up, ends the loop;
        // MSG_NOSIGNAL avoids SIGPIPE.
        const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        if (n > 0)
            sent += n;
    }
    // Set both after the full amount and after a hang-up; `sent` tells the two apart.
    ended = true;
    ::close(fd);
}

} // namespace testhelpers
