// "faxpost --outcomes": the outcome folder of this node checked, and each
// record's job asked of its HylaFAX server through the project's client.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "dos/environment.h"
#include "dos/private_store.h"
#include "faxpost/command_line.h"
#include "faxpost/outcomes.h"
#include "faxpost/run_record.h"
#include "hylafax/client.h"
#include "shared/console.h"
#include "shared/timestamp.h"

namespace {

// One exchange with a server may take this long; a collection never hangs
// on a server that stopped answering.
const unsigned kExchangeMs = 15000;

// The minutes after a fax was handed on from which a job its server does
// not know counts as lost (the server cleans its done queue).
const long kDefaultForgetMinutes = 60;

// The one connection a pass keeps: records are asked server by server.
struct Asker {
    std::string server;
    hylafax::Session session;
};

// utc_seconds: "YYYYMMDDHHMMSS" (UTC) as seconds since 1970; 0 when it is
// not such a text.
int64_t utc_seconds(const std::string &text)
{
    if (text.size() != 14)
        return 0;
    for (char c : text)
        if (c < '0' || c > '9')
            return 0;
    auto num = [&](size_t at, size_t len) { return std::atoi(text.substr(at, len).c_str()); };
    const int y = num(0, 4), m = num(4, 2), d = num(6, 2);
    const int hh = num(8, 2), mm = num(10, 2), ss = num(12, 2);
    if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60)
        return 0;
    return days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// parameter: the value of "JPARM NAME" for the session's current job, or
// "" when the server gives none.
std::string parameter(hylafax::Session &s, const char *name)
{
    hylafax::Reply reply;
    if (hylafax::session_command(s, std::string("JPARM ") + name, reply) != 213)
        return "";
    return hylafax::reply_text(reply.last);
}

AskResult ask_hylafax(const char *server, const char *job, JobReport &report, void *context)
{
    Asker &a = *static_cast<Asker *>(context);
    if (a.server != server || !hylafax::session_is_open(a.session)) {
        hylafax::session_close(a.session);
        a.server = server;
        hylafax::Server where;
        // "-": the server this machine's clients reach without FAXSERVER.
        if (!hylafax::parse_server(std::strcmp(server, "-") == 0 ? "localhost" : server, where))
            return kAskUnreachable;
        // The login name the record's server names, else FAXUSER's.
        const char *user = dos::get_env("FAXUSER");
        const std::string login = !where.user.empty() ? where.user
                                  : user != nullptr && hylafax::login_name_ok(user) ? user : "faxpost";
        hylafax::session_init(a.session, kExchangeMs);
        if (!hylafax::session_open(a.session, where, login))
            return kAskUnreachable;
    }
    hylafax::JobStatus status;
    switch (hylafax::job_status(a.session, job, status)) {
    case hylafax::kJobUnknown: return kAskNoSuchJob;
    case hylafax::kJobNoAnswer: return kAskUnreachable;
    case hylafax::kJobFound: break;
    }
    report.fate = status.state == "DONE" ? kFateDone : status.state == "FAILED" ? kFateFailed : kFateUnderWay;
    std::snprintf(report.state, sizeof report.state, "%s", status.state.c_str());
    std::snprintf(report.status, sizeof report.status, "%s", status.status.c_str());
    if (report.fate == kFateDone)
        report.done_time = utc_seconds(parameter(a.session, "SENDTIME"));
    const std::string number = parameter(a.session, "DIALSTRING");
    std::snprintf(report.number, sizeof report.number, "%s", number.c_str());
    if (!hylafax::session_is_open(a.session))
        return kAskUnreachable;
    return kAskAnswered;
}

} // namespace

int run_outcomes(int argc, char **argv)
{
    if (argc > 2) {
        con_puts("\afaxpost --outcomes takes no further arguments\r\n");
        return 1;
    }
    record_begin(argc, argv);
    set_data_dir(dos::get_env("SBBSCTRL"));
    char folder[kOutcomeFolderSize];
    if (!outcome_folder(folder)) {
        con_puts("\aNo outcome folder: FAX_OUTCOME_DIR must be an absolute path, "
                 "or HOME (or XDG_STATE_HOME) must be set\r\n");
        record_line("outcomes: no outcome folder; status 1");
        return 1;
    }
    char why[512];
    if (!dos::private_folder(folder, why, sizeof why)) {
        con_printf("\aOutcome folder %s not used: %s\r\n", folder, why);
        record_line("outcomes: folder %s not used: %s; status 1", record_quote(folder).c_str(), why);
        return 1;
    }
    long forget = kDefaultForgetMinutes;
    if (const char *set = dos::get_env("FAX_OUTCOME_FORGET_MINUTES")) {
        char *end = nullptr;
        const long v = std::strtol(set, &end, 10);
        if (end != set && *end == '\0' && v >= 0 && v <= 525600)
            forget = v;
    }
    con_printf("outcomes folder %s\n", folder);
    Asker asker;
    hylafax::session_init(asker.session, kExchangeMs);
    CollectSettings settings{folder, static_cast<int64_t>(std::time(nullptr)),
                             static_cast<int64_t>(forget) * 60, ask_hylafax, &asker};
    const int status = collect_outcomes(settings);
    hylafax::session_close(asker.session);
    record_line("outcomes: end; status %d", status);
    return status;
}
