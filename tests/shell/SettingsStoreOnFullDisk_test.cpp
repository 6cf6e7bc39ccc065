// The settings store where it cannot be written: on a disk that fills while it writes, a read-only
// file, a read-only folder. The user is told once that the settings could not be saved, what could
// not be written and why, and the file keeps its last good content.
#include "platform/FakeDialogs.h"
#include "platform/Registry.h"
#include "project/ErrorLog.h"
#include "project/Settings.h"
#include "shell/SettingsStore.h"
#include "support/FolderTest.h"
#include "support/PermissionsBind.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testhelpers::fileBytes;
using testhelpers::SmallDisk;

class SettingsStoreOnFullDisk : public testhelpers::FreshSettingsTest {
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        setDialogs(std::make_unique<FakeDialogs>());
    }
    FakeDialogs& fake() { return static_cast<FakeDialogs&>(dialogs()); }
};

TEST_F(SettingsStoreOnFullDisk, ASettingsSaveThatFailsSaysSoOnceAndKeepsTheStore)
{
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path("config")));
    struct Restore {
        QByteArray config;
        ~Restore()
        {
            qputenv("XDG_CONFIG_HOME", config);
            ForgetSettingsStoreState();
        }
    } restore{savedConfig};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath()));
    ForgetSettingsStoreState();
    LoadSettings();
    SaveSettings();
    const QByteArray old = fileBytes(Registry::storeFileName());
    ASSERT_FALSE(old.isEmpty());

    ASSERT_TRUE(disk.fillLeaving(0));
    SettingProxyServer = QString(64 * 1024, QLatin1Char('p')); // more than the disk has left
    const qsizetype shownBefore = fake().shownTexts().size();
    SaveSettings();
    SaveSettings(); // at every later save the user is not told again
    ASSERT_EQ(fake().shownTexts().size(), shownBefore + 1) << "the failure is told once";
    EXPECT_TRUE(fake().shownTexts().last().contains(QStringLiteral("could not be saved")))
        << fake().shownTexts().last().toStdString();
    EXPECT_TRUE(fake().shownTexts().last().contains(QStringLiteral("The disk is full")))
        << fake().shownTexts().last().toStdString();
    EXPECT_EQ(fileBytes(Registry::storeFileName()), old);

    disk.empty();
    SaveSettings();
    EXPECT_NE(fileBytes(Registry::storeFileName()), old);
    EXPECT_EQ(fake().shownTexts().size(), shownBefore + 1);
}

// A file or folder the user made read-only keeps the settings it holds; the message names it and
// says that it is read-only, not that the disk might be full.
TEST_F(SettingsStoreOnFullDisk, AReadOnlyStoreIsNamedAsSuch)
{
    struct Row {
        const char* what;
        bool folderReadOnly;
        QString (*expected)(const QString& file);
    };
    const Row rows[] = {
        {"the file read-only", false,
         [](const QString& file) {
             return QStringLiteral("The settings could not be saved. The settings file %1 is read-only: it can be read, "
                                   "but not written. The settings file keeps the settings it held.")
                 .arg(QDir::toNativeSeparators(file));
         }},
        {"its folder read-only", true,
         [](const QString& file) {
             return QStringLiteral("The settings could not be saved. The folder %1 is not writable: a file is saved as a "
                                   "new file in its folder, which then takes the old one's place. The settings file "
                                   "keeps the settings it held.")
                 .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ForgetSettingsStoreState();
        QFile::remove(Registry::storeFileName());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath()));
        LoadSettings();
        SaveSettings();
        const QString file = Registry::storeFileName();
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray old = fileBytes(file);
        ASSERT_FALSE(old.isEmpty());
        SettingProxyServer = QStringLiteral("changed");
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions full = readOnly | QFileDevice::WriteOwner;
        ASSERT_TRUE(QFile::setPermissions(r.folderReadOnly ? folder : file, r.folderReadOnly ? readOnly : QFileDevice::ReadOwner));
        const qsizetype shownBefore = fake().shownTexts().size();
        {
            testhelpers::PermissionsBind bind; // as root too
            ASSERT_TRUE(bind.active());
            SaveSettings();
        }
        QFile::setPermissions(folder, full);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_EQ(fake().shownTexts().size(), shownBefore + 1);
        EXPECT_EQ(fake().shownTexts().last(), r.expected(file));
        EXPECT_EQ(fileBytes(file), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()})
            << "nothing left behind";
    }
}

} // namespace
