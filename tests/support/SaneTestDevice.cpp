// A private SANE configuration with the test device only.
#include "support/SaneTestDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

// SANE's test device puts its reader thread into asynchronous cancellation and ends it with
// pthread_cancel, which can stop it anywhere: inside malloc or the dynamic loader, with their locks
// held for good, and the process then hangs at its next allocation or at exit (seen under the
// address sanitizer). In the test programs cancellation stays deferred, so the reader ends at its
// next write to the pipe, where the device's own cancel waits for it.
extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using SetCancelType = int (*)(int, int*);
    static const auto real = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!real)
        return ENOSYS;
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

namespace testhelpers {

QString SaneTestDevice::folder()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        // No trailing ':' so the system's folder, with its real devices, is not read.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
        return true;
    }();
    (void)set;
    return dir.isValid() ? dir.path() : QString();
}

SaneTestDevice::SaneTestDevice(const QStringList& extraLines, bool testBackend)
{
    const QString path = folder();
    if (path.isEmpty())
        return;
    QFile dll(path + QStringLiteral("/dll.conf"));
    QFile test(path + QStringLiteral("/test.conf"));
    if (!dll.open(QIODevice::WriteOnly) || !test.open(QIODevice::WriteOnly))
        return;
    dll.write(testBackend ? "test\n" : "# none\n");
    // Millimetres, a little over 1 x 0.5 inch: truncated to 100 x 50 pixels at 100 dpi.
    QStringList lines{QStringLiteral("number_of_devices 2"), QStringLiteral("mode Color"),
                      QStringLiteral("depth 8"), QStringLiteral("resolution 100"),
                      QStringLiteral("test-picture \"Color pattern\""), QStringLiteral("tl_x 0.0"),
                      QStringLiteral("tl_y 0.0"), QStringLiteral("br_x 25.45"), QStringLiteral("br_y 12.75")};
    lines << extraLines;
    m_valid = test.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n") > 0;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testhelpers
