// Two writers of one project file: a save replaces what another program wrote since this document
// read or last wrote the file only when the user says Yes; No writes nothing and keeps the project
// marked changed. The same for a .jex4 save and a .jex export, bare documents throughout.
#include "project/FileStamp.h"

#include "platform/FakeDialogs.h"
#include "project/JEX3Project.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/ProjectXML.h"
#include "project/Settings.h"
#include "support/JEX3Records.h"
#include "support/ProjectObjects.h"
#include "support/TestHelpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testhelpers::fileBytes;
using testhelpers::writeFileBytes;

FakeDialogs& stampDialogs()
{
    return static_cast<FakeDialogs&>(dialogs());
}

// One project format: how this program reads and writes it, and how another program writes it.
struct WriterFormat {
    const char* name;
    const char* extension;
    std::function<bool(ProjectDocument&, const QString&)> read;
    std::function<int(ProjectDocument&, const QString&)> save;
    std::function<void(const QString&, int dpi)> writeByAnother; // the same project at another resolution
};

class TwoWriters : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitSettingVariables();
        image = dir.filePath(QStringLiteral("core.jpg"));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(QColor(120, 90, 60));
        ASSERT_TRUE(picture.save(image, "JPG"));
    }
    void TearDown() override { InitSettingVariables(); }

    QByteArray jexBytes(int dpi) const
    {
        using namespace testhelpers;
        return jex3ImageRecord(image.toLocal8Bit()) + jex3ResolutionRecord(dpi) + jex3PointRecord(0, 5, 5, 1);
    }

    QTemporaryDir dir;
    QString image;
};

TEST_F(TwoWriters, ASaveAsksBeforeItReplacesAnotherProgramsWork)
{
    ProjectIOHooks hooks;
    const WriterFormat formats[] = {
        {"project", ".jex4",
         [&hooks](ProjectDocument& doc, const QString& file) {
             const int read = LoadProjectXML(doc, file, hooks);
             return read == ProjectRead || read == ProjectReadDamaged;
         },
         [&hooks](ProjectDocument& doc, const QString& file) { return SaveProjectXML(doc, file, hooks); },
         [&hooks](const QString& file, int dpi) {
             ProjectDocument another;
             another.DPI = dpi;
             ASSERT_EQ(SaveProjectXML(another, file, hooks), 0);
         }},
        {"older project", ".jex",
         [&hooks](ProjectDocument& doc, const QString& file) {
             return ImportJEX3Document(doc, file, hooks, false) == JEX3Import::Imported;
         },
         [](ProjectDocument& doc, const QString& file) { return ExportJEX3Project(&doc, file); },
         [this](const QString& file, int dpi) { writeFileBytes(file, jexBytes(dpi)); }},
    };
    constexpr int Read = 1200;   // the resolution in the file as read
    constexpr int Ours = 2000;   // this program's edit
    constexpr int Theirs = 3000; // another program's, written with the same number of digits
    constexpr int NoQuestion = -1;
    struct Row {
        const char* what;
        std::function<void(const WriterFormat&, const QString& file, ProjectDocument& ours)> meanwhile;
        int answer; // to the question, or NoQuestion
        int onDisk; // the resolution the file holds after the save
    };
    const Row rows[] = {
        {"unchanged", [](const WriterFormat&, const QString&, ProjectDocument&) {}, NoQuestion, Ours},
        {"another program saved it, Yes",
         [](const WriterFormat& f, const QString& file, ProjectDocument&) { f.writeByAnother(file, Theirs); }, mrYes, Ours},
        {"another program saved it, No",
         [](const WriterFormat& f, const QString& file, ProjectDocument&) { f.writeByAnother(file, Theirs); }, mrNo, Theirs},
        {"another program saved it with the same size and time",
         [](const WriterFormat& f, const QString& file, ProjectDocument&) {
             const QDateTime time = QFileInfo(file).lastModified();
             f.writeByAnother(file, Theirs);
             QFile written(file);
             ASSERT_TRUE(written.open(QIODevice::ReadWrite));
             ASSERT_TRUE(written.setFileTime(time, QFileDevice::FileModificationTime));
         },
         mrNo, Theirs},
        {"deleted meanwhile", [](const WriterFormat&, const QString& file, ProjectDocument&) { ASSERT_TRUE(QFile::remove(file)); },
         NoQuestion, Ours},
        {"this program saved it in between",
         [](const WriterFormat& f, const QString& file, ProjectDocument& ours) {
             ours.DPI = 1500;
             ASSERT_EQ(f.save(ours, file), 0);
             ours.DPI = Ours;
             ours.setChanged(true);
         },
         NoQuestion, Ours},
    };
    int n = 0;
    for (const WriterFormat& format : formats) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(format.name) + ": " + row.what);
            const QString file = dir.filePath(QStringLiteral("core %1%2").arg(++n).arg(QLatin1String(format.extension)));
            format.writeByAnother(file, Read);
            ProjectDocument ours;
            ASSERT_TRUE(format.read(ours, file));
            ours.DPI = Ours;
            ours.setChanged(true);
            row.meanwhile(format, file, ours);
            const QByteArray before = fileBytes(file);
            const qsizetype shown = stampDialogs().shown().size();
            if (row.answer != NoQuestion)
                stampDialogs().answerMessage(row.answer);

            const int saved = format.save(ours, file);

            const QStringList asked = stampDialogs().shownTexts().mid(shown);
            if (row.answer == NoQuestion) {
                EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
            } else {
                ASSERT_EQ(asked.size(), 1);
                EXPECT_EQ(asked[0], QStringLiteral("The file ") + file
                                        + QStringLiteral(" was changed by another program since it was opened.\r\nOverwrite it?"));
                EXPECT_EQ(stampDialogs().shown().last().buttons, mbYesNo);
            }
            EXPECT_EQ(saved, row.onDisk == Ours ? 0 : -1);
            EXPECT_EQ(ours.isChanged(), row.onDisk != Ours) << "a project not saved stays marked changed";
            if (row.onDisk != Ours) {
                EXPECT_EQ(fileBytes(file), before) << "No writes nothing";
            }
            ProjectDocument check;
            ASSERT_TRUE(format.read(check, file));
            EXPECT_EQ(check.DPI, row.onDisk);
        }
    }
    EXPECT_TRUE(stampDialogs().errors().isEmpty()) << stampDialogs().errors().join(QLatin1Char('\n')).toStdString();
}

// Bytes this process has read so far (from files, pipes, anything), as the system counts them; -1
// where the system does not count them.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The stamp is taken from the bytes as they pass: a load reads the project file once, and a save
// reads the file on disk at most once, only where its size and time agree with the stamp and its
// bytes must decide. Counted in bytes the process read, against the file's size.
TEST_F(TwoWriters, AStampCostsNoReadOfTheFileOfItsOwn)
{
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "the system does not count the bytes a process reads";
    ProjectIOHooks hooks;
    // Large enough that whatever else is read (the .jex's small picture) counts for little.
    const auto largeProject = [&hooks](const QString& file, int variant) {
        ProjectDocument another;
        TPath* path = testhelpers::addPath(another, QStringLiteral("Path 1"), QStringLiteral("{1}"));
        testhelpers::addIndex(*path, QPoint(5, 5), QString(8'000'000 + variant, QLatin1Char('c')));
        ASSERT_EQ(SaveProjectXML(another, file, hooks), 0);
    };
    const auto largeJex = [this](const QString& file, int variant) {
        QByteArray bytes = jexBytes(1200);
        for (int i = 0; i < 30'000 + variant; ++i)
            bytes += testhelpers::jex3PointRecord(0, 5 + i, 5, i + 2);
        writeFileBytes(file, bytes);
    };
    const WriterFormat formats[] = {
        {"project", ".jex4",
         [&hooks](ProjectDocument& doc, const QString& file) { return LoadProjectXML(doc, file, hooks) == ProjectRead; },
         [&hooks](ProjectDocument& doc, const QString& file) { return SaveProjectXML(doc, file, hooks); },
         largeProject},
        {"older project", ".jex",
         [&hooks](ProjectDocument& doc, const QString& file) {
             return ImportJEX3Document(doc, file, hooks, false) == JEX3Import::Imported;
         },
         [](ProjectDocument& doc, const QString& file) { return ExportJEX3Project(&doc, file); }, largeJex},
    };
    struct Step {
        const char* what;
        std::function<void(const WriterFormat&, const QString& file)> meanwhile; // not counted
        bool readsTheFile; // once; else not at all
        bool load;         // else a save
    };
    const auto nothing = [](const WriterFormat&, const QString&) {};
    const Step steps[] = {
        {"load", nothing, true, true},
        {"save over the file as read", nothing, true, false},
        {"save over its own save", nothing, true, false},
        {"save after another program wrote it, answered Yes",
         [](const WriterFormat& f, const QString& file) {
             f.writeByAnother(file, 1); // another size: nothing to read
             stampDialogs().answerMessage(mrYes);
         },
         false, false},
        {"save after the file was deleted",
         [](const WriterFormat&, const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, false, false},
    };
    for (const WriterFormat& format : formats) {
        const QString file = dir.filePath(QStringLiteral("large") + QLatin1String(format.extension));
        format.writeByAnother(file, 0);
        ProjectDocument ours;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(format.name) + ": " + step.what);
            step.meanwhile(format, file);
            ours.DPI += 1;
            const qint64 before = bytesReadSoFar();
            if (step.load)
                ASSERT_TRUE(format.read(ours, file));
            else
                ASSERT_EQ(format.save(ours, file), 0);
            const qint64 read = bytesReadSoFar() - before;
            const qint64 fileSize = QFileInfo(file).size(); // as read, or as written: the same length
            if (step.readsTheFile) {
                EXPECT_GE(read, fileSize) << "the file is read";
                EXPECT_LT(read, fileSize * 3 / 2) << "once";
            } else {
                EXPECT_LT(read, fileSize / 2) << "the file is not read";
            }
        }
    }
    EXPECT_EQ(stampDialogs().unusedAnswers(), 0);
    EXPECT_TRUE(stampDialogs().errors().isEmpty()) << stampDialogs().errors().join(QLatin1Char('\n')).toStdString();
}

// The hash of the same bytes is the same in whatever pieces they come: the reader's, the writer's
// and the check's pieces differ.
TEST(FileStampHash, PiecesDoNotMatter)
{
    QByteArray bytes(3 * 64 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    FileStamp::Hash whole;
    whole.add(bytes.constData(), bytes.size());
    for (const qsizetype piece : {qsizetype(1), qsizetype(296), qsizetype(65535), qsizetype(65536), qsizetype(65537),
                                  qsizetype(100000)}) {
        FileStamp::Hash pieces;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            pieces.add(bytes.constData() + at, qMin(piece, bytes.size() - at));
        EXPECT_EQ(pieces.value(), whole.value()) << piece;
        EXPECT_EQ(pieces.bytes(), bytes.size()) << piece;
    }
    FileStamp::Hash other;
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] + 1);
    other.add(bytes.constData(), bytes.size());
    EXPECT_NE(other.value(), whole.value());
}

// After No the question comes again with the next save; after Yes the file is this program's own
// again, and the save after that asks nothing.
TEST_F(TwoWriters, TheQuestionComesUntilThisProgramHasWrittenTheFileAgain)
{
    ProjectIOHooks hooks;
    const QString file = dir.filePath(QStringLiteral("shared.jex4"));
    ProjectDocument first;
    ASSERT_EQ(SaveProjectXML(first, file, hooks), 0);
    ProjectDocument second;
    ASSERT_EQ(LoadProjectXML(second, file, hooks), ProjectRead);
    second.DPI = 600;
    ASSERT_EQ(SaveProjectXML(second, file, hooks), 0) << "the second reader saves first, unasked";

    first.DPI = 800;
    stampDialogs().answerMessage(mrNo);
    EXPECT_EQ(SaveProjectXML(first, file, hooks), -1);
    stampDialogs().answerMessage(mrYes);
    EXPECT_EQ(SaveProjectXML(first, file, hooks), 0);
    first.DPI = 900;
    EXPECT_EQ(SaveProjectXML(first, file, hooks), 0);
    EXPECT_EQ(stampDialogs().shown().size(), 2);
    EXPECT_TRUE(stampDialogs().errors().isEmpty()) << stampDialogs().errors().join(QLatin1Char('\n')).toStdString();
}

// A project saved unedited (the reload button and Save Project both save one) over another
// program's work, answered No, is not what its file holds any more: it is marked changed.
TEST_F(TwoWriters, NoMarksEvenAnUneditedProjectChanged)
{
    ProjectIOHooks hooks;
    const QString file = dir.filePath(QStringLiteral("unedited.jex4"));
    ProjectDocument another;
    ASSERT_EQ(SaveProjectXML(another, file, hooks), 0);
    ProjectDocument ours;
    ASSERT_EQ(LoadProjectXML(ours, file, hooks), ProjectRead);
    ASSERT_FALSE(ours.isChanged());
    another.DPI = 600;
    ASSERT_EQ(SaveProjectXML(another, file, hooks), 0);
    const QByteArray theirs = fileBytes(file);

    const qsizetype shown = stampDialogs().shown().size();
    stampDialogs().answerMessage(mrNo);
    EXPECT_EQ(SaveProjectXML(ours, file, hooks), -1);
    EXPECT_EQ(stampDialogs().shown().size(), shown + 1);
    EXPECT_EQ(fileBytes(file), theirs);
    EXPECT_TRUE(ours.isChanged());
    EXPECT_TRUE(stampDialogs().errors().isEmpty()) << stampDialogs().errors().join(QLatin1Char('\n')).toStdString();
}

} // namespace
