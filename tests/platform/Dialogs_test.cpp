/*
 * Tests the dialog layer in three parts: the pure helpers that translate pipe-separated filters,
 * button sets, results and captions; the FakeDialogs object, which the free functions (MessageDlg,
 * ShowMessage, InputBox, InputQuery, dialogs()) reach once setDialogs installs it; and
 * WidgetDialogs, driven offscreen by whenShown. The fake answers each call that needs an answer
 * from answers scripted beforehand, taken in call order. It records every call for later checks
 * and collects a complaint for each call or answer the real dialog could not have produced.
 * Real-dialog tests must arm whenShown before the blocking call, because its timer only ticks
 * inside the modal event loop.
 */
#include "platform/Dialogs.h"
#include "platform/FakeDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each row pairs a "name|patterns|name|patterns" filter with the Qt name filters it should become.
// Patterns split on ';' and empty pieces are dropped, so "A|*.a;;*.b;" gives "A (*.a *.b)". "*.*"
// becomes "*", and a name with no pattern, or an empty one, gets "(*)". An empty input gives no
// filters.
TEST(DialogFilters, DelphiFiltersBecomeQtNameFilters)
{
    struct Row { const char* in; QStringList out; };
    const Row rows[] = {
        {"Text files|*.txt", {"Text files (*.txt)"}},
        {"Text|*.txt|All|*.*", {"Text (*.txt)", "All (*)"}},
        {"Image files|*.bmp; *.jpg", {"Image files (*.bmp *.jpg)"}},
        {"Text files|*.txt; *.rtf", {"Text files (*.txt *.rtf)"}},
        {"JEX4 project files|*.jex4|JEX3.x measurement files|*.jex", {"JEX4 project files (*.jex4)", "JEX3.x measurement files (*.jex)"}},
        {"Windows Bitmap files|*.bmp|JPEG files|*.jpg|Portable Network Graphic|*.png",
         {"Windows Bitmap files (*.bmp)", "JPEG files (*.jpg)", "Portable Network Graphic (*.png)"}},
        {"PTOGen Executable|pto_gen.exe", {"PTOGen Executable (pto_gen.exe)"}},
        {"A|*.a;;*.b;", {"A (*.a *.b)"}},
        {"Lonely name", {"Lonely name (*)"}},
        {"A|*.a|B|", {"A (*.a)", "B (*)"}},
        {"", {}},
    };
    // Streaming r.in labels a failing row with its input.
    for (const Row& r : rows)
        EXPECT_EQ(qtNameFilters(QString::fromLatin1(r.in)), r.out) << r.in;
}

// Buttons map to the fixed numbers in the table, for example Yes to 6 and Yes to All to 10.
TEST(DialogButtons, ResultsCaptionsAndEscape)
{
    struct Btn { TMsgDlgBtn button; int result; };
    const Btn btns[] = {
        {mbYes, 6}, {mbNo, 7}, {mbOK, 1}, {mbCancel, 2}, {mbAbort, 3}, {mbRetry, 4}, {mbIgnore, 5},
        {mbAll, 8}, {mbNoToAll, 9}, {mbYesToAll, 10},
    };
    for (const Btn& b : btns)
        EXPECT_EQ(modalResultOf(b.button), b.result) << b.button;

    // Esc gives No for Yes/No and OK for OK alone. Every other set in the table gives Cancel,
    // including Abort/Retry/Ignore and Yes/No to All, which have no Cancel button.
    struct Esc { TMsgDlgButtons buttons; int result; };
    const Esc escs[] = {
        {mbYesNoCancel, mrCancel}, {mbYesNo, mrNo}, {{mbOK}, mrOk}, {mbOKCancel, mrCancel},
        {mbAbortRetryIgnore, mrCancel}, {{mbYes, mbNoToAll}, mrCancel},
    };
    for (const Esc& e : escs)
        EXPECT_EQ(escapeResultOf(e.buttons), e.result) << e.buttons.bits();

    EXPECT_EQ(messageDlgCaption(mtWarning), QStringLiteral("Warning"));
    EXPECT_EQ(messageDlgCaption(mtError), QStringLiteral("Error"));
    EXPECT_EQ(messageDlgCaption(mtInformation), QStringLiteral("Information"));
    EXPECT_EQ(messageDlgCaption(mtConfirmation), QStringLiteral("Confirm"));
    // A custom type takes the application's display name as its caption rather than a fixed word.
    EXPECT_EQ(messageDlgCaption(mtCustom), QGuiApplication::applicationDisplayName());
    // TMsgDlgButtons behaves as a set: the repeated mbYes collapses, and count() gives the
    // distinct members, 3 for Yes/No/Cancel.
    EXPECT_EQ((TMsgDlgButtons{mbYes, mbNo, mbYes}), mbYesNo);
    EXPECT_EQ(mbYesNoCancel.count(), 3);
}

// Puts a fake in place for one test and restores the previous dialogs afterwards.
class FakeDialogsTest : public testing::Test {
protected:
    // SetUp takes the raw pointer before the move hands ownership over. setDialogs returns
    // whatever was installed before, and that is kept for TearDown.
    void SetUp() override
    {
        auto fake = std::make_unique<FakeDialogs>();
        m_fake = fake.get();
        m_previous = setDialogs(std::move(fake));
    }
    // Putting the previous dialogs back returns the fake as a unique_ptr that is discarded, so the
    // fake is destroyed and m_fake must not be used afterwards.
    void TearDown() override { setDialogs(std::move(m_previous)); }

    FakeDialogs* m_fake = nullptr;
    std::unique_ptr<Dialogs> m_previous;
};

// There are four answers for five calls because ShowMessage takes no answer. The later answers are
// still reached in order.
TEST_F(FakeDialogsTest, AnswersFromTheScriptAndRecordsEveryQuestion)
{
    m_fake->answerMessage(mrNo);
    m_fake->answerMessage(mrCancel);
    m_fake->answerInput(QStringLiteral("new info"));
    m_fake->answerDirectory(QStringLiteral("/data"));

    // The trailing 17 is the help context; the fake records it as given.
    EXPECT_EQ(MessageDlg(QStringLiteral("Delete path?"), mtConfirmation, mbYesNo, 17), mrNo);
    ShowMessage(QStringLiteral("Done."));
    EXPECT_EQ(MessageDlg(QStringLiteral("Save changes?"), mtWarning, mbYesNoCancel), mrCancel);
    EXPECT_EQ(InputBox(QStringLiteral("JEX4"), QStringLiteral("Enter info:"), QStringLiteral("old")), QStringLiteral("new info"));
    EXPECT_EQ(dialogs().selectDirectory(QStringLiteral("Select folder"), QStringLiteral("/start")), QStringLiteral("/data"));

    // shownTexts holds the prompt of each call in order: the message text, the input prompt, or
    // the folder dialog's title.
    EXPECT_EQ(m_fake->shownTexts(), (QStringList{"Delete path?", "Done.", "Save changes?", "Enter info:", "Select folder"}));
    const auto& shown = m_fake->shown();
    ASSERT_EQ(shown.size(), 5);
    // The caption is derived from the message type ("Confirm", "Warning"). The detail field holds
    // the default text for InputBox and the start folder for selectDirectory.
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::MessageDlg);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(shown[0].buttons, mbYesNo);
    EXPECT_EQ(shown[0].helpCtx, 17);
    EXPECT_EQ(shown[1].kind, FakeDialogs::Kind::ShowMessage);
    EXPECT_EQ(shown[2].caption, QStringLiteral("Warning"));
    EXPECT_EQ(shown[3].caption, QStringLiteral("JEX4"));
    EXPECT_EQ(shown[3].detail, QStringLiteral("old"));
    EXPECT_EQ(shown[4].detail, QStringLiteral("/start"));
    EXPECT_TRUE(m_fake->errors().isEmpty()) << m_fake->errors().join('\n').toStdString();
    // Zero unused answers means every scripted answer was taken by a call.
    EXPECT_EQ(m_fake->unusedAnswers(), 0);
}

// Each row scripts a fresh fake, makes one call that the real dialog could not answer that way,
// and expects exactly one complaint. Unscripted calls still return what Esc or Cancel would:
// Cancel from the message, false with the value untouched from InputQuery, and empty names from
// the file and folder dialogs.
TEST_F(FakeDialogsTest, ComplainsAboutCallsAndAnswersTheRealDialogCouldNotGive)
{
    struct Row { const char* what; std::function<void(FakeDialogs&)> script; std::function<void()> call; };
    const Row rows[] = {
        {"unscripted question", [](FakeDialogs&) {},
         [] { EXPECT_EQ(MessageDlg("Overwrite?", mtConfirmation, mbYesNoCancel), mrCancel); }},
        {"answer not among the buttons", [](FakeDialogs& f) { f.answerMessage(mrYes); },
         [] { MessageDlg("Retry?", mtError, mbAbortRetryIgnore); }},
        {"unscripted input", [](FakeDialogs&) {},
         [] { QString v = "keep"; EXPECT_FALSE(InputQuery("c", "p", v)); EXPECT_EQ(v, "keep"); }},
        {"unscripted open", [](FakeDialogs&) {}, [] { EXPECT_TRUE(dialogs().openFile("Open", "A|*.a").isEmpty()); }},
        {"two files for one", [](FakeDialogs& f) { f.answerFile(QStringList{"/a.a", "/b.a"}); },
         [] { dialogs().openFile("Open", "A|*.a"); }},
        {"filter index beyond the filters", [](FakeDialogs& f) { f.answerFile("/a.a", 3); },
         [] { dialogs().saveFile("Save", "A|*.a|B|*.b", "a"); }},
        {"check box answered Cancel", [](FakeDialogs& f) { f.answerCheckBox(mrCancel, true); },
         [] { bool c = false; dialogs().messageDlgWithCheckBox("Search for updates", "Update?", "Don't ask", c); }},
        {"unscripted folder", [](FakeDialogs&) {}, [] { EXPECT_TRUE(dialogs().selectDirectory("Select folder", {}).isEmpty()); }},
        {"default button not among the buttons", [](FakeDialogs& f) { f.answerMessage(mrYes); },
         [] { MessageDlg("Overwrite?", mtWarning, mbYesNo, 0, mbCancel); }},
    };
    for (const Row& r : rows) {
        // A new fake per row keeps each row's complaints apart.
        auto fresh = std::make_unique<FakeDialogs>();
        FakeDialogs* fake = fresh.get();
        // The returned previous dialogs are discarded, so each earlier row's fake is destroyed
        // here. m_previous still holds the dialogs from before the test, and TearDown restores
        // those.
        setDialogs(std::move(fresh));
        r.script(*fake);
        r.call();
        EXPECT_EQ(fake->errors().size(), 1) << r.what;
    }
}

// The button Return would press is recorded: the caller's, or the box's usual one.
TEST_F(FakeDialogsTest, RecordsTheButtonReturnPresses)
{
    // The default button the fake records is the caller's when one is named, otherwise the box's
    // usual one. Per the rows that is Yes for Yes/No, OK for OK/Cancel, and No for No/Cancel.
    struct Row {
        TMsgDlgButtons buttons;
        int named; // -1: the caller names none
        TMsgDlgBtn recorded;
    } rows[] = {
        {mbYesNo, -1, mbYes}, {mbYesNo, mbNo, mbNo}, {mbOKCancel, -1, mbOK}, {{mbNo, mbCancel}, -1, mbNo},
    };
    for (const Row& r : rows) {
        // The answer is picked to be one of the row's buttons, so the only thing under test is the
        // recorded default, not a complaint.
        m_fake->answerMessage(r.buttons.contains(mbNo) ? mrNo : mrOk);
        if (r.named < 0)
            MessageDlg(QStringLiteral("Overwrite?"), mtWarning, r.buttons);
        else
            MessageDlg(QStringLiteral("Overwrite?"), mtWarning, r.buttons, 0, TMsgDlgBtn(r.named));
        EXPECT_EQ(m_fake->shown().last().defaultButton, r.recorded) << r.named;
    }
    EXPECT_TRUE(m_fake->errors().isEmpty()) << m_fake->errors().join('\n').toStdString();
}

// A box whose only way out is OK needs no script and returns mrOk. An empty button set behaves the
// same way. callCount still counts all three calls.
TEST_F(FakeDialogsTest, BoxesWithOneButtonNeedNoScript)
{
    EXPECT_EQ(MessageDlg(QStringLiteral("Saved."), mtInformation, {mbOK}), mrOk);
    EXPECT_EQ(MessageDlg(QStringLiteral("Error!"), mtError, {}), mrOk);
    ShowMessage(QStringLiteral("Hello"));
    EXPECT_TRUE(m_fake->errors().isEmpty());
    EXPECT_EQ(m_fake->callCount(), 3);
}

// cancelCall(n) makes the nth call of any kind, counted from 1, return as if Esc were pressed,
// without taking a scripted answer. The first Yes goes to call 1 and the second to call 3. Call 4
// is cancelled and leaves the file answer in place. Call 5 finds no message answer left, so it
// complains and returns the Esc result.
TEST_F(FakeDialogsTest, CancelsTheNthCallWithoutTakingAnAnswer)
{
    m_fake->cancelCall(2);
    m_fake->cancelCall(4);
    m_fake->answerMessage(mrYes);
    m_fake->answerMessage(mrYes);
    m_fake->answerFile(QStringLiteral("/x.txt"));

    EXPECT_EQ(MessageDlg("first", mtConfirmation, mbYesNoCancel), mrYes);
    EXPECT_EQ(MessageDlg("second", mtConfirmation, mbYesNoCancel), mrCancel); // Esc
    EXPECT_EQ(MessageDlg("third", mtConfirmation, mbYesNo), mrYes);
    EXPECT_TRUE(dialogs().openFile("Open", "Text|*.txt").isEmpty());
    EXPECT_EQ(MessageDlg("fifth", mtConfirmation, mbYesNo), mrNo); // unscripted: Esc, and a complaint
    EXPECT_EQ(m_fake->errors().size(), 1);
    EXPECT_EQ(m_fake->unusedAnswers(), 1); // the file answer was not taken
}

// These answers feed five file calls in order: an open with filter index 2, a multi-select, two
// saves with index 3, and a cancelled save.
TEST_F(FakeDialogsTest, FileDialogsReturnNamesFilterIndexAndDefaultExtension)
{
    m_fake->answerFile(QStringLiteral("/p/core.jex"), 2);
    m_fake->answerFile(QStringList{"/p/a.jpg", "/p/b.jpg"});
    m_fake->answerFile(QStringLiteral("/p/out"), 3);
    m_fake->answerFile(QStringLiteral("/p/out.png"), 3);
    m_fake->cancelFile();

    FileDialogRequest open;
    open.title = QStringLiteral("Open project");
    open.filter = QStringLiteral("JEX4 project files|*.jex4|JEX3.x measurement files|*.jex");
    open.initialDir = QStringLiteral("/p");
    const FileDialogAnswer project = dialogs().openFile(open);
    EXPECT_TRUE(project.accepted);
    EXPECT_EQ(project.fileName(), QStringLiteral("/p/core.jex"));
    EXPECT_EQ(project.filterIndex, 2);

    EXPECT_EQ(dialogs().openFiles(QStringLiteral("Add JPEG images"), QStringLiteral("JPEG files|*.jpg")),
              (QStringList{"/p/a.jpg", "/p/b.jpg"}));

    const QString filter = QStringLiteral("Windows Bitmap files|*.bmp|JPEG files|*.jpg|Portable Network Graphic|*.png");
    int index = 0;
    // With no type-change hook, the bare "/p/out" gets the request's default "bmp" rather than the
    // chosen filter's ".png". Index 3 is written through the pointer.
    EXPECT_EQ(dialogs().saveFile(QStringLiteral("Save image"), filter, QStringLiteral("bmp"), {}, &index), QStringLiteral("/p/out.bmp"));
    EXPECT_EQ(index, 3);
    // A name that already has an extension is returned as is.
    EXPECT_EQ(dialogs().saveFile(QStringLiteral("Save image"), filter, QStringLiteral("bmp")), QStringLiteral("/p/out.png"));
    index = 0;
    // The cancelled answer returns an empty name and does not write the index, so it stays at the
    // 0 set just before.
    EXPECT_TRUE(dialogs().saveFile(QStringLiteral("Save image"), filter, QStringLiteral("bmp"), {}, &index).isEmpty());
    EXPECT_EQ(index, 0) << "a cancelled dialog leaves the index alone";

    ASSERT_EQ(m_fake->shown().size(), 5);
    EXPECT_EQ(m_fake->shown()[0].request.initialDir, QStringLiteral("/p"));
    // For file calls, the detail field records the filter string, and request keeps the whole
    // FileDialogRequest.
    EXPECT_EQ(m_fake->shown()[0].detail, open.filter);
    EXPECT_EQ(m_fake->shown()[1].kind, FakeDialogs::Kind::OpenFiles);
    EXPECT_EQ(m_fake->shown()[2].request.defaultExt, QStringLiteral("bmp"));
    EXPECT_TRUE(m_fake->errors().isEmpty()) << m_fake->errors().join('\n').toStdString();
}

// As the real dialog: where the filters are types (a type-change hook), a bare name gets the
// chosen filter's extension rather than the default.
TEST_F(FakeDialogsTest, BareNamesGetTheChosenTypesExtension)
{
    // Filters are 1-based. Filter 3 lists two extensions, so it cannot pick one, and the default
    // "jex4" applies instead.
    FileDialogRequest save;
    save.filter = QStringLiteral("JEX4 Project file|*.jex4|JEX3.x measuement file|*.jex|Any|*.jex;*.jex4");
    save.defaultExt = QStringLiteral("jex4");
    // In these rows the hook only needs to be present. It returns an empty string, and the
    // expected names still keep the typed base.
    save.onTypeChange = [](int, const QString&) { return QString(); };
    struct Row {
        const char* typed;
        int filter;
        const char* returned;
    } rows[] = {
        {"/p/core", 1, "/p/core.jex4"},
        {"/p/core", 2, "/p/core.jex"},
        {"/p/core", 3, "/p/core.jex4"}, // no single extension: the default
        {"/p/core.jex4", 2, "/p/core.jex4"},
    };
    for (const Row& row : rows) {
        // The answered name is what the user typed; saveFile adds the extension before returning
        // it.
        m_fake->answerFile(QLatin1String(row.typed), row.filter);
        EXPECT_EQ(dialogs().saveFile(save).fileName(), QLatin1String(row.returned)) << row.typed << " " << row.filter;
    }
    EXPECT_TRUE(m_fake->errors().isEmpty()) << m_fake->errors().join('\n').toStdString();
}

// answerCheckBox gives both the button result and the box's final state, which is written back
// into checked.
TEST_F(FakeDialogsTest, CheckBoxAnswerSetsTheState)
{
    m_fake->answerCheckBox(mrYes, true);
    bool checked = false;
    EXPECT_EQ(dialogs().messageDlgWithCheckBox("Search for updates", "An update is available", "Do not ask again", checked), mrYes);
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_fake->shown().back().detail, QStringLiteral("Do not ask again"));
}

// --- The real dialogs, driven offscreen ---------------------------------------------------------

// Runs `act` once on the modal widget of type W as soon as it shows. A dialog that does not show, or
// that is still open a while after `act`, is closed so the test fails instead of hanging.
template <typename W>
void whenShown(std::function<void(W*)> act)
{
    // State lives behind a shared_ptr because the timer's lambda is copied by value and must see
    // the same counters on every tick.
    struct State {
        int ticks = 0;
        bool acted = false;
        QPointer<QWidget> target;
    };
    auto* timer = new QTimer(qApp); // outlives the test when its last tick never comes
    auto state = std::make_shared<State>();
    // On each tick the lambda checks the active modal widget. Before acting, it waits for one of
    // type W. After acting, it waits for that widget to go away.
    QObject::connect(timer, &QTimer::timeout, [timer, state, act] {
        auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        QWidget* modal = QApplication::activeModalWidget();
        // ticks is reset when act runs, so waiting for the dialog and waiting for it to close each
        // get their own fuse.
        const bool late = ++state->ticks > 3000; // a fuse of about 30 s, for a loaded machine
        if (state->acted) {
            // The QPointer becomes null once the dialog is deleted. A different modal widget being
            // active also counts as the dialog being gone.
            if (!state->target || modal != state->target) {
                finish();
            } else if (late) {
                ADD_FAILURE() << "dialog still open: " << modal->metaObject()->className();
                modal->close();
                finish();
            }
            return;
        }
        // qobject_cast gives null both when no modal is up and when the modal is of another type.
        // Either way the lambda waits for a later tick until the fuse blows.
        if (auto* w = qobject_cast<W*>(modal)) {
            state->acted = true;
            state->target = w;
            state->ticks = 0;
            act(w);
        } else if (late) {
            ADD_FAILURE() << "expected dialog did not show";
            // Closing whatever modal is up lets the blocking call return, so the test fails
            // instead of waiting for ever.
            if (modal)
                modal->close();
            finish();
        }
    });
    // The timer ticks every 10 ms, so 3000 ticks is about 30 s.
    timer->start(10);
}

// Texts are compared exactly, mnemonic '&' included, so callers ask for "&No" rather than "No".
// Returns null when no button matches.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Each row gives the type, the buttons, what to press, and the expected result, caption and button
// texts. Esc on Yes/No gives No, and Return on Yes/All presses Yes.
TEST(WidgetDialogs, MessageBoxShowsDelphiButtonsAndReturnsTheirResults)
{
    struct Row { TMsgDlgType type; TMsgDlgButtons buttons; const char* press; int result; const char* caption; QStringList texts; };
    const Row rows[] = {
        {mtConfirmation, mbYesNoCancel, "&No", mrNo, "Confirm", {"&Yes", "&No", "Cancel"}},
        {mtConfirmation, mbYesNoCancel, "<Esc>", mrCancel, "Confirm", {"&Yes", "&No", "Cancel"}},
        {mtWarning, mbYesNo, "<Esc>", mrNo, "Warning", {"&Yes", "&No"}},
        {mtError, {mbOK}, "OK", mrOk, "Error", {"OK"}},
        {mtInformation, mbAbortRetryIgnore, "&Ignore", mrIgnore, "Information", {"&Abort", "&Retry", "&Ignore"}},
        {mtConfirmation, {mbYes, mbAll, mbNoToAll, mbYesToAll}, "N&o to All", mrNoToAll, "Confirm",
         {"&Yes", "&All", "N&o to All", "Yes to &All"}},
        {mtConfirmation, {mbYes, mbAll}, "<Return>", mrYes, "Confirm", {"&Yes", "&All"}},
    };
    // One WidgetDialogs serves every row; whenShown is re-armed before each blocking messageDlg.
    WidgetDialogs real;
    for (const Row& r : rows) {
        QString caption, text;
        QStringList texts;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            const QString press = QString::fromLatin1(r.press);
            if (press == QLatin1String("<Esc>"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (press == QLatin1String("<Return>"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (QAbstractButton* b = buttonWithText(box, press))
                b->click();
            else
                box->close();
        });
        // The text, with its non-ASCII character and angle brackets, must come back from
        // box->text() unchanged.
        EXPECT_EQ(real.messageDlg(QStringLiteral("Can\u00B4t locate <image>"), r.type, r.buttons, 0), r.result) << r.press;
        EXPECT_EQ(caption, QString::fromLatin1(r.caption));
        EXPECT_EQ(text, QStringLiteral("Can\u00B4t locate <image>"));
        // Both lists are sorted, so only the set of buttons is compared, not their order.
        texts.sort();
        QStringList want = r.texts;
        want.sort();
        EXPECT_EQ(texts, want) << r.press;
    }
}

// Return presses the button the caller names: a question whose Yes destroys work defaults to No. A
// name the box does not offer leaves the usual default.
TEST(WidgetDialogs, ReturnPressesTheDefaultButtonTheCallerNames)
{
    // The last row names OK for a Yes/No box. The box has no such button, so Return falls back to
    // the usual Yes.
    struct Row {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        int result;
    };
    const Row rows[] = {
        {mbYesNo, mbNo, mrNo},
        {mbYesNo, mbYes, mrYes},
        {mbYesNoCancel, mbCancel, mrCancel},
        {mbYesNo, mbOK, mrYes},
    };
    WidgetDialogs real;
    for (const Row& r : rows) {
        QString marked;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            // marked stays empty if the box has no default button, which would fail the check
            // below.
            if (box->defaultButton())
                marked = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        const int answer = real.messageDlgWithDefault(QStringLiteral("Overwrite it?"), mtWarning, r.buttons, 0, r.defaultButton);
        EXPECT_EQ(answer, r.result) << r.defaultButton;
        // The expected marked text follows from the result: "&No", "&Yes", or "Cancel" for the
        // Yes/No/Cancel row.
        EXPECT_EQ(marked, r.result == mrNo ? QStringLiteral("&No") : r.result == mrYes ? QStringLiteral("&Yes") : QStringLiteral("Cancel"));
    }
}

TEST(WidgetDialogs, InputQueryAndCheckBox)
{
    WidgetDialogs real;
    // The dialog opens with the caller's caption, prompt and current value. Accepting writes the
    // edited text back.
    whenShown<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("JEX4"));
        EXPECT_EQ(d->labelText(), QStringLiteral("Enter info:"));
        EXPECT_EQ(d->textValue(), QStringLiteral("old"));
        d->setTextValue(QStringLiteral("new"));
        d->accept();
    });
    QString value = QStringLiteral("old");
    EXPECT_TRUE(real.inputQuery(QStringLiteral("JEX4"), QStringLiteral("Enter info:"), value));
    EXPECT_EQ(value, QStringLiteral("new"));

    // A rejected dialog returns false and leaves value at the "new" from the first run, even
    // though "typed" was entered.
    whenShown<QInputDialog>([](QInputDialog* d) {
        d->setTextValue(QStringLiteral("typed"));
        d->reject();
    });
    EXPECT_FALSE(real.inputQuery(QStringLiteral("JEX4"), QStringLiteral("Enter info:"), value));
    EXPECT_EQ(value, QStringLiteral("new"));

    // The check box starts in the state passed in (true). Unchecking it and pressing Yes writes
    // false back.
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Search for updates"));
        ASSERT_NE(box->checkBox(), nullptr);
        EXPECT_TRUE(box->checkBox()->isChecked());
        box->checkBox()->setChecked(false);
        buttonWithText(box, QStringLiteral("&Yes"))->click();
    });
    bool checked = true;
    EXPECT_EQ(real.messageDlgWithCheckBox(QStringLiteral("Search for updates"), QStringLiteral("Update?"), QStringLiteral("Ask again"), checked), mrYes);
    EXPECT_FALSE(checked);
}

// As the user types it: selectFile() would not touch a name field that has the focus.
void typeFileName(QFileDialog* d, const QString& name)
{
    // "fileNameEdit" is the name field of Qt's widget-based file dialog, so this helper relies on
    // WidgetDialogs not using a native dialog. A failed ASSERT here returns only from this helper.
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// QFileDialog hides accept(); through QDialog it still runs its own checks.
void acceptDialog(QDialog* d)
{
    d->accept();
}

// Two empty files are created so the open dialog has an existing file to accept. Index 2
// preselects the second name filter and comes back 1-based.
TEST(WidgetDialogs, FileDialogsPresetAndReportTheFilter)
{
    QTemporaryDir dir;
    for (const char* name : {"core.jex", "core.jex4"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    WidgetDialogs real;

    FileDialogRequest open;
    open.title = QStringLiteral("Open project");
    open.filter = QStringLiteral("JEX4 project files|*.jex4|JEX3.x measurement files|*.jex");
    open.initialDir = dir.path();
    // filterIndex is 1-based here too: 2 selects the "*.jex" filter checked below.
    open.filterIndex = 2;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Open project"));
        EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("JEX3.x measurement files (*.jex)"));
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        typeFileName(d, QStringLiteral("core.jex"));
        acceptDialog(d);
    });
    FileDialogAnswer answer = real.openFile(open);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.filterIndex, 2);
    EXPECT_EQ(QFileInfo(answer.fileName()).fileName(), QStringLiteral("core.jex"));

    // Saving: the default extension is added, and picking another type renames through the hook.
    FileDialogRequest save;
    save.title = QStringLiteral("Save image");
    save.filter = QStringLiteral("Windows Bitmap files|*.bmp|JPEG files|*.jpg|Portable Network Graphic|*.png");
    save.defaultExt = QStringLiteral("bmp");
    save.initialDir = dir.path();
    save.fileName = QStringLiteral("scan");
    QList<int> hookIndices;
    // The hook gets the new 1-based filter index and the current name, and returns the name to
    // use. For example, index 2 and "scan" give "scan.jpg".
    save.onTypeChange = [&](int index, const QString& name) {
        hookIndices << index;
        const char* ext[] = {".bmp", ".jpg", ".png"};
        // completeBaseName drops the folder and the last extension, so the hook returns a bare
        // file name.
        return QFileInfo(name).completeBaseName() + QString::fromLatin1(ext[index - 1]);
    };
    whenShown<QFileDialog>([&](QFileDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        // One Down moves the type combo from the first filter to the second, which fires the hook
        // once with 2.
        QTest::keyClick(combo, Qt::Key_Down);
        acceptDialog(d);
    });
    answer = real.saveFile(save);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(hookIndices, QList<int>{2});
    EXPECT_EQ(answer.filterIndex, 2);
    EXPECT_EQ(QFileInfo(answer.fileName()).fileName(), QStringLiteral("scan.jpg"));

    // Where the filters are types, a name typed bare gets the chosen type's extension, in time for
    // the question about replacing a file of that name.
    whenShown<QFileDialog>([&](QFileDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        // Two Downs pick the third filter (PNG). The name is typed afterwards, so "bare" gets
        // ".png" from the chosen type, not the default "bmp".
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        typeFileName(d, QStringLiteral("bare"));
        acceptDialog(d);
    });
    // hookIndices keeps growing from here on but is not checked again.
    answer = real.saveFile(save);
    EXPECT_EQ(answer.filterIndex, 3);
    EXPECT_EQ(QFileInfo(answer.fileName()).fileName(), QStringLiteral("bare.png"));

    // Without a hook, the preset "scan" gets only the default extension.
    save.onTypeChange = nullptr;
    whenShown<QFileDialog>([&](QFileDialog* d) { acceptDialog(d); });
    answer = real.saveFile(save);
    EXPECT_EQ(QFileInfo(answer.fileName()).fileName(), QStringLiteral("scan.bmp"));

    // A rejected save is not accepted and carries no names.
    whenShown<QFileDialog>([&](QFileDialog* d) { d->reject(); });
    answer = real.saveFile(save);
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.fileNames.isEmpty());
}

// Every kind of question, and any other modal dialog, stands above a window that stays on top
// and gives way (a progress box): while the question is up the box stays on top no more, the
// question is never parented to it even when it was the active window, and afterwards the box
// stays on top again. A stay-on-top window that does not give way is left alone.
TEST(WidgetDialogs, QuestionsStandAboveWindowsThatGiveWay)
{
    // The box is a frameless stay-on-top tool window marked by giveWayToQuestions. "other" has the
    // same flags but is not marked, so it must keep its stay-on-top flag throughout.
    QWidget frame;
    frame.resize(400, 300);
    frame.show();
    const Qt::WindowFlags boxFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    auto* box = new QWidget(&frame, boxFlags);
    giveWayToQuestions(box);
    box->resize(200, 60);
    box->show();
    auto* other = new QWidget(&frame, boxFlags);
    other->show();
    ASSERT_NE(box->windowHandle(), nullptr);
    // The flag is read from the native window handle, where a change actually takes effect.
    auto onTop = [](QWidget* w) { return w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); };

    QTemporaryDir dir;
    WidgetDialogs real;
    FileDialogRequest request;
    // Every file question starts in the temporary folder, so no real folder is listed.
    request.initialDir = dir.path();
    struct Question {
        const char* name;
        std::function<void()> ask;
    };
    const Question questions[] = {
        {"messageDlg", [&] { real.messageDlg(QStringLiteral("Can\u00B4t locate image"), mtConfirmation, mbYesNoCancel, 0); }},
        {"showMessage", [&] { real.showMessage(QStringLiteral("Done")); }},
        {"inputQuery", [&] {
             QString value;
             real.inputQuery(QStringLiteral("JEX"), QStringLiteral("Enter DPI value:"), value);
         }},
        {"messageDlgWithCheckBox", [&] {
             bool checked = false;
             real.messageDlgWithCheckBox(QStringLiteral("JEX"), QStringLiteral("Update?"), QStringLiteral("Ask again"), checked);
         }},
        {"openFile", [&] { real.openFile(request); }},
        {"openFiles", [&] { real.openFiles(request); }},
        {"saveFile", [&] { real.saveFile(request); }},
        {"selectDirectory", [&] { real.selectDirectory(QStringLiteral("Folder"), dir.path()); }},
        {"a dialog of the program", [&] {
             // A plain QDialog run by the program must give way as well. The behaviour follows any
             // modal dialog, not only WidgetDialogs calls.
             QDialog own(&frame);
             own.exec();
         }},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.name);
        box->activateWindow(); // the worst case: the box had the focus when the question came
        // Processing events lets the activation take effect before the question is asked.
        QCoreApplication::processEvents();
        ASSERT_TRUE(onTop(box));
        bool shown = false;
        // whenShown<QDialog> matches every question here, since the message, input and file
        // dialogs are all QDialog subclasses.
        whenShown<QDialog>([&](QDialog* d) {
            shown = true;
            EXPECT_FALSE(onTop(box));
            EXPECT_TRUE(onTop(other));
            // The question must not be parented to the box, even when the box was the active
            // window.
            EXPECT_NE(d->parentWidget(), box);
            d->reject();
        });
        q.ask();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(onTop(box));
        // The box must still be shown once its flag has been restored, not just carry the flag
        // again.
        EXPECT_TRUE(box->isVisible());
    }
}

} // namespace
