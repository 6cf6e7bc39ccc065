// What every acquisition window test starts and ends with: the scripted dialogs, a temporary folder
// of its own, an empty log, and at the end no dialog used out of order.
#pragma once

#include "platform/FakeDialogs.h"
#include "shell/TF_ErrorLog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace acquisitiontest {

class AcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = dynamic_cast<FakeDialogs*>(&dialogs());
        ASSERT_NE(fake, nullptr);
        ASSERT_TRUE(root.isValid());
        TF_ErrorLog::ClearLog();
    }
    // First in each fixture's TearDown, while its windows still stand.
    void TearDown() override
    {
        if (fake) {
            EXPECT_TRUE(fake->errors().isEmpty()) << fake->errors().join(QLatin1Char('\n')).toStdString();
        }
    }

    FakeDialogs* fake = nullptr;
    QTemporaryDir root;
};

} // namespace acquisitiontest
