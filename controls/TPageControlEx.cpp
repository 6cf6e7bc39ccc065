/*
 * A page control made of a tab bar above a stacked widget. The stack's current index is what the
 * control reports, and the tab bar follows it. A tab click moves the stack, and every change of
 * the stack runs syncTabBar. syncTabBar selects the matching tab with the bar's signals blocked
 * and hides the bar when no tab is visible. Pages and tabs share indices because addTab inserts
 * each tab at the index the stack returned; tab visibility and captions live only in the bar.
 */
#include "controls/TPageControlEx.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

TPageControlEx::TPageControlEx(QWidget* parent)
    : QWidget(parent)
{
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    // The bar stays hidden until syncTabBar finds a visible tab.
    m_tabs->hide();
    m_stack = new QStackedWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    // Stretch 1 gives the stack all the height the bar leaves.
    layout->addWidget(m_stack, 1);

    // A tab click is the user's choice of page; the stack is the truth about the current page.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // A bar with no current tab reports -1, which is never passed on to the stack.
        if (index >= 0 && index != m_stack->currentIndex())
            m_stack->setCurrentIndex(index);
    });
    connect(m_stack, &QStackedWidget::currentChanged, this, [this](int index) {
        syncTabBar();
        emit currentChanged(index);
    });
}

int TPageControlEx::addTab(QWidget* page, const QString& caption)
{
    const int index = m_stack->addWidget(page);
    {
        // Blocked because inserting the first tab makes it current and would emit currentChanged;
        // the stack already made its first page current, and syncTabBar below aligns the bar.
        const QSignalBlocker block(m_tabs);
        m_tabs->insertTab(index, caption);
    }
    syncTabBar();
    return index;
}

int TPageControlEx::count() const { return m_stack->count(); }

QWidget* TPageControlEx::widget(int index) const { return m_stack->widget(index); }

int TPageControlEx::indexOf(QWidget* page) const { return m_stack->indexOf(page); }

int TPageControlEx::currentIndex() const { return m_stack->currentIndex(); }

QWidget* TPageControlEx::currentWidget() const { return m_stack->currentWidget(); }

void TPageControlEx::setCurrentIndex(int index)
{
    // Out-of-range indices are ignored, including the -1 that setCurrentWidget passes for a page
    // the stack does not hold.
    if (index >= 0 && index < count())
        m_stack->setCurrentIndex(index);
}

void TPageControlEx::setCurrentWidget(QWidget* page) { setCurrentIndex(indexOf(page)); }

void TPageControlEx::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count())
        return;
    {
        // The tab bar moves its selection off a hidden tab; the page must not follow.
        const QSignalBlocker block(m_tabs);
        m_tabs->setTabVisible(index, visible);
    }
    syncTabBar();
}

bool TPageControlEx::isTabVisible(int index) const { return m_tabs->isTabVisible(index); }

QString TPageControlEx::tabText(int index) const { return m_tabs->tabText(index); }

void TPageControlEx::setTabText(int index, const QString& caption) { m_tabs->setTabText(index, caption); }

void TPageControlEx::syncTabBar()
{
    // Blocked so that selecting the tab here does not re-enter the tab-click handler.
    const QSignalBlocker block(m_tabs);
    if (m_tabs->currentIndex() != m_stack->currentIndex())
        m_tabs->setCurrentIndex(m_stack->currentIndex());
    bool anyVisible = false;
    // The loop stops at the first visible tab.
    for (int i = 0; i < m_tabs->count() && !anyVisible; ++i)
        anyVisible = m_tabs->isTabVisible(i);
    // Without tabs the bar takes no room and the current page covers the control.
    m_tabs->setVisible(anyVisible);
}
