// The system-message log: entries before and with a window, selection of the newest node, error
// boxes, saving as Windows-1252 tab-separated text with CR LF, failed saves, and clearing.
#include "shell/TF_ErrorLog.h"

#include "platform/Cp1252.h"
#include "platform/FakeDialogs.h"
#include "platform/ShownText.h"
#include "project/Helpers.h"
#include "support/TestHelpers.h"
#include "workspace/HelpersWidgets.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using testhelpers::fileBytes;

// Each test starts and ends with an empty static log and swaps a FakeDialogs in for the dialog
// service. The previous service is kept and restored in TearDown, so no test sees another's
// entries or dialogs.
class ErrorLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The entries are static and outlive every window, so they must be cleared first for
        // counts such as Entries().size() == 2 to start from zero.
        TF_ErrorLog::ClearLog();
        ASSERT_TRUE(dir.isValid());
        fake = new FakeDialogs;
        // Ownership of the fake passes to setDialogs. The raw pointer stays usable only until
        // TearDown hands the previous service back.
        previous = setDialogs(std::unique_ptr<Dialogs>(fake));
    }
    void TearDown() override
    {
        // The fake records any unexpected dialog call as an error. An answer queued with
        // answerMessage, answerFile or cancelFile but never consumed also fails the test here.
        EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
        EXPECT_EQ(fake->unusedAnswers(), 0);
        // The pointer returned here, which owns the fake, is discarded, so fake must not be
        // touched after this line.
        setDialogs(std::move(previous));
        TF_ErrorLog::ClearLog();
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Collects column 2 of each top-level node, the column headed "Message".
    static QStringList messages(const QTreeWidget* tree)
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(2);
        return texts;
    }

    QTemporaryDir dir;
    FakeDialogs* fake = nullptr;
    std::unique_ptr<Dialogs> previous;
};

// AddLog works with no window at all. A window built later creates one node per stored entry, in
// order, and each node carries the stored entry itself, compared by pointer.
TEST_F(ErrorLogTest, EntriesMadeBeforeTheWindowShowWhenItIsCreated)
{
    TF_ErrorLog::AddLog(2, QStringLiteral("JEX4 Version 4.0.0 started."));
    TF_ErrorLog::AddLog(3, QStringLiteral("Temp folder is /scratch/x/"));
    ASSERT_EQ(TF_ErrorLog::Entries().size(), 2u);

    TF_ErrorLog log;
    EXPECT_EQ(messages(log.VST_Log), QStringList({"JEX4 Version 4.0.0 started.", "Temp folder is /scratch/x/"}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(GetNodeObject<TErrorLogMessage>(log.VST_Log, log.VST_Log->topLevelItem(i)),
                  TF_ErrorLog::Entries()[size_t(i)].get());
}

// Setting F_ErrorLog lets the test check that AddLog leaves it pointing at this window. Types 0, 2
// and 3 get an icon in column 0 and type 7 gets none.
TEST_F(ErrorLogTest, AddLogAppendsSelectsAndStampsTheNewestEntry)
{
    TF_ErrorLog log;
    F_ErrorLog = &log;
    const QDateTime before = QDateTime::currentDateTime();
    const struct {
        int type;
        const char* message;
        bool icon;
    } rows[] = {{0, "Brush set file not found!", true}, {2, "Temp folder is writable!", true},
                {3, "Hugin CPFind.exe not found/installed!", true}, {7, "odd type", false}};
    for (const auto& r : rows)
        TF_ErrorLog::AddLog(r.type, QString::fromLatin1(r.message));
    const QDateTime after = QDateTime::currentDateTime();
    QCoreApplication::processEvents(); // the newest node is selected once the event loop runs

    QTreeWidget* tree = log.VST_Log;
    // One node per AddLog call; no two messages are merged.
    ASSERT_EQ(tree->topLevelItemCount(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        const TErrorLogMessage* entry = GetNodeObject<TErrorLogMessage>(tree, node);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->AType, rows[i].type);
        EXPECT_EQ(entry->AMessage, QString::fromLatin1(rows[i].message));
        // ADate is taken when AddLog runs, so it lies between the two clock readings around the
        // loop.
        EXPECT_GE(entry->ADate, before);
        EXPECT_LE(entry->ADate, after);
        // Column 0 holds only the icon, column 1 the DateTimeText of the entry and column 2 the
        // message.
        EXPECT_TRUE(node->text(0).isEmpty());
        EXPECT_EQ(node->text(1), TF_ErrorLog::DateTimeText(entry->ADate));
        EXPECT_EQ(node->text(2), entry->AMessage);
        EXPECT_EQ(!node->icon(0).isNull(), rows[i].icon) << "type " << rows[i].type;
        EXPECT_TRUE(node->icon(1).isNull());
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    // Once events have run, exactly one node is selected: the last one added, which is also the
    // current item.
    EXPECT_EQ(selected.first(), tree->topLevelItem(tree->topLevelItemCount() - 1));
    EXPECT_EQ(tree->currentItem(), selected.first());
    EXPECT_EQ(F_ErrorLog, &log);
}

TEST_F(ErrorLogTest, ABurstOfMessagesSelectsOnlyTheNewestOnce)
{
    // Selecting a node lays out the whole tree: a burst of messages must not do it per message.
    TF_ErrorLog log;
    log.show();
    TF_ErrorLog::AddLog(2, QStringLiteral("before"));
    QCoreApplication::processEvents();
    // The spy is created after the first processEvents, so the deferred selection of "before" is
    // not counted.
    QSignalSpy currentChanges(log.VST_Log->selectionModel(), &QItemSelectionModel::currentChanged);
    constexpr int burst = 2000;
    for (int i = 0; i < burst; ++i)
        TF_ErrorLog::AddLog(3, QStringLiteral("message %1").arg(i));
    // Nodes are added at once, but the selection waits for the event loop. No currentChanged fires
    // during the 2000 calls, then exactly one fires for all 2001 nodes.
    EXPECT_EQ(log.VST_Log->topLevelItemCount(), burst + 1) << "every message is in the tree at once";
    EXPECT_EQ(currentChanges.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(currentChanges.count(), 1);
    ASSERT_EQ(log.VST_Log->selectedItems().size(), 1);
    EXPECT_EQ(log.VST_Log->selectedItems().first()->text(2), QStringLiteral("message %1").arg(burst - 1));
    // Index burst (2000) is the last of the 2001 nodes, since "before" took index 0.
    EXPECT_EQ(log.VST_Log->currentItem(), log.VST_Log->topLevelItem(burst));

    // Cleared before the event loop ran: nothing is left to select, and nothing breaks.
    TF_ErrorLog::AddLog(3, QStringLiteral("gone at once"));
    // The selection still pending for "gone at once" now meets an empty tree.
    TF_ErrorLog::ClearLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.VST_Log->topLevelItemCount(), 0);
    EXPECT_TRUE(log.VST_Log->selectedItems().isEmpty());
}

// A parented window is a tool window that stays on top, sized 540 by 100. Its popup menu PM_LOg
// holds exactly two actions, PM_save first.
TEST_F(ErrorLogTest, WindowIsAToolWindowCalledLogWithItsPopupMenu)
{
    QWidget mainWindow;
    TF_ErrorLog log(&mainWindow);
    EXPECT_EQ(log.windowTitle(), QStringLiteral("Log"));
    EXPECT_TRUE(log.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(log.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(log.parentWidget(), &mainWindow);
    EXPECT_EQ(log.size(), QSize(540, 100));
    EXPECT_EQ(log.VST_Log->headerItem()->text(1), QStringLiteral("Date/Time"));
    EXPECT_EQ(log.VST_Log->headerItem()->text(2), QStringLiteral("Message"));
    ASSERT_EQ(log.PM_LOg->actions().size(), 2);
    EXPECT_EQ(log.PM_LOg->actions()[0], log.PM_save);
    EXPECT_EQ(log.PM_save->text(), QStringLiteral("&Save log"));
    EXPECT_EQ(log.PM_Clear->text(), QStringLiteral("&Clear"));
}

// Deleting the window that F_ErrorLog points at resets F_ErrorLog to null. AddLog then still
// records into the static list with no window.
TEST_F(ErrorLogTest, DestroyedWindowStopsBeingTheLogWindow)
{
    auto* log = new TF_ErrorLog;
    F_ErrorLog = log;
    delete log;
    EXPECT_EQ(F_ErrorLog, nullptr);
    TF_ErrorLog::AddLog(2, QStringLiteral("still recorded"));
    EXPECT_EQ(TF_ErrorLog::Entries().size(), 1u);
}

// Error always logs a type 0 entry. Only with true does it also show an mtError box with a single
// OK button; with false the fake sees no call at all.
TEST_F(ErrorLogTest, ErrorLogsAFailureAndShowsABoxOnlyWhenAsked)
{
    TF_ErrorLog::Error(QStringLiteral("File too large! Error loading image a.jpg!"), false);
    EXPECT_EQ(fake->callCount(), 0);

    // The answer is queued before the box appears; TearDown checks that it was used.
    fake->answerMessage(mrOk);
    TF_ErrorLog::Error(QStringLiteral("Shown as well"), true);
    ASSERT_EQ(fake->shown().size(), 1);
    EXPECT_EQ(fake->shown()[0].text, QStringLiteral("Shown as well"));
    EXPECT_EQ(fake->shown()[0].type, mtError);
    EXPECT_EQ(fake->shown()[0].buttons, TMsgDlgButtons{mbOK});

    ASSERT_EQ(TF_ErrorLog::Entries().size(), 2u);
    EXPECT_EQ(TF_ErrorLog::Entries()[0]->AType, 0);
    EXPECT_EQ(TF_ErrorLog::Entries()[1]->AType, 0);
    EXPECT_EQ(TF_ErrorLog::Entries()[1]->AMessage, QStringLiteral("Shown as well"));
}

// AddLog from a thread other than the GUI thread does not touch the list directly. The entry
// arrives once the GUI event loop runs, which QTRY_COMPARE drives for up to 30000 ms.
TEST_F(ErrorLogTest, AddLogFromAnotherThreadArrivesOnTheGuiThread)
{
    TF_ErrorLog log;
    std::thread worker([] { TF_ErrorLog::AddLog(3, QStringLiteral("from a worker")); });
    worker.join();
    EXPECT_TRUE(TF_ErrorLog::Entries().empty()) << "the list is only touched on the GUI thread";
    QTRY_COMPARE_WITH_TIMEOUT(int(TF_ErrorLog::Entries().size()), 1, 30000);
    EXPECT_EQ(messages(log.VST_Log), QStringList({"from a worker"}));
}

// For 14:03:09, the text starts with the locale's short date and contains the minutes "03". The
// seconds "09" come last or are followed by a space, and the time zone abbreviation never appears.
TEST_F(ErrorLogTest, DateTimeTextHasDateAndSecondsButNoTimeZone)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 3, 9));
    const QString text = TF_ErrorLog::DateTimeText(when);
    EXPECT_TRUE(text.startsWith(QLocale::system().toString(when.date(), QLocale::ShortFormat))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("03"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("09")) || text.contains(QStringLiteral("09 "))) << text.toStdString();
    EXPECT_FALSE(text.contains(when.timeZoneAbbreviation())) << text.toStdString();
}

// Each saved line is the type, a tab, the date text, a tab and the message, ended by CR LF. The
// non-ASCII characters of the first message become their single Windows-1252 bytes.
TEST_F(ErrorLogTest, SavedLogIsTabSeparatedWindows1252WithCrLf)
{
    TF_ErrorLog::AddLog(2, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e from the \xE2\x82\xAC zone"));
    // A bare LF and a CR LF inside a message both come out as CR LF in the file, while the stored
    // message stays as given.
    TF_ErrorLog::AddLog(0, QStringLiteral("first line\nsecond line\r\nthird line"));
    TF_ErrorLog::AddLog(3, QStringLiteral("note"));
    const auto& e = TF_ErrorLog::Entries();

    // SaveLog returns 0 on success and -1 on failure.
    ASSERT_EQ(TF_ErrorLog::SaveLog(path("log.txt")), 0);
    const QByteArray bytes = fileBytes(path("log.txt"));

    // The date text goes through the same Cp1252 encoder, so the expected bytes follow whatever
    // the locale formats.
    const QByteArray expected = "2\t" + Cp1252::fromUnicode(TF_ErrorLog::DateTimeText(e[0]->ADate))
        + "\tGr\xFC\xDF" "e from the \x80 zone\r\n"
        + "0\t" + Cp1252::fromUnicode(TF_ErrorLog::DateTimeText(e[1]->ADate)) + "\tfirst line\r\nsecond line\r\nthird line\r\n"
        + "3\t" + Cp1252::fromUnicode(TF_ErrorLog::DateTimeText(e[2]->ADate)) + "\tnote\r\n";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(e[1]->AMessage, QStringLiteral("first line\nsecond line\r\nthird line")) << "stored unchanged";
}

// With no entries, saving still creates the file, and it holds zero bytes.
TEST_F(ErrorLogTest, EmptyLogSavesAnEmptyFile)
{
    ASSERT_EQ(TF_ErrorLog::SaveLog(path("empty.txt")), 0);
    EXPECT_TRUE(QFileInfo::exists(path("empty.txt")));
    EXPECT_EQ(fileBytes(path("empty.txt"), "<unreadable>"), QByteArray());
}

// Three paths that cannot be created: a missing parent folder, a directory where the file should
// be, and a regular file where a folder is needed. Each returns -1 and appends a type 0 "Cannot
// create file" entry naming the path. No box is shown and nothing on disk changes.
TEST_F(ErrorLogTest, FailedSaveKeepsWhatWasThereAndLogsAFailure)
{
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    QFile plain(path("plainfile"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("old content");
    plain.close();
    const struct {
        const char* why;
        QString fileName;
    } rows[] = {
        {"missing folder", path("missing/log.txt")},
        {"a folder in place of the file", path("folder")},
        {"a file in place of the folder", path("plainfile/log.txt")},
    };
    for (const auto& r : rows) {
        // Clearing per row makes Entries()[1] this row's failure entry, right after the single
        // logged message.
        TF_ErrorLog::ClearLog();
        TF_ErrorLog::AddLog(2, QStringLiteral("something"));
        EXPECT_EQ(TF_ErrorLog::SaveLog(r.fileName), -1) << r.why;
        ASSERT_EQ(TF_ErrorLog::Entries().size(), 2u) << r.why;
        EXPECT_EQ(TF_ErrorLog::Entries()[1]->AType, 0) << r.why;
        EXPECT_TRUE(TF_ErrorLog::Entries()[1]->AMessage.startsWith(QStringLiteral("Cannot create file \"") + r.fileName + "\""))
            << TF_ErrorLog::Entries()[1]->AMessage.toStdString();
    }
    // The directory survives, the plain file keeps its old bytes, and no missing folder gets
    // created.
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_EQ(fileBytes(path("plainfile")), QByteArray("old content"));
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_EQ(fake->callCount(), 0) << "the failure goes to the log, not into a box";
}

// The save action asks for a file name. Cancelling writes nothing, so the temporary folder stays
// empty. A chosen name receives the log, ending with the newest entry's line.
TEST_F(ErrorLogTest, SaveCommandAsksForATextFile)
{
    TF_ErrorLog log;
    TF_ErrorLog::AddLog(2, QStringLiteral("saved by the menu"));

    fake->cancelFile();
    log.PM_save->trigger();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    fake->answerFile(path("chosen.txt"));
    log.PM_save->trigger();
    EXPECT_TRUE(fileBytes(path("chosen.txt")).endsWith("\tsaved by the menu\r\n"));

    // The fake records both file requests, the cancelled one included, so index 1 is the request
    // that was answered.
    ASSERT_EQ(fake->shown().size(), 2);
    const FileDialogRequest& sd = fake->shown()[1].request;
    // The request names a txt filter and default extension and asks to confirm overwriting.
    EXPECT_EQ(sd.filter, QStringLiteral("Text files|*.txt"));
    EXPECT_EQ(sd.defaultExt, QStringLiteral("txt"));
    EXPECT_TRUE(sd.overwritePrompt);
}

// Clear first asks a Yes/No confirmation. No keeps both entries and nodes; Yes empties the list
// and the tree.
TEST_F(ErrorLogTest, ClearAsksFirstAndTheNextEntryIsTheOnlyOne)
{
    TF_ErrorLog log;
    TF_ErrorLog::AddLog(2, QStringLiteral("one"));
    TF_ErrorLog::AddLog(2, QStringLiteral("two"));

    fake->answerMessage(mrNo);
    log.PM_Clear->trigger();
    EXPECT_EQ(TF_ErrorLog::Entries().size(), 2u);
    EXPECT_EQ(log.VST_Log->topLevelItemCount(), 2);

    fake->answerMessage(mrYes);
    log.PM_Clear->trigger();
    EXPECT_TRUE(TF_ErrorLog::Entries().empty());
    EXPECT_EQ(log.VST_Log->topLevelItemCount(), 0);

    ASSERT_EQ(fake->shown().size(), 2);
    EXPECT_EQ(fake->shown()[0].text, QStringLiteral("Clear system log?"));
    EXPECT_EQ(fake->shown()[0].type, mtConfirmation);
    EXPECT_EQ(fake->shown()[0].buttons, mbYesNo);

    // After clearing, the next entry is the only node, and it is selected once events run.
    TF_ErrorLog::AddLog(3, QStringLiteral("after clearing"));
    EXPECT_EQ(messages(log.VST_Log), QStringList({"after clearing"}));
    QCoreApplication::processEvents();
    ASSERT_EQ(log.VST_Log->selectedItems().size(), 1);
    EXPECT_EQ(log.VST_Log->selectedItems().first(), log.VST_Log->topLevelItem(0));
}

// Past its bounds the log keeps the newest entries, one note first with the count of the dropped
// ones; a window open all along and one opened afterwards show exactly what is kept.
TEST_F(ErrorLogTest, PastItsBoundsTheLogKeepsTheNewestAndSaysHowManyWent)
{
    // Three bounds apply: MaxEntries entries, MaxChars characters in total and MaxEntryChars per
    // message. For "too many entries", MaxEntries + 7 logged keeps MaxEntries, so 7 are dropped.
    // The list then holds MaxEntries + 1 entries, a type 3 note saying 7 were dropped coming
    // first.
    const struct {
        const char* what;
        qsizetype logged;
        qsizetype length; // of each message
        qsizetype kept;
    } rows[] = {
        {"within bounds", ErrorLog::MaxEntries, 10, ErrorLog::MaxEntries},
        {"too many entries", ErrorLog::MaxEntries + 7, 10, ErrorLog::MaxEntries},
        {"twice too many", 2 * ErrorLog::MaxEntries + 1, 1, ErrorLog::MaxEntries},
        {"too many characters", ErrorLog::MaxChars / 1000 + 20, 1000, ErrorLog::MaxChars / 1000},
        {"one huge message", 1, ErrorLog::MaxChars + 1, 1},
    };
    // A window open over every row must follow each ClearLog and refill.
    TF_ErrorLog throughout; // open over every row, cleared between them
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TF_ErrorLog::ClearLog();
        // text(i) is i's digits padded with dots to r.length. With length 10, i = 42 gives two
        // digits and eight dots. Once the digits outnumber r.length no dots are added, so the
        // "twice too many" messages grow past one character.
        const auto text = [&](qsizetype i) {
            const QString n = QString::number(i);
            return n + QString(std::max<qsizetype>(r.length - n.size(), 0), QLatin1Char('.'));
        };
        // One window exists before any logging, and later is built only after the bounds have been
        // applied. All three windows must show the same thing.
        auto open = std::make_unique<TF_ErrorLog>();
        for (qsizetype i = 0; i < r.logged; ++i)
            TF_ErrorLog::AddLog(2, text(i));
        TF_ErrorLog later;

        const auto& entries = TF_ErrorLog::Entries();
        const qsizetype dropped = r.logged - r.kept;
        const qsizetype notes = dropped > 0 ? 1 : 0;
        ASSERT_EQ(qsizetype(entries.size()), r.kept + notes);
        EXPECT_EQ(ErrorLog::Dropped(), dropped);
        if (notes) {
            EXPECT_EQ(entries.front()->AType, 3);
            EXPECT_EQ(entries.front()->AMessage, QStringLiteral("%1 older entries were dropped from the log").arg(dropped));
        }
        qsizetype chars = 0;
        for (qsizetype i = 0; i < r.kept; ++i) {
            // The kept messages are the newest r.kept ones logged, so kept index i holds message
            // dropped + i.
            const QString& kept = entries[size_t(notes + i)]->AMessage;
            chars += kept.size();
            // Messages no longer than MaxEntryChars are stored whole.
            if (r.length <= ErrorLog::MaxEntryChars)
                ASSERT_EQ(kept, text(dropped + i));
            else // the head and tail of a huge message
                ASSERT_EQ(kept, ShownText(text(dropped + i), ErrorLog::MaxEntryChars));
        }
        // The kept messages' characters, with the note not counted, stay within MaxChars.
        EXPECT_LE(chars, ErrorLog::MaxChars);
        // Checks the node count and the first, second and last nodes, skipping indices past the
        // end; with one entry, index 1 is skipped. Node text is the entry shortened by ShownText
        // to ShownMessageMax.
        const auto sameAsTheLog = [&entries](const TF_ErrorLog* log) {
            ASSERT_EQ(log->VST_Log->topLevelItemCount(), qsizetype(entries.size()));
            for (int i : {0, 1, int(entries.size()) - 1}) {
                if (i >= int(entries.size()))
                    continue;
                const QTreeWidgetItem* node = log->VST_Log->topLevelItem(i);
                EXPECT_EQ(GetNodeObject<TErrorLogMessage>(log->VST_Log, node), entries[size_t(i)].get()) << "node " << i;
                EXPECT_EQ(node->text(2), ShownText(entries[size_t(i)]->AMessage, ShownMessageMax)) << "node " << i;
            }
        };
        for (const TF_ErrorLog* log : {open.get(), &later, &throughout})
            sameAsTheLog(log);
        // LogLines gives one line per entry; the first ends with the note's message when there is
        // one.
        const QStringList lines = TF_ErrorLog::LogLines();
        ASSERT_EQ(lines.size(), qsizetype(entries.size()));
        EXPECT_TRUE(lines.first().endsWith(entries.front()->AMessage));
        // Another entry after the bound drops one more and counts it.
        if (notes) {
            // One more entry past the bound drops one more old entry. The note stays first with
            // its count raised by one, and every window follows.
            TF_ErrorLog::AddLog(0, text(r.logged));
            EXPECT_EQ(ErrorLog::Dropped(), dropped + 1);
            EXPECT_EQ(entries.front()->AMessage, QStringLiteral("%1 older entries were dropped from the log").arg(dropped + 1));
            for (const TF_ErrorLog* log : {open.get(), &later, &throughout})
                sameAsTheLog(log);
        }
    }
    // Clearing forgets the count too.
    TF_ErrorLog::ClearLog();
    TF_ErrorLog::AddLog(2, QStringLiteral("fresh"));
    // The count of dropped entries is reset to 0, and the fresh entry is the only one.
    EXPECT_EQ(ErrorLog::Dropped(), 0);
    ASSERT_EQ(TF_ErrorLog::Entries().size(), 1u);
}

// A window created between two entries shows the earlier entry too and receives the later one.
// ClearLog empties every open window's tree.
TEST_F(ErrorLogTest, EveryOpenWindowFollowsTheLog)
{
    TF_ErrorLog first;
    TF_ErrorLog::AddLog(2, QStringLiteral("a"));
    TF_ErrorLog second;
    TF_ErrorLog::AddLog(2, QStringLiteral("b"));
    EXPECT_EQ(messages(first.VST_Log), QStringList({"a", "b"}));
    EXPECT_EQ(messages(second.VST_Log), QStringList({"a", "b"}));
    TF_ErrorLog::ClearLog();
    EXPECT_EQ(first.VST_Log->topLevelItemCount(), 0);
    EXPECT_EQ(second.VST_Log->topLevelItemCount(), 0);
}

} // namespace
