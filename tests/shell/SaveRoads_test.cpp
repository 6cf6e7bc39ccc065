// Every road that saves a project over its own file while another program changed that file asks
// before anything is written, with No as the button Return presses: No leaves every file of the
// folder as it was (the images a save writes beside the project included) and the project marked
// changed; Yes writes.
#include "controls/TF_Progress.h"
#include "platform/FakeDialogs.h"
#include "project/JEX3Project.h"
#include "project/JEX4_Objects.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "samples/SampleCore.h"
#include "shell/TF_CloseManager.h"
#include "shell/TF_Main.h"
#include "support/MainWindowTest.h"
#include "support/ProjectObjects.h"
#include "support/TestHelpers.h"
#include "workspace/ProjectWindowIO.h"
#include "workspace/TF_SMDI.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The fixture creates the same two windows as the width test; the close-project dialog road uses
// F_CloseManager.
class SaveRoads : public testhelpers::ShownMainWindowTest {
protected:
    void addWindows() override
    {
        F_Progress = new TF_Progress(main.get());
        F_CloseManager = new TF_CloseManager(main.get());
    }

    // Every file under the temporary folder with its bytes.
    QMap<QString, QByteArray> files() const
    {
        // The keys are paths relative to the folder, so the maps before and after compare
        // directly. Hidden files and subfolders are included, so a file a save leaves behind shows
        // up as an added key.
        QMap<QString, QByteArray> all;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            all.insert(QDir(dir.path()).relativeFilePath(file), testhelpers::fileBytes(file));
        }
        return all;
    }

    // Lets the window go without any question at the end of a case.
    static void discard(TF_SMDI* w)
    {
        // Setting fImageLoadError before close is what lets the window go without the save
        // question; the two event calls then let its deferred deletion run.
        w->fImageLoadError = true;
        w->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SaveRoads, AnotherProgramsWorkIsAskedAboutBeforeAnythingIsWritten)
{
    samples::CoreRecipe recipe;
    recipe.width = 200;
    recipe.height = 40;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("images"))));
    const QString image = path(QStringLiteral("images/core.jpg")); // the older format holds it
    ASSERT_TRUE(samples::makeCore(recipe).save(image, "JPG"));

    struct Road {
        const char* name;
        const char* extension; // of the project file
        bool imageChanged;     // the project's picture differs from its file
        // Answers are queued before the trigger because the dialogs open during it. unusedAnswers
        // at the end confirms that each queued answer was taken.
        std::function<void(TF_SMDI* w, int answer)> save; // scripts the dialogs around the question
    };
    // The lambdas capture file by reference, so each row sets it before calling save.
    QString file; // the project file of the current row
    const Road roads[] = {
        {"File > Save Project", ".jex4", false,
         [&](TF_SMDI*, int answer) {
             // Filter 1 is the XML format and filter 2 the older one, as the naming test's table
             // shows.
             fake->answerFile(file, 1);
             fake->answerMessage(answer);
             main->A_SaveProject->trigger();
         }},
        {"File > Save Project in the older format", ".jex", false,
         [&](TF_SMDI*, int answer) {
             fake->answerFile(file, 2);
             fake->answerMessage(answer);
             main->A_SaveProject->trigger();
         }},
        {"File > Save Project and images to", ".jex4", false,
         [&](TF_SMDI*, int answer) {
             fake->answerFile(file, 1);
             // One Yes goes to the question about replacing the file and the images beside it;
             // answer goes to the question about the other program's change.
             fake->answerMessage(mrYes); // replace the file and the images beside it
             fake->answerMessage(answer);
             main->A_SaveProjectTo->trigger();
         }},
        {"File > Save Project of a changed picture, into one folder", ".jex4", true,
         [&](TF_SMDI*, int answer) {
             fake->answerMessage(mrYes); // save images and project into one folder
             fake->answerFile(file, 1);
             fake->answerMessage(mrYes); // replace the file and the images beside it
             fake->answerMessage(answer);
             main->A_SaveProject->trigger();
         }},
        {"closing: Save project as... of the close-project dialog", ".jex4", false,
         [&](TF_SMDI* w, int answer) {
             // MDI is set so that the dialog's save acts on w.
             F_CloseManager->MDI = w;
             fake->answerFile(file, 1);
             fake->answerMessage(answer);
             F_CloseManager->BB_SaveProject->click();
         }},
        {"the reload button", ".jex4", false,
         [&](TF_SMDI* w, int answer) {
             // The reload road asks for no file name and goes straight to writing over Filename,
             // so only the answer to the question is queued.
             fake->answerMessage(answer);
             w->SB_UpdateRAXOClick();
         }},
        {"the reload button of an older project file", ".jex", false,
         [&](TF_SMDI* w, int answer) {
             fake->answerMessage(answer);
             w->SB_UpdateRAXOClick();
         }},
    };
    // These bytes are written over the project after it is saved, so on disk the file no longer
    // holds what the window wrote.
    const QByteArray theirs("another program's project");
    int n = 0;
    for (const Road& road : roads) {
        // Each road runs once with No and once with Yes, each time in a folder of its own.
        for (const int answer : {mrNo, mrYes}) {
            SCOPED_TRACE(std::string(road.name) + (answer == mrYes ? ", Yes" : ", No"));
            const QString folder = path(QStringLiteral("project %1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            file = folder + QStringLiteral("/Oak") + QLatin1String(road.extension);

            main->A_NewProject->trigger();
            QCoreApplication::processEvents();
            TF_SMDI* w = main->ActiveMDIChild();
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->LoadImage(image, true), 0);
            testhelpers::addIndex(*w->PathList.front(), QPoint(30, 20));
            if (QLatin1String(road.extension) == QLatin1String(".jex"))
                ASSERT_EQ(ExportJEX3Project(w, file), 0);
            else
                ASSERT_EQ(SaveProjectXML(w, file, false), 0);
            // Filename points at the file just written and the project is marked changed, so each
            // road saves over its own file.
            w->Project->Filename = file;
            w->document().setChanged(true);
            w->StitchList.front()->ImageChanged = road.imageChanged;
            ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(file, theirs));
            const QMap<QString, QByteArray> before = files();
            // Only the dialogs shown after this count come from this save.
            const qsizetype shown = fake->shown().size();

            road.save(w, answer);

            // The text must match exactly, the \r\n break included.
            const QString question = QStringLiteral("The file ") + file
                + QStringLiteral(" was changed by another program since it was opened.\r\nOverwrite it?");
            QStringList asked;
            for (qsizetype i = shown; i < fake->shown().size(); ++i)
                if (fake->shown()[i].text.contains(QStringLiteral("changed by another program"))) {
                    asked << fake->shown()[i].text;
                    EXPECT_EQ(fake->shown()[i].defaultButton, mbNo) << "Return must not overwrite their work";
                }
            // The question is asked exactly once, whatever the answer and the road.
            EXPECT_EQ(asked, QStringList{question});
            EXPECT_EQ(fake->unusedAnswers(), 0);
            // With No, every file of the folder keeps its name and bytes, images included, and the
            // project stays marked changed. With Yes the project file is rewritten and the mark
            // cleared.
            if (answer == mrNo) {
                const QMap<QString, QByteArray> after = files();
                EXPECT_EQ(after.keys(), before.keys()) << "no file is added or removed";
                for (auto it = before.begin(); it != before.end(); ++it)
                    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " is as it was";
                EXPECT_TRUE(w->Project->Changed) << "a project not saved stays marked changed";
            } else {
                EXPECT_NE(testhelpers::fileBytes(file), theirs) << "Yes writes the project";
                EXPECT_FALSE(w->Project->Changed);
            }
            discard(w);
        }
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

// Every road that asks for a project's name writes the format the typed extension says: ".jex4"
// XML, ".jex" the older records, a bare name the chosen filter's format and extension. The file opens
// again as what it is, with its picture and point.
TEST_F(SaveRoads, EveryRoadWritesTheFormatTheTypedNameSays)
{
    // The setup matches the first test: a 200 by 40 JPG in an images folder.
    samples::CoreRecipe recipe;
    recipe.width = 200;
    recipe.height = 40;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("images"))));
    const QString image = path(QStringLiteral("images/core.jpg"));
    ASSERT_TRUE(samples::makeCore(recipe).save(image, "JPG"));

    struct Road {
        const char* name;
        // Roads without the older format's filter skip the table rows that use filter 2.
        bool filters; // offers the older format's filter too
        std::function<void(TF_SMDI* w, const QString& typed, int filter)> save;
    };
    const Road roads[] = {
        {"File > Save Project", true,
         [&](TF_SMDI*, const QString& typed, int filter) {
             fake->answerFile(typed, filter);
             main->A_SaveProject->trigger();
         }},
        {"closing: Save project as... of the close-project dialog", true,
         [&](TF_SMDI* w, const QString& typed, int filter) {
             F_CloseManager->MDI = w;
             fake->answerFile(typed, filter);
             F_CloseManager->BB_SaveProject->click();
         }},
        {"the reload button of a project never saved", true,
         [&](TF_SMDI* w, const QString& typed, int filter) {
             fake->answerFile(typed, filter);
             w->SB_UpdateRAXOClick();
         }},
        {"File > Save Project and images to", false,
         [&](TF_SMDI*, const QString& typed, int filter) {
             fake->answerFile(typed, filter);
             main->A_SaveProjectTo->trigger();
         }},
    };
    // Each row gives a typed name and filter and the file they must produce. Example: a bare "Oak"
    // with filter 2 becomes "Oak.jex" in the older records, while "Oak.jex" with filter 1 keeps
    // its typed extension.
    struct Name {
        const char* typed;
        int filter;
        const char* written;
        bool xml;
    } names[] = {
        {"Oak.jex4", 1, "Oak.jex4", true}, {"Oak.jex", 1, "Oak.jex", false}, {"Oak", 1, "Oak.jex4", true},
        {"Oak.jex4", 2, "Oak.jex4", true}, {"Oak", 2, "Oak.jex", false},
    };
    int n = 0;
    for (const Road& road : roads) {
        for (const Name& name : names) {
            if (name.filter == 2 && !road.filters)
                continue;
            SCOPED_TRACE(std::string(road.name) + ": " + name.typed + ", filter " + std::to_string(name.filter));
            const QString folder = path(QStringLiteral("project %1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            main->A_NewProject->trigger();
            QCoreApplication::processEvents();
            TF_SMDI* w = main->ActiveMDIChild();
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->LoadImage(image, true), 0);
            testhelpers::addIndex(*w->PathList.front(), QPoint(30, 20));

            // The full path is typed, so the file must land in this row's folder under the typed
            // or completed name.
            road.save(w, folder + QLatin1Char('/') + QLatin1String(name.typed), name.filter);
            QCoreApplication::processEvents();
            EXPECT_EQ(fake->unusedAnswers(), 0);
            const QString file = folder + QLatin1Char('/') + QLatin1String(name.written);
            const QByteArray bytes = testhelpers::fileBytes(file);
            ASSERT_FALSE(bytes.isEmpty()) << file.toStdString() << " is written";
            // An XML file starts with "<?xml"; a file in the older records must not.
            EXPECT_EQ(bytes.startsWith("<?xml"), name.xml);
            EXPECT_EQ(w->Project->Filename, file);
            EXPECT_FALSE(w->Project->Changed);
            // The picture's file name is kept before the window goes, so that the reopened project
            // can be compared with it.
            const QString picture = w->StitchList.front()->filename;
            discard(w);

            // XML files go through the project loader and older files through the import, so each
            // opens only if it was written in the format its row expects.
            TF_SMDI* again = name.xml ? main->ProcessLoadProject(file) : main->ImportOlderProject(file);
            ASSERT_NE(again, nullptr);
            ASSERT_EQ(again->StitchList.size(), 1u);
            EXPECT_EQ(again->StitchList.front()->filename, picture);
            ASSERT_EQ(again->PathList.size(), 1u);
            EXPECT_EQ(again->PathList.front()->ObjectList.size(), 1u);
            discard(again);
        }
    }
    EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join('\n').toStdString();
}

} // namespace
