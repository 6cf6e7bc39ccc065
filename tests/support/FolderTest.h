// A test with a temporary folder of its own: files written into it, small pictures made in it, and
// the log asked for a line; FreshSettingsTest also starts and ends with the settings at their
// defaults and an empty log.
#pragma once

#include "project/ErrorLog.h"
#include "project/Settings.h"
#include "support/TestHelpers.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testhelpers {

class FolderTest : public testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        writeFileBytes(file(name), bytes);
        return file(name);
    }
    // A plain brown picture of w x h in the given format (by the name's extension when none).
    QString picture(const QString& name, int w = 60, int h = 40, const char* format = nullptr) const
    {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(120, 80, 40));
        EXPECT_TRUE(image.save(file(name), format)) << name.toStdString();
        return file(name);
    }
    static bool logged(const QString& text)
    {
        for (const auto& e : ErrorLog::Entries())
            if (e->AMessage == text)
                return true;
        return false;
    }

    QTemporaryDir dir;
};

class FreshSettingsTest : public FolderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitSettingVariables();
        ErrorLog::ClearLog();
    }
    void TearDown() override
    {
        InitSettingVariables();
        ErrorLog::ClearLog();
    }
};

} // namespace testhelpers
