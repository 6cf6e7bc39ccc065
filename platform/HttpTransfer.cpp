// The worker owns its own network access manager in its own thread: the body is read as soon as it
// arrives, whatever the caller's thread is doing, and when the transfer ends the manager goes with
// it, which closes the connection before the caller hears of the end.
#include "platform/HttpTransfer.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// What the toolkit may hold ahead of the worker's reading.
constexpr qint64 ToolkitReadBuffer = 256 * 1024;
} // namespace

class HttpTransfer::Worker : public QObject {
public:
    Worker(HttpTransfer* owner, const HttpTransferSetup& setup)
        : m_owner(owner), m_setup(setup)
    {
    }

    void start()
    {
        m_net = new QNetworkAccessManager(this);
        m_net->setProxy(m_setup.proxy);
        const bool login = m_setup.proxyLogin;
        const QString user = m_setup.proxyUser;
        const QString password = m_setup.proxyPassword;
        connect(m_net, &QNetworkAccessManager::proxyAuthenticationRequired, this,
                [login, user, password](const QNetworkProxy&, QAuthenticator* auth) {
                    if (login) {
                        auth->setUser(user);
                        auth->setPassword(password);
                    }
                });
        QNetworkRequest req(m_setup.url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         m_setup.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                 : QNetworkRequest::ManualRedirectPolicy);
        req.setMaximumRedirectsAllowed(5);
        m_reply = m_setup.verb == "HEAD" ? m_net->head(req) : m_net->get(req);
        m_reply->setReadBufferSize(ToolkitReadBuffer);

        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(m_setup.idleMs);
        connect(m_idle, &QTimer::timeout, this, [this] {
            m_result.timedOut = true;
            abortReply();
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_idle->start();
            if (m_setup.verb == "HEAD") // the length of what a GET would bring
                return;
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_setup.maxBytes) {
                m_result.tooLarge = true;
                abortReply();
            }
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            m_idle->start();
            if (m_ending)
                return;
            takeBody();
            if (m_result.tooLarge)
                abortReply();
            else
                m_owner->reportProgress(m_result.body.size(), announcedLength());
        });
        connect(m_reply, &QNetworkReply::downloadProgress, m_idle, qOverload<>(&QTimer::start));
        connect(m_reply, &QNetworkReply::finished, this, &Worker::finish);
        m_idle->start();
    }

    // The caller's stop: cancelled, or out of time.
    void stop()
    {
        if (m_ending)
            return;
        m_result.stopped = true;
        abortReply();
    }

    // Leaves nothing running in this thread: no reply, no manager, no connection.
    void shutdown()
    {
        stop();
        delete m_reply;
        m_reply = nullptr;
        delete m_net;
        m_net = nullptr;
    }

private:
    qint64 announcedLength() const
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : -1;
    }

    // Never more than one byte beyond the limit: that byte says the answer is too large.
    void takeBody()
    {
        m_result.body += m_reply->read(m_setup.maxBytes + 1 - m_result.body.size());
        if (m_result.body.size() > m_setup.maxBytes)
            m_result.tooLarge = true;
    }

    void abortReply()
    {
        m_ending = true;
        if (m_reply && !m_reply->isFinished())
            m_reply->abort(); // finishes at once
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_ending = true;
        m_idle->stop();
        const bool clean = !m_result.tooLarge && !m_result.stopped && !m_result.timedOut;
        if (clean)
            takeBody();
        m_result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_result.length = announcedLength();
        if (m_reply->error() != QNetworkReply::NoError)
            m_result.error = m_reply->errorString();
        if (clean && !m_result.tooLarge) // the end makes an unknown length known
            m_owner->reportProgress(m_result.body.size(),
                                    m_result.length >= 0 ? m_result.length : m_result.body.size());
        // The reply is still emitting: the connection is closed once that is over.
        QMetaObject::invokeMethod(this, [this] {
            shutdown();
            m_owner->m_result = std::move(m_result);
            HttpTransfer* owner = m_owner;
            QMetaObject::invokeMethod(owner, [owner] {
                owner->m_finished = true;
                emit owner->finished();
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

    HttpTransfer* m_owner;
    const HttpTransferSetup m_setup;
    QNetworkAccessManager* m_net = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_idle = nullptr;
    HttpTransferResult m_result;
    bool m_ending = false;   // no more body is taken
    bool m_finished = false; // the reply has finished
};

HttpTransfer::HttpTransfer(const HttpTransferSetup& setup, QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("HTTP transfer"));
    m_worker = new Worker(this, setup);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->start(); }, Qt::QueuedConnection);
}

HttpTransfer::~HttpTransfer()
{
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void HttpTransfer::stop()
{
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

void HttpTransfer::reportProgress(qint64 received, qint64 total)
{
    m_received = received;
    m_total = total;
    if (!m_reportPending.exchange(true))
        QMetaObject::invokeMethod(this, &HttpTransfer::onProgressed, Qt::QueuedConnection);
}

void HttpTransfer::onProgressed()
{
    // Cleared before reading, so that a report after this read posts anew.
    m_reportPending = false;
    emit progressed();
}
