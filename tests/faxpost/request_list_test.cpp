// Line trimming of the pending-fax list's fields, and the list's stream.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <unistd.h>

#include "faxpost/request_list.h"
#include "shared/console.h"

namespace {

TEST(LineTrimming, CasesFromTheHostsLists)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"C:\\DOCS\\LETTER.TXT\r\n", "C:\\DOCS\\LETTER.TXT"},
        {"555-1234\n", "555-1234"},
        {"555-1234\tcall after six\r\n", "555-1234"},
        {"555-1234 \t comment", "555-1234"},    // blanks before the TAB go too
        {"\tonly a comment\r\n", ""},
        {"LETTER.TXT   \r\n", "LETTER.TXT"},
        {"   LETTER.TXT\r\n", "   LETTER.TXT"}, // leading blanks stay
        {"A B  C\r\n", "A B  C"},               // inner blanks stay
        {"LETTER.TXT\x80", "LETTER.TXT"},
        {"LETTER.TXT\xff\xe9\r\n", "LETTER.TXT"},
        {"CAF\xc9.TXT", "CAF\xc9.TXT"},         // only trailing high bytes go
        {"X\x01\x02\x1a", "X"},
        {"X\x7f", "X\x7f"},                     // DEL is above 0x20: it stays
        {"!", "!"},                             // 0x21 stays
        {" \r\n", ""},
        {"\r\n", ""},
        {"", ""},
        {"\x1a", ""},
    };
    for (const auto &c : cases) {
        char buf[kLineSize + 1] = {};
        std::memcpy(buf, c.in.data(), c.in.size());
        trim_line(buf);
        EXPECT_EQ(std::string(buf), c.out) << "input: " << c.in;
    }
}

TEST(LineTrimming, NulEndsTheText)
{
    char buf[kLineSize] = "AB\0CD  ";
    trim_line(buf);
    EXPECT_STREQ(buf, "AB");
    EXPECT_EQ(buf[3], 'C'); // bytes behind the NUL are not touched, only lost
}

} // namespace

// The stream buffer is the list's one piece of heap scratch; when it cannot
// be had, the run ends with the stream message and the list stays. The
// replacement below lets a test refuse it.
static bool g_refuse_nothrow_array_new = false;

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    if (g_refuse_nothrow_array_new)
        return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(ListStream, NoBufferMeansNoStreamAndTheListStays)
{
    char tmpl[] = "/tmp/faxpost-stream-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    {
        std::ofstream out("FAXPEND.LST", std::ios::binary);
        out << "42\r\nDOC.TXT\r\n555\r\n";
    }

    static RunState run;
    run_state_init(run);
    unsigned left_out = 99;
    int status = 0;
    testing::internal::CaptureStdout();
    g_refuse_nothrow_array_new = true;
    ListOutcome outcome = read_request_list(run, left_out, status);
    g_refuse_nothrow_array_new = false;
    con_flush();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(outcome, kListNoStream);
    EXPECT_EQ(status, 49);
    EXPECT_EQ(out, "\aERROR: Unable to convert FAXPEND.LST to a stream");
    EXPECT_EQ(run.request_count, 0);
    EXPECT_EQ(access("FAXPEND.LST", F_OK), 0);

    // With the buffer to be had, the same list is read and consumed.
    run_state_init(run);
    EXPECT_EQ(read_request_list(run, left_out, status), kListRead);
    EXPECT_EQ(run.user_number, 42);
    EXPECT_EQ(run.request_count, 1);
    EXPECT_STREQ(run.doc_paths[0], "DOC.TXT");
    EXPECT_STREQ(run.fax_numbers[0], "555");
    EXPECT_EQ(left_out, 0u);
    EXPECT_NE(access("FAXPEND.LST", F_OK), 0);

    ASSERT_EQ(chdir(old_cwd), 0);
    rmdir(tmpl);
}

} // namespace
