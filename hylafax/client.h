// The client side of HylaFAX's protocol (hfaxd, port 4559): the one place
// where the project's C++ talks to a fax server. Commands go out as lines,
// numbered replies come back as FTP has them (a "ddd-" first line starts a
// reply of several lines that ends at the "ddd " one), and a document goes
// over a passive data connection. Built on POSIX sockets and on Winsock.
//
// Every exchange with the server (connecting and logging in, one command and
// its whole reply, storing a document, asking a job's state) has ONE
// deadline, the session's timeout_ms from the moment the exchange starts: a
// server that goes quiet, dribbles a byte at a time, or sends continuation
// lines without end is given up at that moment, and the session is closed.
// Only the host name's lookup (getaddrinfo) is outside it: the system
// offers no deadline for that.
//
// Texts that come back from the server (reply lines, status texts, stored
// names) are the server's bytes: escape them before they reach a screen, a
// log or a message file.
//
// Usage:
//   hylafax::Server server;
//   hylafax::parse_server(getenv("FAXSERVER"), server);
//   hylafax::Session s;
//   hylafax::session_init(s);                       // 60 s per exchange
//   if (!hylafax::session_open(s, server, "bbs"))   // s.last_reply says why
//       ...;
//   hylafax::JobStatus job;
//   switch (hylafax::job_status(s, "17", job)) ...  // job.state "DONE", ...
//   hylafax::session_close(s);
#pragma once
#include <string>

namespace hylafax {

// How long one exchange may take, unless the session says otherwise.
const unsigned kDefaultTimeoutMs = 60000;

// Server: where FAXSERVER points: [user@]host[:port].
struct Server {
    std::string user;   // empty: the program's own choice of login name
    std::string host;
    std::string port;   // "4559" when not given
};

// parse_server: FAXSERVER's value; false for an empty one or one holding
// blanks, control characters, an empty or non-numeric port, or a user
// name that login_name_ok refuses.
bool parse_server(const char *text, Server &out);

// login_name_ok: a user name that can go into the USER command as one
// word: letters, digits, '.', '_' and '-', 1 to 64 of them.
bool login_name_ok(const std::string &name);

// Session: one connection to the server. Set it up with session_init.
struct Session {
    unsigned long long control;   // the socket, or ~0 when closed
    std::string host;             // the server as connected, for the data port
    std::string pending;          // bytes read past the last reply line
    std::string last_reply;       // the last reply's last line, or why the
                                  // last exchange failed (for messages)
    unsigned timeout_ms;          // the deadline of each exchange
};

// Reply: one whole reply of the server.
struct Reply {
    int code;           // its three-digit code; -1 when none came (the
                        // connection failed or the deadline passed)
    std::string last;   // its last line, the code included ("213 DONE")
    std::string text;   // all its lines, each ended by '\n' (CR dropped)
};

// session_init: a closed session whose exchanges each end at TIMEOUT_MS.
void session_init(Session &s, unsigned timeout_ms = kDefaultTimeoutMs);

// session_is_open: whether the session still has its connection.
bool session_is_open(const Session &s);

// session_open: connects to SERVER and logs in as USER (which must pass
// login_name_ok), all within one deadline. False, with the reason in
// last_reply, when the server cannot be reached, does not greet, or refuses
// the login (a server that asks for a password does not let this host in
// without one: hosts.hfaxd); the session is closed then. An open session
// is closed first.
bool session_open(Session &s, const Server &server, const std::string &user);

// session_command: sends LINE (one line, no line end) and reads its whole
// reply within one deadline. Returns the reply's code, or -1 when the
// connection failed, the deadline passed or the reply was no reply (a line
// of no three digits, or longer than any server sends): the session is
// closed then and last_reply says why. A LINE holding CR, LF or NUL is
// refused (-1) without sending anything; the session stays open.
int session_command(Session &s, const std::string &line, Reply &reply);

// session_store: stores BYTES as a new temporary file on the server (TYPE
// I, PASV, STOT over a passive data connection to the host already
// connected, never to an address the server names). NAME gets the server's
// name for the file, for "JPARM DOCUMENT". One deadline for all of it: the
// session's timeout plus one second for every 16 KiB of BYTES. False with
// the reason in last_reply; the session may stay open then (a refusal) or
// be closed (a broken connection).
bool session_store(Session &s, const std::string &bytes, std::string &name);

// JobStatus: what the server says of one job.
struct JobStatus {
    std::string state;    // "PENDING", "SLEEPING", "BLOCKED", "READY",
                          // "ACTIVE", "SUSPENDED", "DONE" or "FAILED"
                          // (a removed or killed job is "FAILED")
    std::string status;   // the server's status text, often empty while
                          // the job waits ("Job aborted by request", "Busy
                          // signal detected", ...): server bytes, unescaped
};

enum JobAnswer {
    kJobFound,     // STATE and STATUS hold the server's answer
    kJobUnknown,   // the server has no such job: never had it, or has
                   // forgotten it (its done queue is cleaned)
    kJobNoAnswer,  // the server could not be asked: see last_reply
};

// job_status: asks the open session for job JOB (its number, digits only)
// with "JOB n", "JPARM STATE" and "JPARM STATUS". Any user may ask for any
// job. A JOB that fails leaves the server's current job unchanged, so
// nothing is asked after it. The job becomes the session's current job.
JobAnswer job_status(Session &s, const std::string &job, JobStatus &out);

// session_close: says goodbye (QUIT, within a short deadline) and closes;
// harmless on a closed session.
void session_close(Session &s);

// The replies' words, as hfaxd puts them.

// reply_code: the three-digit code at the start of LINE, or -1.
int reply_code(const std::string &line);

// reply_text: what follows the code of a reply line ("213 BLOCKED" gives
// "BLOCKED"), trailing blanks and line ends dropped.
std::string reply_text(const std::string &line);

// passive_port: the data port of a "227 ... (h1,h2,h3,h4,p1,p2)" reply.
bool passive_port(const std::string &reply, unsigned &port);

// stored_file: the server's name of a stored document, from
// "150 FILE: /tmp/doc7.ps (Opening ...)" or "226 ... (FILE: /tmp/doc7.ps).";
// false unless it is one plain word (no blank, control byte or '"').
bool stored_file(const std::string &reply, std::string &name);

// new_job_id: the job id of "200 New job created: jobid: 7 groupid: 7."
bool new_job_id(const std::string &reply, std::string &id);

} // namespace hylafax
