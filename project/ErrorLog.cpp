// The entry list of the system-message log, apart from the window that shows it.
#include "project/ErrorLog.h"

#include "platform/Dialogs.h"
#include "platform/ShownText.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

namespace {

struct LogState {
    std::deque<std::unique_ptr<TErrorLogMessage>> entries;
    qsizetype chars = 0;  // of the messages of the entries after the note
    qint64 dropped = 0;   // since the last clearing; when above 0, entries.front() is the note
};

LogState& state()
{
    static LogState log;
    return log;
}

std::deque<std::unique_ptr<TErrorLogMessage>>& entryList()
{
    return state().entries;
}

ErrorLog::Listener& currentListener()
{
    static ErrorLog::Listener current;
    return current;
}

// Work for the entry list must run on the GUI thread; true when it was handed there.
template <class F>
bool handedToGuiThread(F&& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return false;
    QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::QueuedConnection);
    return true;
}

// The locale's long time format without its time-zone field, which the log has never shown and
// which the saved code page could not always hold.
QString longTimeFormat()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

} // namespace

namespace ErrorLog {

namespace {

// Drops the oldest entries beyond the bounds, the newest always kept, and says so in the note.
void dropOldest()
{
    LogState& log = state();
    const qsizetype first = log.dropped > 0 ? 1 : 0;
    qsizetype count = 0;
    qsizetype chars = log.chars;
    while (qsizetype(log.entries.size()) - first - count > 1
           && (qsizetype(log.entries.size()) - first - count > MaxEntries || chars > MaxChars))
        chars -= log.entries[size_t(first + count++)]->AMessage.size();
    if (count == 0)
        return;
    if (log.dropped == 0)
        log.entries.push_front(std::make_unique<TErrorLogMessage>());
    log.dropped += count;
    log.chars = chars;
    TErrorLogMessage& note = *log.entries.front();
    note.AType = 3;
    note.ADate = QDateTime::currentDateTime();
    note.AMessage = QStringLiteral("%1 older entries were dropped from the log").arg(log.dropped);
    // Views let go of the entries first.
    if (currentListener().dropping)
        currentListener().dropping(count);
    log.entries.erase(log.entries.begin() + 1, log.entries.begin() + 1 + count);
}

} // namespace

void AddLog(int AType, const QString& AMessage)
{
    if (handedToGuiThread([AType, AMessage] { AddLog(AType, AMessage); }))
        return;
    auto entry = std::make_unique<TErrorLogMessage>();
    entry->AType = AType;
    entry->ADate = QDateTime::currentDateTime();
    entry->AMessage = ShownText(AMessage, MaxEntryChars);
    TErrorLogMessage* shown = entry.get();
    state().chars += entry->AMessage.size();
    entryList().push_back(std::move(entry));
    if (currentListener().added)
        currentListener().added(shown);
    dropOldest();
}

void Error(const QString& AMessage, bool DisplayErrorDialog)
{
    if (handedToGuiThread([AMessage, DisplayErrorDialog] { Error(AMessage, DisplayErrorDialog); }))
        return;
    AddLog(0, AMessage);
    if (DisplayErrorDialog)
        MessageDlg(AMessage, mtError, TMsgDlgButtons{mbOK});
}

const std::deque<std::unique_ptr<TErrorLogMessage>>& Entries()
{
    return entryList();
}

qint64 Dropped()
{
    return state().dropped;
}

void ClearLog()
{
    // Views point at the entries: they let go first.
    if (currentListener().clearing)
        currentListener().clearing();
    state() = LogState{};
}

QString DateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), longTimeFormat());
}

QStringList LogLines()
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const auto& entry : entryList()) {
        const QString line = QString::number(entry->AType) + QLatin1Char('\t') + DateTimeText(entry->ADate)
            + QLatin1Char('\t') + entry->AMessage;
        lines += line.split(lineBreak);
    }
    return lines;
}

int SaveLog(const QString& fileName)
{
    QString reason;
    if (writeTextFile(fileName, LogLines(), &reason) == 0)
        return 0;
    Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason).trimmed(), false);
    return -1;
}

void SetListener(Listener listener)
{
    currentListener() = std::move(listener);
}

} // namespace ErrorLog
