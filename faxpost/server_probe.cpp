// The server question of the set-up check, through the project's HylaFAX
// client: log in as the adapters would and ask for the server's status,
// all within the check's time limit.
#include "faxpost/server_probe.h"

#include "dos/environment.h"
#include "hylafax/client.h"

namespace {

// login_name: the name the session logs in with: the one FAXSERVER gives,
// else this user's (as sendfax takes it), else a name of our own.
std::string login_name(const hylafax::Server &server)
{
    if (!server.user.empty())
        return server.user;
    for (const char *name : {"LOGNAME", "USER"}) {
        const char *value = dos::get_env(name);
        if (value != nullptr && hylafax::login_name_ok(value))
            return value;
    }
    return "faxpost";
}

} // namespace

bool server_answers(const char *faxserver, unsigned timeout_ms, std::string &reply)
{
    hylafax::Server server;
    if (!hylafax::parse_server(faxserver != nullptr && faxserver[0] != '\0' ? faxserver : "localhost",
                               server)) {
        reply = "not a server name";
        return false;
    }
    hylafax::Session s;
    hylafax::session_init(s, timeout_ms);
    if (!hylafax::session_open(s, server, login_name(server))) {
        reply = s.last_reply;
        return false;
    }
    // The server's status: a reply of the 200s from a server that takes jobs.
    hylafax::Reply status;
    const int code = hylafax::session_command(s, "STAT", status);
    reply = code < 0 ? s.last_reply : status.last;
    hylafax::session_close(s);
    return code >= 200 && code < 300;
}
