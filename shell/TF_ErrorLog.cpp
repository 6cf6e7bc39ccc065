// The log window: a tree of the log's entries with a menu to save or clear them.
#include "shell/TF_ErrorLog.h"

#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "workspace/HelpersWidgets.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

// The destructor clears this pointer when that window is destroyed.
TF_ErrorLog* F_ErrorLog = nullptr;

namespace {

// Column indexes of the tree: icon, date and time, message.
enum Column { IconColumn, DateColumn, MessageColumn };

// Every log window alive; each shows the whole list.
QList<TF_ErrorLog*>& openLogs()
{
    // Created on first use. Windows add themselves at the end of their constructor and remove
    // themselves in their destructor.
    static QList<TF_ErrorLog*> logs;
    return logs;
}

// Cells are painted without the selection colour, with a vertical grid line on their right.
class LogCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only a copy of the option loses State_Selected and State_HasFocus. The line uses the
        // original option's rect and palette Mid colour.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        // save and restore keep the pen change from affecting later painting.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

TF_ErrorLog::TF_ErrorLog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    giveWayToQuestions(this);
    setWindowTitle(QStringLiteral("Log"));
    QStyle* s = style();
    // Icons exist only for types 0, 2 and 3, so entries of type 1 show no icon.
    IL_Log[0] = s->standardIcon(QStyle::SP_MessageBoxCritical);
    IL_Log[2] = s->standardIcon(QStyle::SP_MessageBoxInformation);
    IL_Log[3] = s->standardIcon(QStyle::SP_MessageBoxWarning);

    createTree();
    createPopupMenu();
    resize(540, 100);

    // The log tells every window alive; installed once, by the first window.
    static const bool listening = [] {
        ErrorLog::SetListener({[](TErrorLogMessage* entry) {
                                   for (TF_ErrorLog* log : openLogs())
                                       log->appendNode(entry);
                               },
                               [] {
                                   for (TF_ErrorLog* log : openLogs())
                                       log->clearTree();
                               },
                               [](qsizetype count) {
                                   for (TF_ErrorLog* log : openLogs())
                                       log->dropNodes(count);
                               }});
        return true;
    }();
    Q_UNUSED(listening);
    // Entries made before this window existed are shown at once, oldest first.
    for (const auto& entry : ErrorLog::Entries())
        appendNode(entry.get());
    // When older entries have been dropped, the log's first entry is the note, so the first node
    // shows it.
    if (ErrorLog::Dropped() > 0)
        m_noteNode = VST_Log->topLevelItem(0);
    // The window is registered only after the tree holds every current entry.
    openLogs().append(this);
}

TF_ErrorLog::~TF_ErrorLog()
{
    openLogs().removeAll(this);
    if (F_ErrorLog == this)
        F_ErrorLog = nullptr;
}

void TF_ErrorLog::createTree()
{
    VST_Log = new QTreeWidget(this);
    VST_Log->setObjectName(QStringLiteral("VST_Log"));
    VST_Log->setColumnCount(3);
    VST_Log->setHeaderLabels({QString(), QStringLiteral("Date/Time"), QStringLiteral("Message")});
    VST_Log->setRootIsDecorated(false);
    VST_Log->setUniformRowHeights(true);
    VST_Log->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST_Log->setSelectionMode(QAbstractItemView::SingleSelection);
    VST_Log->setItemDelegate(new LogCellDelegate(VST_Log));
    VST_Log->setColumnWidth(IconColumn, 25);
    VST_Log->setColumnWidth(DateColumn, 100);
    VST_Log->setColumnWidth(MessageColumn, 411);
    VST_Log->header()->setStretchLastSection(true);
    VST_Log->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(VST_Log);
}

void TF_ErrorLog::createPopupMenu()
{
    PM_LOg = new QMenu(this);
    PM_save = PM_LOg->addAction(QStringLiteral("&Save log"));
    PM_Clear = PM_LOg->addAction(QStringLiteral("&Clear"));
    connect(PM_save, &QAction::triggered, this, &TF_ErrorLog::PM_saveClick);
    connect(PM_Clear, &QAction::triggered, this, &TF_ErrorLog::PM_ClearClick);
    connect(VST_Log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PM_LOg->popup(VST_Log->viewport()->mapToGlobal(pos)); });
}

QTreeWidgetItem* TF_ErrorLog::newNode(TErrorLogMessage* entry) const
{
    auto* node = new QTreeWidgetItem;
    // An AType outside 0 to 3 gets no icon rather than an out-of-range read of IL_Log.
    if (entry->AType >= 0 && entry->AType < int(IL_Log.size()))
        node->setIcon(IconColumn, IL_Log[size_t(entry->AType)]);
    node->setText(DateColumn, DateTimeText(entry->ADate));
    node->setText(MessageColumn, ShownText(entry->AMessage, ShownMessageMax));
    // The node keeps a pointer to its entry.
    SetNodeObject(VST_Log, node, entry);
    return node;
}

void TF_ErrorLog::appendNode(TErrorLogMessage* entry)
{
    VST_Log->addTopLevelItem(newNode(entry));

    // Selecting and scrolling lay out the whole tree: done once per turn of the event loop, not
    // per message, or a burst of messages costs the square of the log's length.
    if (!m_showNewestPosted) {
        // showNewest clears the flag, so the next burst of messages posts one new call.
        m_showNewestPosted = true;
        QMetaObject::invokeMethod(this, &TF_ErrorLog::showNewest, Qt::QueuedConnection);
    }
}

void TF_ErrorLog::showNewest()
{
    m_showNewestPosted = false;
    // On an empty tree, index -1 gives a null item, which the check below handles.
    QTreeWidgetItem* node = VST_Log->topLevelItem(VST_Log->topLevelItemCount() - 1);
    if (!node)
        return;
    // The newest node ends up as the only selected node.
    VST_Log->clearSelection();
    VST_Log->setCurrentItem(node);
    node->setSelected(true);
    VST_Log->scrollToItem(node);
    VST_Log->viewport()->update();
}

void TF_ErrorLog::dropNodes(qsizetype count)
{
    // The note on dropped entries is the first node; the nodes after it go with their entries.
    TErrorLogMessage* note = ErrorLog::Entries().front().get();
    // An existing note node is refreshed in place; otherwise one is created and inserted at the
    // top.
    if (m_noteNode) {
        m_noteNode->setText(DateColumn, DateTimeText(note->ADate));
        m_noteNode->setText(MessageColumn, ShownText(note->AMessage, ShownMessageMax));
    } else {
        m_noteNode = newNode(note);
        VST_Log->insertTopLevelItem(0, m_noteNode);
    }
    // Removes from index 1, which holds the oldest real entries, and stops once only the note is
    // left. For example, a note plus 10 nodes with count 3 leaves the note plus 7.
    for (qsizetype i = 0; i < count && VST_Log->topLevelItemCount() > 1; ++i)
        delete VST_Log->takeTopLevelItem(1);
}

void TF_ErrorLog::clearTree()
{
    // Cleared first because clear() frees the node it points to.
    m_noteNode = nullptr;
    // Turning updates off keeps removing many rows from repainting row by row.
    VST_Log->setUpdatesEnabled(false);
    VST_Log->clear();
    VST_Log->setUpdatesEnabled(true);
}

void TF_ErrorLog::AddLog(int AType, const QString& AMessage)
{
    ErrorLog::AddLog(AType, AMessage);
}

void TF_ErrorLog::Error(const QString& AMessage, bool DisplayErrorDialog)
{
    ErrorLog::Error(AMessage, DisplayErrorDialog);
}

const std::deque<std::unique_ptr<TErrorLogMessage>>& TF_ErrorLog::Entries()
{
    return ErrorLog::Entries();
}

void TF_ErrorLog::ClearLog()
{
    ErrorLog::ClearLog();
}

QString TF_ErrorLog::DateTimeText(const QDateTime& when)
{
    return ErrorLog::DateTimeText(when);
}

QStringList TF_ErrorLog::LogLines()
{
    return ErrorLog::LogLines();
}

int TF_ErrorLog::SaveLog(const QString& fileName)
{
    return ErrorLog::SaveLog(fileName);
}

void TF_ErrorLog::PM_saveClick()
{
    FileDialogRequest sd;
    sd.filter = QStringLiteral("Text files|*.txt");
    sd.defaultExt = QStringLiteral("txt");
    sd.overwritePrompt = true;
    const FileDialogAnswer answer = dialogs().saveFile(sd);
    // A cancelled dialog or an empty name saves nothing.
    if (!answer.accepted || answer.fileName().isEmpty())
        return;
    // The return value is not checked here; SaveLog records a failure in the log itself.
    SaveLog(answer.fileName());
}

void TF_ErrorLog::PM_ClearClick()
{
    if (MessageDlg(QStringLiteral("Clear system log?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    // The listener's clear callback empties every open log window, this one included.
    ClearLog();
}
