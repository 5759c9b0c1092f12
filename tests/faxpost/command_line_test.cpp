// The command line's rules: option values, the argument scan, the
// trailing-backslash rule and the data directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "faxpost/command_line.h"
#include "faxpost/run_state.h"

namespace {

// One argument handed to option_value and the signed 16-bit value it must give back.
struct OptionCase {
    const char *arg;
    int16_t value;
};

TEST(OptionValue, ReadAfterTheFirstEqualsSign)
{
    // The value is read after the first '=' only: leading whitespace and a '+' are skipped, digits
    // are taken up to the first non-digit, and the result wraps to 16 bits. So 65537 gives 1,
    // 65536 gives 0 and 32768 gives -32768, while no digits or no '=' at all give 0.
    const OptionCase cases[] = {
        {"/T=3", 3},         {"/TYPE=7", 7},        {"/A=  +12", 12},
        {"/A=\t\n\v\f\r5", 5}, {"/T=-1", -1},        {"/T=65537", 1},
        {"/T=65536", 0},     {"/T=65535", -1},      {"/T=32768", -32768},
        {"/A=ABC", 0},       {"/A=", 0},            {"/A=12X4", 12},
        {"/T=3/A=5", 3},     {"X=9/T=2", 9},        {"/TYPE", 0},
        {"/T=- 4", 0},       {"/T=--4", 0},         {"/T=99999999999999999999", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(option_value(c.arg), c.value) << c.arg;
}

// Runs the scan over the arguments (copied, since option arguments are
// upper-cased in place) and gives the settings.
struct Scanned {
    std::string dir;
    int16_t type;
    int16_t attempts;
    bool ok;
};

// The arguments come by value, so the scan's in-place upper-casing changes only this copy; argv[0]
// is the program name, ahead of the arguments under test.
Scanned scan(std::vector<std::string> args)
{
    static RunState run;
    // Reset on each call so that no setting from an earlier case leaks into the next one.
    run_state_init(run);
    std::vector<char *> argv;
    std::string name = "FAXPOST";
    argv.push_back(&name[0]);
    for (auto &a : args)
        argv.push_back(&a[0]);
    bool ok = scan_arguments(run, static_cast<int>(argv.size()), argv.data());
    return {run.fax_dir, run.fax_type, run.attempt_limit, ok};
}

struct ScanCase {
    std::vector<std::string> args;
    const char *dir;
    int16_t type;
    int16_t attempts;
};

TEST(ArgumentScan, SettingsFromArguments)
{
    // The defaults are directory "\\", type 0 and 10 attempts; a directory gets a backslash added,
    // and the last one wins. As the cases show, an option counts wherever /T=, /TYPE=, /A= or
    // /ATTEMPTS= stands in the argument, and its value always comes from the first '=', so
    // "/T=3/A=5" sets both to 3. A later option overrides an earlier one.
    const ScanCase cases[] = {
        {{}, "\\", 0, 10},
        {{"C:\\FAX"}, "C:\\FAX\\", 0, 10},
        {{"C:\\FAX\\"}, "C:\\FAX\\", 0, 10},
        {{"c:\\fax"}, "c:\\fax\\", 0, 10},       // a directory keeps its case
        {{"C:\\FAX", "D:\\OTHER"}, "D:\\OTHER\\", 0, 10},
        {{"C:/FAX"}, "\\", 0, 10},               // holds '/': an unknown option
        {{"fax", "/t=3"}, "fax\\", 3, 10},
        {{"/Type=3"}, "\\", 3, 10},
        {{"/TYPE=3"}, "\\", 3, 10},
        {{"/A=5"}, "\\", 0, 5},
        {{"/attempts=5"}, "\\", 0, 5},
        {{"/TYPE"}, "\\", 0, 10},
        {{"/T=3/A=5"}, "\\", 3, 3},
        {{"X=9/T=2"}, "\\", 9, 10},
        {{"/T=-1"}, "\\", -1, 10},
        {{"/T=65537"}, "\\", 1, 10},
        {{"/A=abc"}, "\\", 0, 0},
        {{"/?"}, "\\", 0, 10},                   // only a first "/?" is special
        {{"/T=2", "/T=5", "/A=1", "/A=-3"}, "\\", 5, -3},
        {{"/X=4", "/ZZ"}, "\\", 0, 10},
        {{"/AT=4"}, "\\", 0, 10},                // neither keyword
        {{"/ATTEMPTS=4/TYPE=6"}, "\\", 4, 4},
        {{""}, "\\", 0, 10},                     // an empty directory argument
    };
    for (const auto &c : cases) {
        Scanned s = scan(c.args);
        std::string shown;
        for (const auto &a : c.args)
            shown += a + " ";
        // Every case here must scan without failure; only a directory that does not fit makes the
        // scan fail.
        EXPECT_TRUE(s.ok) << shown;
        EXPECT_EQ(s.dir, c.dir) << shown;
        EXPECT_EQ(s.type, c.type) << shown;
        EXPECT_EQ(s.attempts, c.attempts) << shown;
    }
}

// Only option arguments are upper-cased; the directory argument keeps its case in the caller's own
// buffer.
TEST(ArgumentScan, OptionsAreUpperCasedInPlace)
{
    std::string name = "FAXPOST", dir = "fax", opt = "/type=2";
    char *argv[] = {&name[0], &dir[0], &opt[0]};
    static RunState run;
    run_state_init(run);
    ASSERT_TRUE(scan_arguments(run, 3, argv));
    EXPECT_STREQ(argv[1], "fax");
    EXPECT_STREQ(argv[2], "/TYPE=2");
}

// A directory that would pass 255 characters once its backslash is added makes the scan fail
// rather than be shortened.
TEST(ArgumentScan, DirectoryThatDoesNotFitIsNeverCut)
{
    std::string fits(254, 'D');      // 254 characters and the backslash: 255
    std::string full(255, 'D');      // needs a 256th character
    std::string full_bs(254, 'D');
    full_bs += '\\';                 // 255 with its backslash: fits

    Scanned s = scan({fits});
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.dir, fits + "\\");

    s = scan({full_bs});
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.dir, full_bs);

    s = scan({full});
    EXPECT_FALSE(s.ok);

    // The last directory argument is the one that counts.
    s = scan({full, "FAX"});
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.dir, "FAX\\");
    s = scan({"FAX", full});
    EXPECT_FALSE(s.ok);
}

TEST(TrailingBackslash, AddedOnlyWhenMissing)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"", "\\"}, {"\\", "\\"}, {"C:", "C:\\"}, {"A\\B", "A\\B\\"}, {"A\\", "A\\"},
                 {"A/", "A/\\"}};
    for (const auto &c : cases) {
        // kPathSize leaves room for the added character in every case here.
        char buf[kPathSize] = {};
        std::strcpy(buf, c.in);
        add_trailing_backslash(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// set_data_dir appends "\\..\\DATA\\", nine characters, to the text it is given; a null pointer
// comes out as "(null)".
TEST(DataDirectory, FormedFromSbbsctrl)
{
    set_data_dir("C:\\SBBS\\CTRL");
    EXPECT_FALSE(g_data_dir_too_long);
    EXPECT_STREQ(g_data_dir, "C:\\SBBS\\CTRL\\..\\DATA\\");

    set_data_dir("C:\\SBBS\\CTRL\\"); // taken unchanged, backslash and all
    EXPECT_STREQ(g_data_dir, "C:\\SBBS\\CTRL\\\\..\\DATA\\");

    set_data_dir(nullptr);
    EXPECT_STREQ(g_data_dir, "(null)\\..\\DATA\\");

    std::string longest(246, 'X'); // 246 + 9 = 255 characters
    set_data_dir(longest.c_str());
    EXPECT_FALSE(g_data_dir_too_long);
    EXPECT_EQ(std::strlen(g_data_dir), 255u);

    std::string too_long(247, 'X');
    set_data_dir(too_long.c_str());
    // One character past the 255-character limit raises the flag and leaves the directory empty.
    EXPECT_TRUE(g_data_dir_too_long);
    EXPECT_STREQ(g_data_dir, ""); // never a cut path

    // Restores a short directory so that the flag is cleared for whatever runs next.
    set_data_dir("C:\\SBBS\\CTRL");
    EXPECT_FALSE(g_data_dir_too_long);
}

} // namespace
