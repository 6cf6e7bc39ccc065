// The benchmarks that open windows draw them off screen, without the platform's notes.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace bench {

inline void quietMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// Before the application object is made.
inline void offscreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessage); // the offscreen platform complains of every raise()
}

} // namespace bench
