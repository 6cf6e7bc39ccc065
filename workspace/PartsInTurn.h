// Long work on the window's thread is done in parts, one a turn of the event loop. Works under way
// at once, a long path drawn in and its rows coming to the tree, take turns part by part: two
// parts never share a turn, so input, timers and paints come between any two.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

class PartsInTurn : public QObject {
public:
    static PartsInTurn& instance();

    // Runs `part` in a later turn, after the parts already waiting; not at all when `owner` is
    // gone by then. A work asks for its next part from within its part.
    void post(QObject* owner, std::function<void()> part);

private:
    explicit PartsInTurn(QObject* parent);
    void runNext();

    QTimer m_timer;
    bool m_running = false;
    std::deque<std::pair<QPointer<QObject>, std::function<void()>>> m_parts;
};
