// The BGFAX entry of type 7 for fax program directories that the black-box
// runs cannot use (the root of the drive would need the packages in /).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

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

} // namespace
