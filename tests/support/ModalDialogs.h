// Answering modal dialogs that a test opens: the answer is scheduled before the call that shows
// the dialog, since that call only returns once the dialog is closed.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testhelpers {

// The waits of whenShown that belong to the running test. The test main ends them with the test,
// so that none acts on a later test's dialog with this one's gone variables, or fails that test.
inline QPointer<QObject>& dialogWaitsOfTheTest()
{
    static QPointer<QObject> waits;
    if (!waits)
        waits = new QObject(qApp);
    return waits;
}

// Ends the running test's waits; returns how many were still waiting for their dialog.
inline int endDialogWaits()
{
    QPointer<QObject>& waits = dialogWaitsOfTheTest();
    int waiting = 0;
    for (const QTimer* timer : waits->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        waiting += timer->isActive();
    delete waits.data();
    return waiting;
}

// Acts on the next modal dialog of type W once it shows; a dialog that does not show within about
// `waitMs` milliseconds, or before the test ends, fails the test. The wait is only a fuse, generous
// enough for a loaded machine.
template <typename W>
void whenShown(std::function<void(W*)> act, int waitMs = 30000)
{
    auto* timer = new QTimer(dialogWaitsOfTheTest());
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, act, waitMs] {
        if (auto* d = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        } else if (++*ticks > waitMs / 10) {
            ADD_FAILURE() << "expected dialog did not show";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace testhelpers
