// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace testhelpers {

// A window's caption without the mark the toolkit puts in for unsaved changes.
inline QString captionText(const QWidget& window)
{
    return window.windowTitle().remove(QStringLiteral("[*]"));
}

// Root of the source tree, for sample files the tests read.
inline QString sourceDir() { return QStringLiteral(JEX4_SOURCE_DIR); }

// Turns the event loop until done() holds, giving a loaded machine 30 seconds; returns done().
inline bool runUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Turns the event loop `turns` times without waiting: posted events, zero timers and what they
// post in turn. No clock is read, so a busy machine gets as many turns as an idle one.
inline void turnEventLoop(int turns = 10)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The whole file, or `unreadable` when it cannot be opened: a test that must tell a missing file
// from an empty one names a text no file of it holds.
inline QByteArray fileBytes(const QString& path, const QByteArray& unreadable = {})
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : unreadable;
}

// Makes the file hold exactly `bytes`; a file that cannot be written fails the test.
inline void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

} // namespace testhelpers
