// One fax to the HylaFAX server: see send_job.h.
#include "adapters/windows/send_job.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "adapters/windows/adapter_log.h"
#include "adapters/windows/caller_document.h"
#include "adapters/windows/fax_rules.h"
#include "dos/private_store.h"
#include "hylafax/client.h"

namespace adapter {

using hylafax::Reply;
using hylafax::Server;
using hylafax::Session;

namespace {

// How often the job's state is asked for while waiting, and how long its
// removal is retried and checked (a job being sent at that moment is
// aborted by the server first) before the outcome counts as unknown.
const DWORD kPollMs = 2000;
const ULONGLONG kRemoveMs = 120000;

// Set by Ctrl-C or Ctrl-Break while waiting: the wait ends, and the job is
// removed rather than left to go out unseen.
HANDLE g_interrupted = nullptr;

BOOL WINAPI on_break(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    SetEvent(g_interrupted);
    return TRUE;
}

// pause_ms: sleeps MS milliseconds or until an interruption; true when
// interrupted.
bool pause_ms(DWORD ms)
{
    return WaitForSingleObject(g_interrupted, ms) == WAIT_OBJECT_0;
}

unsigned long wait_seconds()
{
    const char *text = std::getenv("FAX_WAIT_SECONDS");
    if (text == nullptr || text[0] == '\0')
        return 900;
    unsigned long value = 0;
    int digits = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 900;
        if (++digits <= 9)
            value = value * 10 + static_cast<unsigned long>(*c - '0');
    }
    return value;
}

std::string login_name(const Server &server)
{
    if (!server.user.empty())
        return server.user;
    for (const char *name : {"FAXUSER", "USERNAME"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && hylafax::login_name_ok(value))
            return value;
    }
    return "fax";
}

// Waiter: what the wait needs to ask the server again after a broken
// connection.
struct Waiter {
    Session session;
    Server server;
    std::string user;
    std::string job;
};

// job_state: the job's state word (DONE, FAILED, PENDING, SLEEPING,
// BLOCKED, READY, ACTIVE, SUSPENDED), or empty when the server cannot be
// asked or does not know the job.
std::string job_state(Waiter &w)
{
    hylafax::JobStatus job;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!hylafax::session_is_open(w.session) && !hylafax::session_open(w.session, w.server, w.user))
            return std::string();
        const hylafax::JobAnswer answer = hylafax::job_status(w.session, w.job, job);
        if (answer == hylafax::kJobFound)
            return job.state;
        if (answer == hylafax::kJobUnknown)
            return std::string();
        // The connection broke: once more on a new one.
    }
    return std::string();
}

// remove_job: asks the server to remove the job until it shows it removed
// (FAILED) or sent after all (DONE); empty when that cannot be confirmed.
std::string remove_job(Waiter &w)
{
    const ULONGLONG until = GetTickCount64() + kRemoveMs;
    for (;;) {
        Reply reply;
        if (hylafax::session_is_open(w.session) || hylafax::session_open(w.session, w.server, w.user)) {
            if (hylafax::session_command(w.session, "JOB " + w.job, reply) == 200)
                hylafax::session_command(w.session, "JKILL", reply);
        }
        const std::string state = job_state(w);
        if (state == "FAILED" || state == "DONE")
            return state;
        if (GetTickCount64() >= until)
            return std::string();
        Sleep(kPollMs);
    }
}

int finish_removed(const char *program, Waiter &w, int status, const std::string &why)
{
    const std::string state = remove_job(w);
    hylafax::session_close(w.session);
    const std::string job = "job " + w.job;
    if (state == "FAILED") {
        log_line(program, job + " " + why + ": removed from the queue");
        return status;
    }
    if (state == "DONE") {
        log_line(program, job + " sent before it could be removed");
        return kSent;
    }
    log_line(program, job + " " + why + ", and its removal could not be confirmed: it may still be sent");
    return kUnknown;
}

int fail(const char *program, int status, const std::string &message)
{
    log_line(program, message);
    return status;
}

// outcome_record: the pending-outcome record of this fax for "faxpost
// --outcomes" (its format: faxpost/outcome_record.h): queued as JOB, or,
// with REASON, never handed on. Only for a caller told "attempted" (FAXPOST
// tells zfax's caller itself) and when FAXPOST said whose fax it is. The
// folder must be this user's own: a record names a caller's message file.
void outcome_record(const char *program, const char *number, const std::string &job,
                    const char *server, const char *reason)
{
    const char *user = std::getenv("FAXPOST_USER");
    const char *folder = std::getenv("FAX_OUTCOME_DIR");
    unsigned long value = 0;
    bool user_ok = user != nullptr && user[0] != '\0' && std::strlen(user) <= 5;
    for (const char *c = user_ok ? user : ""; *c != '\0'; ++c) {
        user_ok = user_ok && *c >= '0' && *c <= '9';
        value = value * 10 + static_cast<unsigned long>(*c - '0');
    }
    if (!user_ok || value > 65535) {
        log_line(program, "no outcome record: FAXPOST_USER is not a user number");
        return;
    }
    char why[512];
    if (folder == nullptr || folder[0] == '\0' || !dos::private_folder(folder, why, sizeof why)) {
        log_line(program, "no outcome record: FAX_OUTCOME_DIR is not a folder of this user alone");
        return;
    }
    std::string dialled;
    for (const char *c = number; *c != '\0' && dialled.size() < 79; ++c)
        if ((*c >= '0' && *c <= '9') || std::strchr("+*#,.()-", *c) != nullptr)
            dialled += *c;
    const std::string when = std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string text = "velmar-fax-outcome 1\nuser " + std::to_string(value) + "\nnumber " +
                       (dialled.empty() ? "0" : dialled) + "\njob " + (job.empty() ? "-" : job) +
                       "\nserver " + (server != nullptr && server[0] != '\0' ? server : "-") +
                       "\nsubmitted " + when + "\n";
    if (reason != nullptr)
        text += std::string("failed ") + reason + "\n";
    const std::string name = when + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                             (job.empty() ? "none" : job) + ".rec";
    if (dos::private_write(folder, name.c_str(), text.data(), text.size()))
        log_line(program, "outcome record " + quoted(folder) + " " + name);
    else
        log_line(program, "no outcome record: cannot write in " + quoted(folder));
}

// unsent: the fax was not handed on: a caller told "attempted" learns why
// from the record, and the program fails with STATUS.
int unsent(const char *program, bool wait, const char *number, const char *server, int status,
           const char *reason, const std::string &message)
{
    if (!wait)
        outcome_record(program, number, "", server, reason);
    return fail(program, status, message);
}

} // namespace

int send_fax(const char *program, const char *number, const char *document, bool wait,
             bool callers)
{
    if (!dial_string_ok(number))
        return unsent(program, wait, number, nullptr, kBadNumber, "the fax number was refused",
                      "refused: fax number " + quoted(number));
    std::string bytes;
    if (!read_document(program, document, bytes, callers))
        return unsent(program, wait, number, nullptr, kNoDocument, "the document was not found",
                      "no document " + quoted(document));
    switch (document_kind(bytes)) {
    case kPostScript: case kPdf: case kTiff: break;
    case kText: bytes = text_to_postscript(bytes); break;
    case kUnknownKind:
        return unsent(program, wait, number, nullptr, kNotQueued, "the document could not be prepared",
                      "not queued: " + quoted(document) + " is neither text, PostScript, PDF nor TIFF");
    }

    const char *faxserver = std::getenv("FAXSERVER");
    if (faxserver == nullptr || faxserver[0] == '\0')
        return unsent(program, wait, number, nullptr, kNotConfigured, "no fax server is set up",
                      "not sent: no fax server is configured (set FAXSERVER) for " + quoted(document) +
                          " to " + quoted(number));
    Waiter w;
    hylafax::session_init(w.session);
    if (!hylafax::parse_server(faxserver, w.server))
        return unsent(program, wait, number, nullptr, kNotQueued, "the fax server is not set up right",
                      "FAXSERVER is not [user@]host[:port]: " + quoted(faxserver));
    w.user = login_name(w.server);

    Reply reply;
    std::string stored;
    // Up to the new job's number nothing exists on the server, so a start
    // that failed for a passing reason (the server not listening for a
    // moment, its sequence number file held by another node's submission)
    // is tried again: at most 4 times within about 6 seconds.
    for (int attempt = 1;; ++attempt) {
        const char *reason = nullptr;
        std::string message;
        bool passing = false;
        if (!hylafax::session_open(w.session, w.server, w.user)) {
            const std::string &why = w.session.last_reply;
            reason = "the fax server could not be reached";
            message = "not queued: " + quoted(why);
            // A connection refused or a name not found at once may pass; a
            // server that answered, or one that let the deadline run out,
            // is not asked again.
            const bool in_time = why.size() >= 8 && why.compare(why.size() - 8, 8, " in time") == 0;
            passing = (why.rfind("cannot reach ", 0) == 0 && !in_time) ||
                      why.rfind("cannot find the host ", 0) == 0;
        } else if (!hylafax::session_store(w.session, bytes, stored)) {
            reason = "the fax server did not take it";
            message = "not queued: the document was not stored: " + quoted(w.session.last_reply);
        } else if (hylafax::session_command(w.session, "JNEW", reply) != 200 ||
                   !hylafax::new_job_id(reply.last, w.job)) {
            reason = "the fax server did not take it";
            message = "not queued: no new job: " + quoted(w.session.last_reply);
        }
        if (reason == nullptr)
            break;
        if (w.session.last_reply.find("sequence number file") != std::string::npos) {
            reason = "the fax server was too busy";
            passing = true;
        }
        hylafax::session_close(w.session);
        if (!passing || attempt == 4)
            return unsent(program, wait, number, faxserver, kNotQueued, reason, message);
        log_line(program, message + " (try " + std::to_string(attempt) + " of 4, again in " +
                              std::to_string(attempt) + " s)");
        Sleep(static_cast<DWORD>(attempt) * 1000);
    }
    // The number passed the dial-string rule, the user name the login rule
    // and the stored name the server's own: no value can end a command or
    // start another.
    const std::string parameters[] = {
        "JPARM FROMUSER \"" + w.user + "\"",
        "JPARM LASTTIME 000300",
        "JPARM MAXDIALS 12",
        "JPARM MAXTRIES 3",
        "JPARM DIALSTRING \"" + std::string(number) + "\"",
        "JPARM NOTIFY \"none\"",
        "JPARM VRES 196",
        "JPARM PAGEWIDTH 209",
        "JPARM PAGELENGTH 296",
        "JPARM DOCUMENT " + stored,
    };
    for (const std::string &command : parameters) {
        const int code = hylafax::session_command(w.session, command, reply);
        if (code != 200 && code != 213) {
            const std::string why = w.session.last_reply;
            hylafax::session_close(w.session);
            return unsent(program, wait, number, faxserver, kNotQueued, "the fax server did not take it",
                      "not queued: " + quoted(command) + ": " + quoted(why));
        }
    }
    const int code = hylafax::session_command(w.session, "JSUBM", reply);
    if (code != 200 && code != -1) {
        const std::string why = w.session.last_reply;
        hylafax::session_close(w.session);
        return unsent(program, wait, number, faxserver, kNotQueued, "the fax server did not take it",
                      "not queued: the server refused job " + w.job + ": " + quoted(why));
    }
    // A job that may be queued is asked after like any other: its server
    // knows it, or the collection says in time that it has no record.
    if (code == -1 && !wait) {
        outcome_record(program, number, w.job, faxserver, nullptr);
        return fail(program, kUnknown, "job " + w.job + " to " + quoted(number) +
                                           ": the connection broke as it was submitted; it may be queued");
    }
    if (code == 200)
        log_line(program, "queued " + quoted(document) + " to " + quoted(number) + " as job " + w.job +
                              " on " + quoted(w.server.host));
    if (!wait) {
        hylafax::session_close(w.session);
        outcome_record(program, number, w.job, faxserver, nullptr);
        return kSent;
    }

    g_interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_interrupted != nullptr)
        SetConsoleCtrlHandler(on_break, TRUE);
    const unsigned long seconds = wait_seconds();
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (;;) {
        const std::string state = job_state(w);
        if (state == "DONE") {
            hylafax::session_close(w.session);
            log_line(program, "job " + w.job + " to " + quoted(number) + " sent");
            return kSent;
        }
        if (state == "FAILED") {
            hylafax::session_close(w.session);
            return fail(program, kFailed,
                        "job " + w.job + " to " + quoted(number) + " failed on the server (or was removed there)");
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        const ULONGLONG left = deadline - now;
        if (g_interrupted != nullptr && pause_ms(left < kPollMs ? static_cast<DWORD>(left) : kPollMs))
            return finish_removed(program, w, kInterrupted, "interrupted while waiting");
        if (g_interrupted == nullptr)
            Sleep(left < kPollMs ? static_cast<DWORD>(left) : kPollMs);
    }
    return finish_removed(program, w, kTimedOut,
                          "not sent within " + std::to_string(seconds) + " seconds");
}

} // namespace adapter
