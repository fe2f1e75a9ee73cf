#include "app/entry.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/log.h"
#include "platform/os/os.h"
#include "platform/ui/ui.h"
#include "shell/status_line.h"
#include "tests/common/sandbox.h"

namespace {

// The second copy leaves the first one's log and settings alone, and says why it stops: on its standard error
// and in a message the user sees (kept headless).
TEST(Entry, SecondInstanceSaysSoAndEndsWithoutLog) {
    Sandbox sandbox(Sandbox::Options{.openLog = false, .resetSettings = false});
    sandbox.setEnv("VEXA_UI", "headless");
    ui::takeHeadlessNotices();
    {
        os::InstanceLock first(singleInstanceName);  // the first instance
        ASSERT_TRUE(first.held());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(wWinMain(), -1);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Vexa is already running"), std::string::npos) << err;
    }
    const std::vector<std::string> notices = ui::takeHeadlessNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Vexa is already running"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(sandbox.logPath()));
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.appData()));
}

TEST(Entry, LogThatCannotBeOpenedIsReportedAndTheProgramGoesOn) {
    const auto root = std::filesystem::temp_directory_path() / ("vexa_entry_log_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Log.txt");  // a folder where the log file should be
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    gf_clearHeldError();
    gf_clearStatus();
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(lf_openProgramLog());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gf_logIsOpen());
    EXPECT_NE(err.find("No log file: "), std::string::npos) << err;
    EXPECT_NE(gf_statusSnapshot().statusText.find("No log file: "), std::string::npos);
    gf_clearStatus();
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(root);
}

}  // namespace
