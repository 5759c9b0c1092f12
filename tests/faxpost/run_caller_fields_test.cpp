// faxpost as a black box: a caller's fields never add words or options to a
// package program's command line. Requests that would are handed to no
// program and end as a request whose program could not start; the others
// go on as usual.
#include "run_harness.h"

namespace {

struct Fields {
    const char *doc;
    const char *number;
    const char *refusal;   // the reason shown on the screen; null: sent
};

// One list, every case in turn. Leading blanks stay allowed: the word split
// drops them.
const Fields kFields[] = {
    {"DOC.TXT", "5551234", nullptr},
    {"DOC.TXT", "5559999 /X", "its fax number holds a blank or a tab"},
    {"DOC.TXT", "/ERASE:ALL", "its fax number begins with '/' or '-'"},
    {"DOC.TXT", "-it", "its fax number begins with '/' or '-'"},
    {"DOC.TXT", "  -5551234", "its fax number begins with '/' or '-'"},
    {"MY DOC.TXT", "5551234", "its document path holds a blank or a tab"},
    {"DOC.TXT", "555-1234", nullptr},
    {"  LEAD.TXT", "  5550000", nullptr},
    {"NONUMBER.TXT", "", nullptr},
};

struct TypeCase {
    int type;
    std::vector<std::string> programs;   // what one sent request starts
};

const TypeCase kTypes[] = {
    {0, {"zfax"}},
    {1, {"zfax"}},
    {2, {"bitfax"}},
    {3, {"convert", "qld001"}},
    {4, {"convert", "ccomsend"}},
    {5, {"convert", "sendafax"}},
    {6, {"sendfax"}},
    {7, {"makefax", "bgfax", "bgfax"}},
};

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
        ++n;
    return n;
}

using CallerFields = Site;

TEST_F(CallerFields, RefusedRequestsStartNothingAndTheOthersGoOn)
{
    std::string list = "42\r\n";
    std::string screen_after_banner;
    int sent = 0, refused = 0;
    for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; ++i) {
        list += std::string(kFields[i].doc) + "\r\n" + kFields[i].number + "\r\n";
        if (kFields[i].refusal != nullptr) {
            screen_after_banner += "\aERROR: Request " + std::to_string(i + 1) +
                                   " not sent: " + kFields[i].refusal + "\r\n";
            ++refused;
        } else {
            ++sent;
        }
    }

    for (const TypeCase &t : kTypes) {
        SCOPED_TRACE("type " + std::to_string(t.type));
        fs::remove_all(fax_);
        fs::create_directories(fax_);
        fs::remove(log_);
        fs::remove(msg_file("0042.MSG"));
        for (const auto &p : t.programs)
            install_standin(p);
        write_bytes(node_ / "FAXPEND.LST", list);

        RunResult r = run({"FAX", "/T=" + std::to_string(t.type)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(kBanner) + screen_after_banner);

        // Only the requests that pass reach a program, each with its own
        // full sequence; no word of a refused field is ever seen.
        const auto starts = launches();
        EXPECT_EQ(starts.size(), static_cast<size_t>(sent) * t.programs.size());
        for (const auto &argv : starts)
            for (const auto &word : argv) {
                EXPECT_NE(word, "/X");
                EXPECT_NE(word, "/ERASE:ALL");
                EXPECT_NE(word, "-it");
                EXPECT_NE(word, "-5551234");
                EXPECT_NE(word, "MY");
            }

        const std::string notices = read_bytes(msg_file("0042.MSG"));
        if (t.type <= 1) {
            // One notice per request: SENT for the others, FAILED for each
            // refused one, in list order.
            EXPECT_EQ(count_of(notices, "Your FAX was SENT on"), static_cast<size_t>(sent));
            EXPECT_EQ(count_of(notices, "Your FAX attempt FAILED!  Please try again.\r\n"),
                      static_cast<size_t>(refused));
            EXPECT_EQ(count_of(notices, "attempted"), 0u);
        } else {
            // The attempted notice for every request, and nothing more.
            EXPECT_EQ(count_of(notices, "Your FAX was attempted on"),
                      static_cast<size_t>(sent + refused));
            EXPECT_EQ(count_of(notices, "\r\n"), static_cast<size_t>(sent + refused));
        }
    }
}

TEST_F(CallerFields, ZfaxNoticesFollowTheListOrder)
{
    install_standin("zfax");
    write_bytes(node_ / "FAXPEND.LST",
                "7\r\nA.TXT\r\n/X\r\nB.TXT\r\n5551234\r\nC D.TXT\r\n5551234\r\n");
    RunResult r = run({"FAX", "/T=1"});
    EXPECT_EQ(r.out, std::string(kBanner) +
                         "\aERROR: Request 1 not sent: its fax number begins with '/' or '-'\r\n"
                         "\aERROR: Request 3 not sent: its document path holds a blank or a tab\r\n");
    const std::string notices = read_bytes(msg_file("0007.MSG"));
    const size_t first_failed = notices.find("FAILED!");
    const size_t sent = notices.find("SENT on");
    const size_t last_failed = notices.rfind("FAILED!");
    ASSERT_NE(sent, std::string::npos);
    EXPECT_LT(first_failed, sent);
    EXPECT_LT(sent, last_failed);
    ASSERT_EQ(launches().size(), 1u);
    EXPECT_EQ(launches()[0], (std::vector<std::string>{"sf", "B.TXT", "5551234"}));
}

// Types without a package start nothing anyway: no refusal is shown there,
// and type 8 writes its attempted notice as ever.
TEST_F(CallerFields, TypesWithoutAPackageShowNoRefusal)
{
    for (const char *type : {"/T=8", "/T=-1"}) {
        SCOPED_TRACE(type);
        write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n/X\r\n");
        RunResult r = run({"FAX", type});
        EXPECT_EQ(r.out, kBanner);
    }
}

} // namespace
