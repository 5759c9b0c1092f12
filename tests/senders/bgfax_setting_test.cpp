// The BGFAX entry of type 7 for fax program directories that the black-box
// runs cannot use (the root of the drive would need the packages in /).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dos/environment.h"
#include "faxpost/senders.h"

namespace {

TEST(BgfaxSetting, IsTheDirectoryWithoutItsTrailingBackslash)
{
    const struct {
        const char *dir;
        const char *setting;
    } cases[] = {
        {"C:\\BGFAX\\", "BGFAX=C:\\BGFAX"},
        {"C:\\", "BGFAX=C:"},
        {"\\", "BGFAX="},        // no directory given: the root of the drive
        {"BGFAX\\", "BGFAX=BGFAX"},
        {"", "BGFAX="},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(bgfax_setting(c.dir), c.setting) << c.dir;
}

TEST(BgfaxSetting, TheLongestDirectoryFitsWhole)
{
    const std::string dir = std::string(254, 'B') + "\\";
    const std::string setting = bgfax_setting(dir.c_str());
    EXPECT_EQ(setting, "BGFAX=" + std::string(254, 'B'));
}

TEST(BgfaxSetting, TheEntryStaysEmptyAfterARequest)
{
    // No package there: every launch fails, and the entry is still left as
    // "BGFAX=" for the rest of the run.
    static RunState run;
    run_state_init(run);
    run.fax_type = 7;
    run.request_count = 1;
    std::strcpy(run.fax_dir, "C:\\NO\\SUCH\\PACKAGE\\");
    std::strcpy(run.doc_paths[0], "LETTER.TXT");
    std::strcpy(run.fax_numbers[0], "555-1234");
    static char before[] = "BGFAX=left by the starter";
    dos::put_env(before);
    send_bgfax(run);
    const char *value = dos::get_env("BGFAX");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");
}

} // namespace
