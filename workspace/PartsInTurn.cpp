// One part of long work a turn.
#include "workspace/PartsInTurn.h"

#include <QCoreApplication>

PartsInTurn& PartsInTurn::instance()
{
    static QPointer<PartsInTurn> one;
    if (!one)
        one = new PartsInTurn(QCoreApplication::instance());
    return *one;
}

PartsInTurn::PartsInTurn(QObject* parent)
    : QObject(parent)
{
    // A timer, not a posted call: a due timer, the tick of a progress or a clock, and the paint
    // the last part asked for come before the next part.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PartsInTurn::runNext);
}

void PartsInTurn::post(QObject* owner, std::function<void()> part)
{
    m_parts.emplace_back(owner, std::move(part));
    if (!m_running && !m_timer.isActive())
        m_timer.start();
}

void PartsInTurn::runNext()
{
    // Parts of owners gone cost no turn.
    while (!m_parts.empty() && !m_parts.front().first)
        m_parts.pop_front();
    if (m_parts.empty())
        return;
    const std::function<void()> part = std::move(m_parts.front().second);
    m_parts.pop_front();
    // The timer starts once the part is over: started before, it would be due ahead of the timers
    // that came due while the part ran, and two parts would run between them.
    m_running = true;
    part();
    m_running = false;
    if (!m_parts.empty())
        m_timer.start();
}
