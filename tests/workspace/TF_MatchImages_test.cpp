// The alignment wizard with the real panorama tools on overlapping crops of one synthetic core at
// known offsets and on crops that do not overlap, with stand-in scripts that record what they are
// given or fail, and with tools that are missing; the main window's command that opens it.
#include "workspace/TF_MatchImages.h"

#include "platform/Delphi.h"
#include "platform/FakeDialogs.h"
#include "project/Helpers.h"
#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "samples/SampleCore.h"
#include "shell/TF_Main.h"
#include "controls/TPageControlEx.h"
#include "support/ImageWindowTest.h"
#include "support/MainWindowTest.h"
#include "support/ProjectObjects.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MatchImagesTest : public testhelpers::ImageWindowTest {
protected:
    MatchImagesTest()
        : ImageWindowTest({900, 500})
    {
    }
    void SetUp() override
    {
        // The base fixture's SetUp runs first because crop and pos use its window w. Settings are
        // reset, and the tool paths then point at the default programs. Tests that use scripts
        // overwrite these paths.
        ImageWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        InitSettingVariables();
        SettingPath_PTOGen = QString::fromLatin1(DefaultPath_PTOGen);
        SettingPath_CPFind = QString::fromLatin1(DefaultPath_CPFind);
        // Every crop is cut from this one synthetic core, so crops at known offsets share pixels
        // that the tools can match.
        core = samples::makeCore({2600, 320, 2400, 150, 7, 6});
    }
    void TearDown() override
    {
        // The wizard goes first, since it holds the window through SMDI and the base TearDown
        // disposes of that window.
        wizard.reset();
        if (w)
            w->fImageLoadError = true;
        ImageWindowTest::TearDown();
        // The settings are reset again so that script paths set in this test do not leak into
        // later tests.
        InitSettingVariables();
    }

    // The part of the core at `at`, saved as a JPEG and loaded into the window.
    QString crop(const QString& name, QRect at)
    {
        // Saved at JPEG quality 95. LoadImage returns 0 on success. EXPECT is used rather than
        // ASSERT so the helper can still return the path.
        const QString file = dir.filePath(name);
        EXPECT_TRUE(core.copy(at).save(file, "JPG", 95)) << name.toStdString();
        EXPECT_EQ(w->LoadImage(file, true), 0) << name.toStdString();
        return file;
    }
    // i indexes StitchList, which keeps load order however the wizard reorders its list.
    QPoint pos(int i) const { return QPoint(w->StitchList[size_t(i)]->x, w->StitchList[size_t(i)]->y); }
    std::vector<QPoint> positions() const
    {
        std::vector<QPoint> p;
        for (size_t i = 0; i < w->StitchList.size(); ++i)
            p.push_back(pos(int(i)));
        return p;
    }
    void open()
    {
        // Assigning to the unique_ptr destroys any earlier wizard. SMDI is set before show, so the
        // image list checked right after opening can hold the window's images.
        wizard = std::make_unique<TF_MatchImages>();
        wizard->SMDI = w;
        wizard->show();
    }
    QString output() const { return wizard->M_DOS->toPlainText(); }
    // A stand-in program: a shell script with this body.
    QString script(const QString& name, const QString& body) const
    {
        // The file gets owner read, write and execute rights so it can be run directly through its
        // #!/bin/sh line.
        const QString file = dir.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }
    QStringList lines(const QString& file) const
    {
        // An absent log yields "<missing>", so a comparison fails with readable text.
        // SkipEmptyParts drops the empty piece after the last newline.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QImage core;
    std::unique_ptr<TF_MatchImages> wizard;
};

} // namespace

TEST_F(MatchImagesTest, OverlappingCropsAreMovedToTheirOffsetsWithinAPixel)
{
    // This test fails rather than skips when the real programs are absent.
    ASSERT_TRUE(QFileInfo(SettingPath_PTOGen).isExecutable() && QFileInfo(SettingPath_CPFind).isExecutable())
        << "the panorama tools (hugin-tools) are not installed";
    // Image k starts at these core pixels; they overlap by 300 pixels in x and differ in y.
    const QPoint at[] = {{0, 20}, {700, 26}, {1400, 16}};
    // Each crop is 1000 wide and starts 700 columns after the last, so neighbours share 300
    // columns. The true offsets from image 0 are (700, 6) and (1400, -4).
    for (int i = 0; i < 3; ++i)
        crop(QStringLiteral("part%1.jpg").arg(i), QRect(at[i], QSize(1000, 280)));
    // The window's initial placement must differ from the true offset, so a match at the end
    // proves that the wizard moved the images.
    ASSERT_NE(pos(1) - pos(0), at[1] - at[0]) << "the window placed them side by side";

    open();
    EXPECT_EQ(wizard->LB_Images->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wizard->LB_Images->item(i)->checkState(), Qt::Checked);
    // Next1 runs both programs. Next2 is enabled only once the output file exists.
    wizard->BB_Next1Click();
    EXPECT_TRUE(output().contains(QStringLiteral("Input PTO file created successfully.")));
    EXPECT_TRUE(output().contains(QStringLiteral("Output PTO file created successfully."))) << output().toStdString();
    ASSERT_TRUE(wizard->BB_Next2->isEnabled()) << output().toStdString();
    EXPECT_FALSE(wizard->P_Progress2->isVisible());

    // Next2 reads the control points, moves the images and turns to the third page. The match tree
    // pairs each image with the next one, and column 2 holds the number of points.
    wizard->BB_Next2Click();
    EXPECT_EQ(wizard->PCE->currentWidget(), wizard->TS3);
    ASSERT_EQ(wizard->VST_Match->topLevelItemCount(), 2);
    EXPECT_EQ(wizard->VST_Match->topLevelItem(0)->text(0), QStringLiteral("part0.jpg"));
    EXPECT_EQ(wizard->VST_Match->topLevelItem(0)->text(1), QStringLiteral("part1.jpg"));
    EXPECT_EQ(wizard->VST_Match->topLevelItem(1)->text(1), QStringLiteral("part2.jpg"));
    EXPECT_GT(wizard->VST_Match->topLevelItem(0)->text(2).toInt(), 3);
    EXPECT_TRUE(wizard->P_Warning->isHidden());
    // Positions are compared relative to image 0, and each axis may be off by at most one pixel.
    for (int i = 1; i < 3; ++i) {
        const QPoint found = pos(i) - pos(0);
        const QPoint known = at[i] - at[0];
        EXPECT_LE(std::abs(found.x() - known.x()), 1) << i << ": " << found.x() << " for " << known.x();
        EXPECT_LE(std::abs(found.y() - known.y()), 1) << i << ": " << found.y() << " for " << known.y();
    }
    // After alignment the smallest x and the smallest y are both 0.
    int minX = 1 << 30, minY = 1 << 30;
    for (const QPoint& p : positions()) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
    }
    EXPECT_EQ(QPoint(minX, minY), QPoint(0, 0));
    // The project is marked changed, and no message box appeared.
    EXPECT_TRUE(w->Project->Changed);
    EXPECT_EQ(dialogs->shownTexts(), QStringList());
}

TEST_F(MatchImagesTest, CropsThatDoNotOverlapSaySoAndNothingMoves)
{
    ASSERT_TRUE(QFileInfo(SettingPath_CPFind).isExecutable()) << "the panorama tools (hugin-tools) are not installed";
    // The two crops cover columns 0–900 and 1600–2500. They are 700 columns apart and share no
    // pixels.
    crop(QStringLiteral("left.jpg"), QRect(0, 0, 900, 300));
    crop(QStringLiteral("right.jpg"), QRect(1600, 0, 900, 300));
    const auto before = positions();
    open();
    wizard->BB_Next1Click();
    EXPECT_TRUE(output().contains(QStringLiteral("No control points were found between the images")))
        << output().toStdString();
    // Next2 stays disabled and no image moves.
    EXPECT_FALSE(wizard->BB_Next2->isEnabled());
    EXPECT_EQ(positions(), before);
}

TEST_F(MatchImagesTest, MissingOrFailingToolsNameThemselvesAndTheirSetting)
{
    crop(QStringLiteral("a.jpg"), QRect(0, 0, 400, 200));
    crop(QStringLiteral("b.jpg"), QRect(300, 0, 400, 200));
    // The script prints to stderr and exits with code 3, which the memo must report along with the
    // setting's field and path.
    const QString failing = script(QStringLiteral("failing"), QStringLiteral("echo 'cannot read the images' >&2\nexit 3"));
    const QString ptoGen = QString::fromLatin1(DefaultPath_PTOGen);
    const QString missing = dir.filePath(QStringLiteral("no/such/tool"));
    const struct {
        const char* what;
        QString ptoGen, cpFind;
        QStringList box;        // the message box, if any
        QStringList inOutput;   // lines the memo must hold
    } rows[] = {
        {"pto_gen missing", missing, failing,
         {QStringLiteral("Cannot locate pto_gen\r\nPlease check the file path in setup!")},
         {QStringLiteral("field \"PTO_Gen\""), QStringLiteral("Error creating input PTO file!")}},
        {"cpfind missing", ptoGen, missing,
         {QStringLiteral("Cannot locate cpfind\r\nPlease check the file path in setup!")},
         {QStringLiteral("Input PTO file created successfully."), QStringLiteral("field \"CPFind\""),
          QStringLiteral("Error creating output PTO file!")}},
        {"pto_gen fails", failing, ptoGen, {},
         {QStringLiteral("cannot read the images"), QStringLiteral("pto_gen ended with the error code 3."),
          QStringLiteral("field \"PTO_Gen\": ") + failing, QStringLiteral("Error creating input PTO file!")}},
        {"cpfind fails", ptoGen, failing, {},
         {QStringLiteral("cpfind ended with the error code 3."), QStringLiteral("field \"CPFind\": ") + failing,
          QStringLiteral("Error creating output PTO file!")}},
        {"cpfind is no program", ptoGen, dir.filePath(QStringLiteral("a.jpg")), {},
         {QStringLiteral("cpfind could not be run"), QStringLiteral("Error creating output PTO file!")}},
    };
    const auto before = positions();
    for (const auto& r : rows) {
        // Rows with a message box, and rows that run the installed pto_gen, need the programs to
        // be present.
        if (!r.box.isEmpty() || r.ptoGen == ptoGen) {
            ASSERT_TRUE(QFileInfo(ptoGen).isExecutable()) << "the panorama tools (hugin-tools) are not installed";
        }
        SettingPath_PTOGen = r.ptoGen;
        SettingPath_CPFind = r.cpFind;
        // The dialog count is taken first, so only the boxes raised by this row are compared.
        const qsizetype asked = dialogs->shownTexts().size();
        // Each row opens a fresh wizard with its own pair of paths.
        open();
        wizard->BB_Next1Click();
        EXPECT_EQ(dialogs->shownTexts().mid(asked), r.box) << r.what;
        for (const QString& line : r.inOutput)
            EXPECT_TRUE(output().contains(line)) << r.what << ": no \"" << line.toStdString() << "\" in\n"
                                                 << output().toStdString();
        // In every row, step 2 stays disabled, Close stays enabled and no image moves.
        EXPECT_FALSE(wizard->BB_Next2->isEnabled()) << r.what;
        EXPECT_TRUE(wizard->B_Close->isEnabled()) << r.what;
        EXPECT_EQ(positions(), before) << r.what;
    }
}

TEST_F(MatchImagesTest, TheToolsGetTheTickedImagesInListOrderAndTheirFilesInAPrivateFolder)
{
    // The three crops are the same because the control points come from the script, not from the
    // pixels.
    const QString a = crop(QStringLiteral("a.jpg"), QRect(0, 0, 300, 100));
    const QString b = crop(QStringLiteral("b b.jpg"), QRect(0, 0, 300, 100));
    const QString c = crop(QStringLiteral("c.jpg"), QRect(0, 0, 300, 100));
    const QString genLog = dir.filePath(QStringLiteral("gen.log"));
    const QString findLog = dir.filePath(QStringLiteral("find.log"));
    // pto_gen lists its images; cpfind copies the list and joins image 0 and 1 by one point.
    SettingPath_PTOGen = script(QStringLiteral("gen"), QStringLiteral(
        "printf '%s\\n' \"$@\" > '") + genLog + QStringLiteral("'\n"
        "out=$2; shift 2\n"
        "for f in \"$@\"; do printf 'i w10 h10 n\"%s\"\\n' \"$f\"; done > \"$out\""));
    // This script logs its arguments, takes the value after -o as the output, skips -- options and
    // uses the last other argument as input. It copies the input and appends one control point
    // between images 0 and 1.
    SettingPath_CPFind = script(QStringLiteral("find"), QStringLiteral(
        "printf '%s\\n' \"$@\" > '") + findLog + QStringLiteral("'\n"
        "while [ $# -gt 0 ]; do case $1 in -o) out=$2; shift;; --*) ;; *) in=$1;; esac; shift; done\n"
        "cat \"$in\" > \"$out\"; echo 'c n0 N1 x100 y7 X0 Y0 t0' >> \"$out\""));

    open();
    // c first, b left out: c and a go to the tools, in that order.
    wizard->LB_Images->setCurrentRow(2);
    wizard->BB_UpClick();
    wizard->BB_UpClick();
    wizard->BB_UpClick(); // at the top already: stays
    EXPECT_EQ(wizard->LB_Images->item(0)->text(), c);
    EXPECT_EQ(wizard->LB_Images->currentRow(), 0);
    // Row 2 is now b, and Down on the bottom row leaves the order unchanged.
    wizard->LB_Images->setCurrentRow(2);
    wizard->BB_DownClick(); // at the bottom already
    EXPECT_EQ(wizard->LB_Images->item(2)->text(), b);
    // With b unticked, only c and a, in that order, are passed on.
    wizard->LB_Images->item(2)->setCheckState(Qt::Unchecked);
    wizard->CB_LinearMatch->setChecked(true);
    wizard->BB_Next1Click();

    // The folder name must end in a separator, since in.pto and out.pto are appended to it
    // directly.
    const QString temp = wizard->TempFolder();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(temp.startsWith(GetTempFolder())) << "inside the program's own temporary folder";
    EXPECT_EQ(lines(genLog), (QStringList{QStringLiteral("-o"), temp + QStringLiteral("in.pto"), c, a}));
    // The linear-match option comes before -o and the output path, followed by the input file.
    EXPECT_EQ(lines(findLog), (QStringList{QStringLiteral("--linearmatch"), QStringLiteral("-o"),
                                           temp + QStringLiteral("out.pto"), temp + QStringLiteral("in.pto")}));
    ASSERT_TRUE(wizard->BB_Next2->isEnabled()) << output().toStdString();
    // StitchList keeps load order a, b, c, so c is pos(2) however the wizard's list is ordered.
    const QPoint cAt = pos(2);
    wizard->BB_Next2Click();
    // a (image 1 of the tools) follows c (image 0): its pixel 0 is c's pixel 100, seven rows down.
    EXPECT_EQ(pos(0) - pos(2), QPoint(100, 7));
    EXPECT_TRUE(wizard->P_Warning->isHidden());
    EXPECT_NE(cAt, pos(2)) << "the canvas was shifted to the origin";

    // Without linear matching cpfind is asked for every pair.
    wizard->BB_Next3Click();
    // Next3 returns to the first page, so the run can be repeated with other options.
    EXPECT_EQ(wizard->PCE->currentWidget(), wizard->TS1);
    wizard->CB_LinearMatch->setChecked(false);
    wizard->BB_Next1Click();
    // Without linear matching, the first argument is -o.
    EXPECT_EQ(lines(findLog).first(), QStringLiteral("-o"));
}

// A ticked image whose file is gone stays out of the tools' list: pto_gen refuses a list with a
// file it cannot open, and then no image at all could be aligned.
TEST_F(MatchImagesTest, TickedImagesWhoseFileIsGoneAreLeftOut)
{
    // Of the five crops, one is deleted, one is renamed and one is flagged embedded before its
    // file is deleted. All of them stay ticked.
    const QString a = crop(QStringLiteral("a.jpg"), QRect(0, 0, 300, 100));
    const QString deleted = crop(QStringLiteral("deleted.jpg"), QRect(0, 0, 300, 100));
    const QString moved = crop(QStringLiteral("moved.jpg"), QRect(0, 0, 300, 100));
    const QString embedded = crop(QStringLiteral("embedded.jpg"), QRect(0, 0, 300, 100));
    const QString e = crop(QStringLiteral("e.jpg"), QRect(0, 0, 300, 100));
    ASSERT_TRUE(QFile::remove(deleted));
    ASSERT_TRUE(QFile::rename(moved, dir.filePath(QStringLiteral("elsewhere.jpg"))));
    w->StitchList[3]->Embedded = true; // its picture is in the project, its original deleted
    ASSERT_TRUE(QFile::remove(embedded));

    const QString genLog = dir.filePath(QStringLiteral("gen.log"));
    // As the real pto_gen: a file it cannot open fails the whole run.
    SettingPath_PTOGen = script(QStringLiteral("gen"), QStringLiteral(
        "printf '%s\\n' \"$@\" > '") + genLog + QStringLiteral("'\n"
        "out=$2; shift 2\n"
        "for f in \"$@\"; do [ -f \"$f\" ] || { echo \"cannot open $f\" >&2; exit 1; }; done\n"
        "for f in \"$@\"; do printf 'i w10 h10 n\"%s\"\\n' \"$f\"; done > \"$out\""));
    SettingPath_CPFind = script(QStringLiteral("find"), QStringLiteral(
        "while [ $# -gt 0 ]; do case $1 in -o) out=$2; shift;; --*) ;; *) in=$1;; esac; shift; done\n"
        "cat \"$in\" > \"$out\"; echo 'c n0 N1 x100 y7 X0 Y0 t0' >> \"$out\""));

    open();
    ASSERT_EQ(wizard->LB_Images->count(), 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(wizard->LB_Images->item(i)->checkState(), Qt::Checked) << i;
    wizard->BB_Next1Click();
    const QString temp = wizard->TempFolder();
    // Only a and e, the ticked images whose files still exist, reach the program.
    EXPECT_EQ(lines(genLog), (QStringList{QStringLiteral("-o"), temp + QStringLiteral("in.pto"), a, e}));
    EXPECT_TRUE(output().contains(QStringLiteral("Output PTO file created successfully."))) << output().toStdString();
    ASSERT_TRUE(wizard->BB_Next2->isEnabled()) << output().toStdString();
    wizard->BB_Next2Click();
    // In StitchList, a is index 0 and e is index 4.
    EXPECT_EQ(pos(4) - pos(0), QPoint(100, 7)) << "e follows a";
}

// ---- the main window's command ----

namespace {

class AlignCommand : public testhelpers::MainWindowTest {};

} // namespace

TEST_F(AlignCommand, OpensTheWizardOnlyForSavedImagesWithoutMeasurements)
{
    createMain();
    fake->answerMessage(mrNo); // the file association question
    main->show();
    QCoreApplication::processEvents();
    QImage picture(200, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(picture.save(a) && picture.save(b));
    TF_SMDI* w = CreateImageWindow();
    ASSERT_EQ(w->LoadImage(a, true), 0);
    ASSERT_EQ(w->LoadImage(b, true), 0);
    QCoreApplication::processEvents();
    // AMUpdate refreshes which actions are enabled; two loaded images enable the match command.
    main->AMUpdate();
    ASSERT_TRUE(main->A_MatchImages->isEnabled());

    // Only messages raised after this point are compared.
    const qsizetype asked = fake->shownTexts().size();
    ASSERT_FALSE(w->PathList.empty());
    // An index point on the first path makes the first trigger refuse with the empty-project
    // message.
    testhelpers::addIndex(*w->PathList.front(), QPoint(5, 5));
    main->A_MatchImages->trigger();
    // With the points cleared and b's file removed, the second trigger refuses with the save
    // message instead.
    w->PathList.front()->ObjectList.clear();
    QFile::remove(b);
    main->A_MatchImages->trigger();
    EXPECT_EQ(fake->shownTexts().mid(asked),
              (QStringList{QStringLiteral("This operation can only be performed on empty projects that do not contain "
                                          "measurement or index points!"),
                           QStringLiteral("Images must be saved before matching!")}));
    // Neither refusal created a wizard.
    EXPECT_EQ(main->findChild<TF_MatchImages*>(), nullptr);

    ASSERT_TRUE(picture.save(b));
    main->A_MatchImages->trigger();
    // The wizard is a child of the main window, application modal, bound to this image window and
    // listing both images.
    auto* wizard = main->findChild<TF_MatchImages*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(wizard->SMDI, w);
    EXPECT_EQ(wizard->LB_Images->count(), 2);
    wizard->close();
    w->fImageLoadError = true;
}
