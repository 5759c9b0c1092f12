// Fuzz target: the pending-fax list reader. Each input is written as
// FAXPEND.LST in a scratch folder and read by the real reader, which then
// deletes it. Checked against a model of the line rules written here from
// scratch: at most 99 requests (the rest counted as left out, up to the
// bound), every field
// NUL-terminated inside its 81 bytes, no TAB and no trailing byte up to 0x20
// or from 0x80 in a field, and each field the trimmed text of its line.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "faxpost/request_list.h"
#include "faxpost/run_state.h"
#include "fuzz_check.h"

namespace {

// One line as the reader takes it: up to and including a line feed, at most
// 79 bytes. eof says that the read looked for a byte and found none.
struct Line {
    std::string bytes;
    bool eof;
};

Line next_line(const uint8_t *data, size_t size, size_t &pos)
{
    Line line{"", false};
    while (line.bytes.size() < 79) {
        if (pos == size) {
            line.eof = true;
            break;
        }
        char c = static_cast<char>(data[pos++]);
        line.bytes += c;
        if (c == '\n')
            break;
    }
    return line;
}

// The text of a field: up to its first NUL, cut at the first TAB, trailing
// bytes 0x00-0x20 and 0x80-0xFF dropped.
std::string trimmed(const std::string &bytes)
{
    std::string t = bytes.substr(0, bytes.find('\0'));
    t = t.substr(0, t.find('\t'));
    while (!t.empty()) {
        unsigned char last = static_cast<unsigned char>(t.back());
        if (last > 0x20 && last < 0x80)
            break;
        t.pop_back();
    }
    return t;
}

// The user number read in wide arithmetic, then wrapped to 16 bits.
int16_t wide_number(const std::string &bytes)
{
    std::string t = bytes.substr(0, bytes.find('\0'));
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    // Only the value modulo 2^16 matters, and 2^16 divides 2^64: an unsigned
    // 64-bit sum of any length of digits keeps it exactly.
    uint64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        v = v * 10 + static_cast<uint64_t>(t[i++] - '0');
    if (negative)
        v = 0 - v;
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

RunState g_run;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::make_scratch(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InScratch here;
    fuzz::write_file("FAXPEND.LST", data, size);

    // The table as a fresh run has it, with guard values in the work texts
    // that lie beside the table, to show a store past slot 99.
    run_state_init(g_run);
    std::memset(g_run.program_path, 0x5A, sizeof g_run.program_path);
    unsigned left_out = 12345;
    int status = -1;
    ListOutcome outcome = read_request_list(g_run, left_out, status);

    FUZZ_CHECK(outcome == kListRead, "outcome %d for a readable list", outcome);
    FUZZ_CHECK(status == 0, "status %d", status);
    FUZZ_CHECK(::access("FAXPEND.LST", F_OK) != 0, "the list was not deleted");
    FUZZ_CHECK(g_run.request_count >= 0 && g_run.request_count <= kMaxRequests,
               "request count %d", g_run.request_count);
    for (size_t i = 0; i < sizeof g_run.program_path; ++i)
        FUZZ_CHECK(static_cast<unsigned char>(g_run.program_path[i]) == 0x5A,
                   "byte %zu beside the table changed", i);

    for (int i = 0; i < kMaxRequests; ++i) {
        for (const char *field : {g_run.doc_paths[i], g_run.fax_numbers[i]}) {
            FUZZ_CHECK(field[kFieldSize - 1] == '\0', "slot %d: byte 81 is not 0", i);
            FUZZ_CHECK(std::memchr(field, '\0', kFieldSize - 1) != nullptr,
                       "slot %d: no NUL within 80 bytes", i);
        }
    }
    for (int i = 0; i < g_run.request_count; ++i) {
        for (const char *field : {g_run.doc_paths[i], g_run.fax_numbers[i]}) {
            size_t len = std::strlen(field);
            FUZZ_CHECK(len <= 79, "request %d: field of %zu bytes", i, len);
            FUZZ_CHECK(std::strchr(field, '\t') == nullptr, "request %d: TAB kept", i);
            if (len > 0) {
                unsigned char last = static_cast<unsigned char>(field[len - 1]);
                FUZZ_CHECK(last > 0x20 && last < 0x80, "request %d: trailing byte 0x%02x", i,
                           last);
            }
        }
    }

    // The model: the user number line, then pairs until a read meets the end.
    size_t pos = 0;
    Line first = next_line(data, size, pos);
    FUZZ_CHECK(g_run.user_number == wide_number(first.bytes), "user number %d, model %d",
               g_run.user_number, wide_number(first.bytes));
    int pairs = 0;
    for (;;) {
        Line doc = next_line(data, size, pos);
        Line number = next_line(data, size, pos);
        if (doc.eof || number.eof)
            break;
        if (pairs < kMaxRequests) {
            FUZZ_CHECK(trimmed(doc.bytes) == g_run.doc_paths[pairs],
                       "request %d: document path differs from the model", pairs);
            FUZZ_CHECK(trimmed(number.bytes) == g_run.fax_numbers[pairs],
                       "request %d: fax number differs from the model", pairs);
        }
        ++pairs;
    }
    const int kept = pairs < kMaxRequests ? pairs : kMaxRequests;
    FUZZ_CHECK(g_run.request_count == kept, "count %d, model %d", g_run.request_count, kept);
    // Counting stops at the bound: what lies beyond it is never read.
    const int left = pairs - kept < kLeftOutBound ? pairs - kept : kLeftOutBound;
    FUZZ_CHECK(left_out == static_cast<unsigned>(left), "left out %u, model %d", left_out, left);
    return 0;
}
