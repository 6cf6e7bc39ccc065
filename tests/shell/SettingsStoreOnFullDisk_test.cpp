// The settings store on a disk that fills while it writes: the user is told once that the settings
// could not be saved, and the file keeps its last good content.
#include "platform/FakeDialogs.h"
#include "platform/Registry.h"
#include "project/ErrorLog.h"
#include "project/Settings.h"
#include "shell/SettingsStore.h"
#include "support/FolderTest.h"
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
    EXPECT_EQ(fileBytes(Registry::storeFileName()), old);

    disk.empty();
    SaveSettings();
    EXPECT_NE(fileBytes(Registry::storeFileName()), old);
    EXPECT_EQ(fake().shownTexts().size(), shownBefore + 1);
}

} // namespace
