// The outcome folder, the settings a run passes to its package programs,
// and the collection that turns pending-outcome records into notices.
#include "faxpost/outcomes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "dos/private_store.h"
#include "faxpost/notice.h"
#include "faxpost/run_record.h"
#include "faxpost/run_state.h"
#include "shared/console.h"

static const char kRecordSuffix[] = ".rec";
static const char kClaimedSuffix[] = ".sending";
static const char kSetAsideSuffix[] = ".bad";

// A claim older than this belongs to a collection that stopped between
// claiming a record and removing it: its notice may have been written.
static const int64_t kStaleClaimSeconds = 600;

bool outcome_folder(char out[kOutcomeFolderSize])
{
    out[0] = '\0';
    const char *set = dos::get_env("FAX_OUTCOME_DIR");
    if (set != nullptr && set[0] != '\0') {
        const bool absolute = set[0] == '/' || set[0] == '\\' ||
                              (set[0] != '\0' && set[1] == ':' && (set[2] == '\\' || set[2] == '/'));
        if (!absolute || std::strlen(set) >= kOutcomeFolderSize)
            return false;
        std::snprintf(out, kOutcomeFolderSize, "%s", set);
        return true;
    }
    // A systemd unit's StateDirectory= first (the first of several), then
    // the user's own state folder.
    char home[kOutcomeFolderSize];
    const char *unit = dos::get_env("STATE_DIRECTORY");
    if (unit != nullptr && unit[0] == '/') {
        const char *colon = std::strchr(unit, ':');
        const size_t len = colon != nullptr ? static_cast<size_t>(colon - unit) : std::strlen(unit);
        if (len >= sizeof home)
            return false;
        std::memcpy(home, unit, len);
        home[len] = '\0';
    } else if (!dos::state_home(home, sizeof home)) {
        return false;
    }
    // FNV-1a of the data directory's text names the BBS's folder.
    uint64_t hash = 1469598103934665603ULL;
    for (const char *p = g_data_dir; *p; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 1099511628211ULL;
    }
    int n = std::snprintf(out, kOutcomeFolderSize, "%s/velmar-bbs-tools/outcomes/data-%016llx", home,
                          static_cast<unsigned long long>(hash));
    if (n < 0 || n >= kOutcomeFolderSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void pass_outcome_settings(int16_t user_number)
{
    // putenv keeps these texts themselves: they live as long as the program.
    static char user_entry[32];
    static char folder_entry[kOutcomeFolderSize + 32];
    std::snprintf(user_entry, sizeof user_entry, "FAXPOST_USER=%u",
                  static_cast<unsigned>(static_cast<uint16_t>(user_number)));
    dos::put_env(user_entry);
    const char *set = dos::get_env("FAX_OUTCOME_DIR");
    if (set == nullptr || set[0] == '\0') {
        char folder[kOutcomeFolderSize];
        if (outcome_folder(folder)) {
            std::snprintf(folder_entry, sizeof folder_entry, "FAX_OUTCOME_DIR=%s", folder);
            dos::put_env(folder_entry);
        }
    }
}

namespace {

// Counts for the pass's last line.
int g_pending = 0;
int g_notified = 0;

void add_name(const char *name, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(name);
}

std::vector<std::string> names_ending(const char *folder, const char *suffix)
{
    std::vector<std::string> names;
    dos::private_list(folder, suffix, add_name, &names);
    std::sort(names.begin(), names.end());
    return names;
}

std::string base_of(const std::string &name, const char *suffix)
{
    return name.substr(0, name.size() - std::strlen(suffix));
}

const char *server_shown(const OutcomeRecord &r)
{
    return std::strcmp(r.server, "-") == 0 ? "local" : r.server;
}

// deliver: the record's notice, once: claimed first, removed after.
// Returns false when it stays for the next collection.
bool deliver(const CollectSettings &s, const std::string &name, const OutcomeRecord &r, bool sent,
             int64_t when, const char *reason)
{
    const std::string base = base_of(name, kRecordSuffix);
    const std::string claimed = base + kClaimedSuffix;
    if (!dos::private_rename(s.folder, name.c_str(), claimed.c_str()))
        return true; // another collection took it: it delivers
    char notice[kRecordSize];
    compose_outcome_notice(r, sent, when, reason, notice, sizeof notice);
    if (!write_notice(static_cast<int16_t>(r.user), notice)) {
        dos::private_rename(s.folder, claimed.c_str(), name.c_str());
        ++g_pending;
        con_printf("kept     %s  user %u  number %s: the notice could not be written; "
                   "next collection tries again\n",
                   base.c_str(), static_cast<unsigned>(r.user), r.number);
        return false;
    }
    dos::private_remove(s.folder, claimed.c_str());
    ++g_notified;
    char shown_reason[kReasonSize];
    clean_reason(reason != nullptr ? reason : "", shown_reason);
    con_printf("notified %s  user %u  number %s  job %s  server %s: %s%s%s\n", base.c_str(),
               static_cast<unsigned>(r.user), r.number, r.job, server_shown(r),
               sent ? "SENT" : "FAILED (", sent ? "" : shown_reason, sent ? "" : ")");
    record_line("outcome %s for user %u, number %s, job %s: %s", base.c_str(),
                static_cast<unsigned>(r.user), r.number, r.job, sent ? "SENT" : "FAILED");
    return true;
}

void show_pending(const std::string &name, const OutcomeRecord &r, const char *state)
{
    ++g_pending;
    con_printf("pending  %s  user %u  number %s  job %s  server %s  state %s\n",
               base_of(name, kRecordSuffix).c_str(), static_cast<unsigned>(r.user), r.number, r.job,
               server_shown(r), state);
}

// same_digits: two dial strings that dial the same digits (a server may
// keep the number without its marks).
bool same_digits(const char *a, const char *b)
{
    for (;;) {
        while (*a != '\0' && (*a < '0' || *a > '9'))
            ++a;
        while (*b != '\0' && (*b < '0' || *b > '9'))
            ++b;
        if (*a != *b)
            return false;
        if (*a == '\0')
            return true;
        ++a;
        ++b;
    }
}

// A state word from the server, shown only when it is one plain word.
const char *plain_word(const char *word)
{
    if (word[0] == '\0')
        return "unknown";
    for (const char *p = word; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
            return "unknown";
    return word;
}

} // namespace

int collect_outcomes(const CollectSettings &s)
{
    int status = 0;
    g_pending = 0;
    g_notified = 0;

    // Claims left by a collection that stopped in the middle: the notice
    // may be in the file already, and a second one would be worse than none.
    for (const std::string &name : names_ending(s.folder, kClaimedSuffix)) {
        if (dos::private_age(s.folder, name.c_str()) < kStaleClaimSeconds)
            continue;
        dos::private_remove(s.folder, name.c_str());
        con_printf("dropped  %s: a collection stopped while it delivered this outcome "
                   "(its notice may have been written)\n",
                   base_of(name, kClaimedSuffix).c_str());
    }

    std::vector<std::string> unreachable;
    for (const std::string &name : names_ending(s.folder, kRecordSuffix)) {
        char text[kRecordSize];
        OutcomeRecord r;
        if (dos::private_read(s.folder, name.c_str(), text, sizeof text) < 0) {
            continue; // gone meanwhile (another collection), or not ours
        }
        if (!parse_outcome_record(text, r)) {
            const std::string aside = base_of(name, kRecordSuffix) + kSetAsideSuffix;
            dos::private_rename(s.folder, name.c_str(), aside.c_str());
            con_printf("set aside %s: not a whole outcome record\n", aside.c_str());
            continue;
        }
        if (r.failed) {
            deliver(s, name, r, false, 0, r.reason);
            continue;
        }
        if (std::find(unreachable.begin(), unreachable.end(), r.server) != unreachable.end()) {
            show_pending(name, r, "unknown (server not reachable)");
            continue;
        }
        JobReport report;
        std::memset(&report, 0, sizeof report);
        const AskResult asked = s.ask(r.server, r.job, report, s.ask_context);
        if (asked == kAskUnreachable) {
            status = 1;
            unreachable.push_back(r.server);
            con_printf("server %s could not be asked\n", server_shown(r));
            show_pending(name, r, "unknown (server not reachable)");
            continue;
        }
        // A job id the server gave to another number is not our job: the
        // server has started counting anew and forgotten ours.
        const bool ours = asked == kAskAnswered &&
                          (report.number[0] == '\0' || same_digits(report.number, r.number));
        if (!ours) {
            if (s.now - r.submitted >= s.forget_seconds)
                deliver(s, name, r, false, 0, "the fax server has no record of it");
            else
                show_pending(name, r, "unknown to the server");
            continue;
        }
        switch (report.fate) {
        case kFateDone: {
            // The server's own time for it, where it is a believable one.
            int64_t when = report.done_time;
            if (when < r.submitted || when > s.now)
                when = s.now;
            deliver(s, name, r, true, when, nullptr);
            break;
        }
        case kFateFailed: {
            char reason[kReasonSize];
            outcome_reason(report.status, reason);
            deliver(s, name, r, false, 0, reason);
            break;
        }
        default:
            show_pending(name, r, plain_word(report.state));
            break;
        }
    }
    con_printf("%d notified, %d pending\n", g_notified, g_pending);
    return status;
}
