// The HylaFAX client against a small fake server in a thread of this test
// (the conversation of hfaxd, and hostile servers that never finish a
// reply), and against a real hfaxd of a private queue where there is one.
// Built natively and for Windows (run under Wine there).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "hylafax/client.h"

namespace {

// ---------------------------------------------------------------------------
// The fake server's few socket calls.

#ifdef _WIN32
typedef SOCKET Socket;
// kNoSocket is the value socket() and accept() give on failure on each build, so the code after
// this block compares against it the same way on both.
const Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket c) { closesocket(c); }
// True only when one send call took the whole text. A short or failed send counts as false, and
// that ends the loops of until_hung_up.
bool send_bytes(Socket c, const std::string &text)
{
    return send(c, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
}
// Passes recv's count through: 0 when the client closed the connection, negative on error, and
// read_command treats both as a hang-up.
long recv_bytes(Socket c, char *buf, size_t size) { return recv(c, buf, static_cast<int>(size), 0); }
#else
typedef int Socket;
const Socket kNoSocket = -1;
void close_socket(Socket c) { close(c); }
bool send_bytes(Socket c, const std::string &text)
{
    // MSG_NOSIGNAL makes a send to a client that has hung up return an error instead of raising
    // SIGPIPE, which would end the whole test process. The hostile scripts stop on that error.
    return send(c, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}
long recv_bytes(Socket c, char *buf, size_t size) { return recv(c, buf, size, 0); }
#endif

// listen_local: a listening socket on 127.0.0.1 and a free port.
Socket listen_local(unsigned &port)
{
#ifdef _WIN32
    // Winsock is started once per process by this function-local static. Every later call reuses
    // the first result, including a failure.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!ready)
        return kNoSocket;
#endif
    const Socket l = socket(AF_INET, SOCK_STREAM, 0);
    if (l == kNoSocket)
        return l;
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for any free port. getsockname then reads back the one it chose,
    // which goes to PORT in host order.
    a.sin_port = 0;
    socklen_t size = sizeof a;
    if (bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(l, 4) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        close_socket(l);
        return kNoSocket;
    }
    port = ntohs(a.sin_port);
    return l;
}

// Peer: the fake server's end of one connection.
struct Peer {
    Socket c;
    // Bytes received after the last complete line. One recv may carry part of a command or several
    // commands, so the rest waits here for the next call.
    std::string pending;
};

// read_command: the client's next line, or false when it hung up.
bool read_command(Peer &p, std::string &line)
{
    for (;;) {
        // Only CR LF ends a line. Example: with pending "USER bbs\r\nQUIT", line becomes "USER
        // bbs" and pending keeps "QUIT" until more bytes arrive.
        const size_t end = p.pending.find("\r\n");
        if (end != std::string::npos) {
            line = p.pending.substr(0, end);
            p.pending.erase(0, end + 2);
            return true;
        }
        char buf[1024];
        const long got = recv_bytes(p.c, buf, sizeof buf);
        // On close or error, false is returned and any partial line stays unread in pending.
        if (got <= 0)
            return false;
        p.pending.append(buf, static_cast<size_t>(got));
    }
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// FakeServer: one connection served by SCRIPT in a thread of its own.
struct FakeServer {
    Socket listener = kNoSocket;
    unsigned port = 0;
    std::thread thread;

    explicit FakeServer(std::function<void(Peer &)> script)
    {
        // If no socket could be made, listener stays kNoSocket and no thread starts. Each test
        // checks fake.listener before it uses the server.
        listener = listen_local(port);
        if (listener == kNoSocket)
            return;
        thread = std::thread([this, script] {
            Peer p;
            // Blocks until the client connects. Only this one connection is served.
            p.c = accept(listener, nullptr, nullptr);
            if (p.c == kNoSocket)
                return;
            script(p);
            // Closing after the script returns is what makes the client see the end of the stream.
            close_socket(p.c);
        });
    }
    ~FakeServer()
    {
        // The thread is joined before the listener is closed, so accept never runs on a closed
        // socket.
        if (thread.joinable())
            thread.join();
        if (listener != kNoSocket)
            close_socket(listener);
    }
    hylafax::Server server() const
    {
        hylafax::Server s;
        // Only host and port are set. The user field keeps its default.
        s.host = "127.0.0.1";
        s.port = std::to_string(port);
        return s;
    }
};

// greet_and_login: hfaxd's greeting (several lines) and its answer to USER.
bool greet_and_login(Peer &p)
{
    std::string line;
    return send_bytes(p.c, "220-vm server (test) ready.\r\n220-second line\r\n220 vm server ready.\r\n") &&
           read_command(p, line) && line == "USER bbs" &&
           send_bytes(p.c, "230 User bbs logged in.\r\n");
}

// until_hung_up: sends TEXT (from MAKE, called with a count) again and
// again, PAUSE ms apart, until the client hangs up or 20 s pass.
void until_hung_up(Peer &p, int pause, const std::function<std::string(int)> &make)
{
    // The 20 s cap lets the thread end even if the client never hangs up, so the destructor's join
    // cannot wait forever.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        if (!send_bytes(p.c, make(i)))
            return;
        if (pause > 0)
            pause_ms(pause);
    }
}

long long ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Deadline handed to session_init. It is compared below with ms_since, so it is 1000 ms.
const unsigned kTimeout = 1000;
// How far past the deadline a failed exchange may end: the time to notice,
// on a busy machine.
const long long kSlackMs = 1500;

TEST(HylafaxClient, SpeaksTheProtocolOfHfaxd)
{
    unsigned data_port = 0;
    // A second listener for the passive data connection, apart from the control connection that
    // FakeServer accepts.
    const Socket data_listener = listen_local(data_port);
    ASSERT_NE(data_listener, kNoSocket);
    std::string received;
    // Serves commands until QUIT or a hang-up. received gathers the bytes the client stores
    // through the data connection.
    FakeServer fake([&](Peer &p) {
        std::string line;
        if (!greet_and_login(p))
            return;
        while (read_command(p, line)) {
            if (line == "JOB 7") {
                send_bytes(p.c, "200 Current job: jobid: 7 groupid: 7.\r\n");
            } else if (line == "JPARM STATE") {
                send_bytes(p.c, "213 FAILED\r\n");
            } else if (line == "JPARM STATUS") {
                send_bytes(p.c, "213 Busy signal \x1b[2K detected\r\n");
            } else if (line == "JOB 8") {
                // A 500 reply to JOB is what job_status must report as kJobUnknown, with state
                // cleared.
                send_bytes(p.c, "500 Cannot set job 8; job does not exist (No such file or directory).\r\n");
            } else if (line == "HELP") {
                send_bytes(p.c, "214-The following commands are recognized.\r\n   ABOR\r\n"
                                "214 Direct comments to FaxMaster.\r\n");
            } else if (line == "TYPE I") {
                send_bytes(p.c, "200 Type set to Image.\r\n");
            } else if (line == "PASV") {
                // A passive reply naming another host: only its port is taken.
                send_bytes(p.c, "227 Entering passive mode (10,9,8,7," + std::to_string(data_port / 256) +
                                    "," + std::to_string(data_port % 256) + ")\r\n");
            } else if (line == "STOT") {
                // Accepts the data connection that the client opened to the port named in the PASV
                // reply. The client's connect can come before this accept, because the listen
                // backlog queues it.
                const Socket d = accept(data_listener, nullptr, nullptr);
                send_bytes(p.c, "150 FILE: /tmp/doc12.ps (Opening new data connection).\r\n");
                char buf[4096];
                long got;
                // Reads until the client closes the data connection, which marks the end of the
                // document. Only then does 226 go out.
                while ((got = recv_bytes(d, buf, sizeof buf)) > 0)
                    received.append(buf, static_cast<size_t>(got));
                close_socket(d);
                send_bytes(p.c, "226 Transfer complete (FILE: /tmp/doc12.ps).\r\n");
            } else if (line == "QUIT") {
                send_bytes(p.c, "221 Goodbye.\r\n");
                return;
            } else {
                // Any other line, including ones the client should never send, is refused with
                // 500.
                send_bytes(p.c, "500 '" + line + "': command not understood.\r\n");
            }
        }
    });
    ASSERT_NE(fake.listener, kNoSocket);

    hylafax::Session s;
    hylafax::session_init(s, kTimeout);
    ASSERT_TRUE(hylafax::session_open(s, fake.server(), "bbs")) << s.last_reply;

    hylafax::JobStatus job;
    EXPECT_EQ(hylafax::job_status(s, "7", job), hylafax::kJobFound) << s.last_reply;
    EXPECT_EQ(job.state, "FAILED");
    EXPECT_EQ(job.status, "Busy signal \x1b[2K detected");   // raw: the caller escapes it
    // Job 8 gets the 500 reply above, so job_status answers kJobUnknown and leaves state empty.
    EXPECT_EQ(hylafax::job_status(s, "8", job), hylafax::kJobUnknown);
    EXPECT_EQ(job.state, "");
    // Not a job number: nothing is sent that could carry a second command.
    EXPECT_EQ(hylafax::job_status(s, "7 \r\nJKILL", job), hylafax::kJobUnknown);

    hylafax::Reply reply;
    EXPECT_EQ(hylafax::session_command(s, "HELP", reply), 214);
    // The reply text joins every line with LF in place of CR LF. last holds only the closing line.
    EXPECT_EQ(reply.text, "214-The following commands are recognized.\n   ABOR\n214 Direct comments to FaxMaster.\n");
    EXPECT_EQ(reply.last, "214 Direct comments to FaxMaster.");
    // A command holding CR LF is refused with -1 before sending, and the session stays open.
    EXPECT_EQ(hylafax::session_command(s, "JOB 1\r\nJKILL", reply), -1);
    EXPECT_TRUE(hylafax::session_is_open(s));

    // 200000 bytes is far more than one 4096-byte recv, so the fake's data loop has to gather many
    // pieces.
    const std::string document = "%!PS-Adobe-3.0\n" + std::string(200000, 'x') + "\n%%EOF\n";
    std::string name;
    ASSERT_TRUE(hylafax::session_store(s, document, name)) << s.last_reply;
    EXPECT_EQ(name, "/tmp/doc12.ps");
    hylafax::session_close(s);
    EXPECT_FALSE(hylafax::session_is_open(s));
    close_socket(data_listener);
    // The fake appends to received before it sends 226, so the whole document is already there
    // when this reads it, while the fake thread still runs.
    EXPECT_EQ(received, document);
}

// Hostile servers: whatever they send, each exchange ends by its deadline,
// failed, with the session closed and a reason to log.
TEST(HylafaxClient, EveryExchangeEndsAtItsDeadline)
{
    const struct {
        const char *name;
        // Runs after the login and the client's next command have arrived.
        std::function<void(Peer &)> after_login;   // once the command came
    } cases[] = {
        {"continuation lines without end",
         [](Peer &p) {
             // Opens a continuation reply and never sends its closing "213 " line.
             send_bytes(p.c, "213-STATUS\r\n");
             until_hung_up(p, 20, [](int i) { return "213-line " + std::to_string(i) + "\r\n"; });
         }},
        {"a reply dribbled one byte at a time",
         [](Peer &p) {
             const std::string reply = "213 " + std::string(1000, 'x') + "\r\n";
             // The reply is 1006 bytes at one byte per 50 ms, about 50 s in all. Each byte comes
             // well inside the deadline, so only a deadline on the whole exchange stops it within
             // 1 s.
             until_hung_up(p, 50, [&](int i) { return reply.substr(static_cast<size_t>(i) % reply.size(), 1); });
         }},
        {"a line without end, fast",
         [](Peer &p) { until_hung_up(p, 0, [](int) { return "213 " + std::string(65536, 'y'); }); }},
        {"a silent server",
         [](Peer &p) {
             std::string line;
             // Says nothing. The call returns once the client hangs up.
             read_command(p, line);   // until the client hangs up
         }},
    };
    for (const auto &c : cases) {
        // The lambda captures c by reference. That is sound because fake, and so its thread, ends
        // within this loop pass.
        FakeServer fake([&](Peer &p) {
            std::string line;
            if (greet_and_login(p) && read_command(p, line))
                c.after_login(p);
        });
        ASSERT_NE(fake.listener, kNoSocket);
        hylafax::Session s;
        hylafax::session_init(s, kTimeout);
        ASSERT_TRUE(hylafax::session_open(s, fake.server(), "bbs")) << c.name << ": " << s.last_reply;
        hylafax::Reply reply;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(hylafax::session_command(s, "JPARM STATUS", reply), -1) << c.name;
        const long long took = ms_since(start);
        // At most 1000 + 1500 = 2500 ms.
        EXPECT_LE(took, kTimeout + kSlackMs) << c.name;
        EXPECT_FALSE(hylafax::session_is_open(s)) << c.name;
        EXPECT_FALSE(s.last_reply.empty()) << c.name;
        // A failed exchange also leaves -1 in the reply's own code, not just in the returned
        // value.
        EXPECT_EQ(reply.code, -1) << c.name;
    }
}

// Connecting, the greeting and the login are one exchange: a server that
// takes most of the time for each step is still given up at the deadline.
TEST(HylafaxClient, OpeningIsOneExchange)
{
    const struct {
        const char *name;
        std::function<void(Peer &)> script;
    } cases[] = {
        {"silent after connecting",
         [](Peer &p) {
             std::string line;
             read_command(p, line);
         }},
        {"slow greeting, slow login",
         [](Peer &p) {
             std::string line;
             // 600 ms before the greeting and 600 ms before the login reply come to 1200 ms. Each
             // step alone stays under the 1000 ms deadline, so only a deadline on the whole
             // opening ends it in time.
             pause_ms(static_cast<int>(kTimeout) * 6 / 10);
             send_bytes(p.c, "220 ready.\r\n");
             if (read_command(p, line)) {
                 pause_ms(static_cast<int>(kTimeout) * 6 / 10);
                 send_bytes(p.c, "230 logged in.\r\n");
             }
             // Holds the connection until the client hangs up, so the server never closes first.
             read_command(p, line);
         }},
        {"greeting of endless lines",
         [](Peer &p) { until_hung_up(p, 20, [](int) { return std::string("220-hello\r\n"); }); }},
    };
    for (const auto &c : cases) {
        // Each case's script is copied into its own FakeServer.
        FakeServer fake(c.script);
        ASSERT_NE(fake.listener, kNoSocket);
        hylafax::Session s;
        hylafax::session_init(s, kTimeout);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(hylafax::session_open(s, fake.server(), "bbs")) << c.name;
        EXPECT_LE(ms_since(start), kTimeout + kSlackMs) << c.name;
        EXPECT_FALSE(hylafax::session_is_open(s)) << c.name;
    }
}

TEST(HylafaxClient, RefusesWhatIsNoLogin)
{
    // Answers USER with 331 in place of 230. session_open must fail and keep that reply in
    // last_reply for the log.
    FakeServer fake([](Peer &p) {
        std::string line;
        send_bytes(p.c, "220 ready.\r\n");
        if (read_command(p, line))
            send_bytes(p.c, "331 Password required for bbs.\r\n");
        read_command(p, line);
    });
    hylafax::Session s;
    hylafax::session_init(s, kTimeout);
    EXPECT_FALSE(hylafax::session_open(s, fake.server(), "bbs"));
    EXPECT_NE(s.last_reply.find("331 Password required"), std::string::npos) << s.last_reply;
    // A name that is no plain word never reaches a server.
    hylafax::Session t;
    hylafax::session_init(t, kTimeout);
    EXPECT_FALSE(hylafax::session_open(t, fake.server(), "bbs\r\nJKILL"));
}

TEST(HylafaxClient, FaxserverIsUserHostAndPort)
{
    hylafax::Server s;
    ASSERT_TRUE(hylafax::parse_server("fax.example.org", s));
    EXPECT_EQ(s.host, "fax.example.org");
    // With no port given, 4559 is taken, and the user stays empty.
    EXPECT_EQ(s.port, "4559");
    EXPECT_EQ(s.user, "");
    ASSERT_TRUE(hylafax::parse_server("bbs@10.0.0.5:14559", s));
    EXPECT_EQ(s.user, "bbs");
    EXPECT_EQ(s.host, "10.0.0.5");
    EXPECT_EQ(s.port, "14559");
    // Refused: empty text, empty port, a port that is no number, too long, above 65535 or zero,
    // blanks, CR LF, and an empty user before '@'.
    for (const char *bad : {"", "host:", "host:45x", "host:123456", "host:65536", "host:0", "two words",
                            "a b@host", "host\r\nUSER x", "@host"})
        EXPECT_FALSE(hylafax::parse_server(bad, s)) << bad;
}

TEST(HylafaxClient, ReplyWords)
{
    unsigned port = 0;
    // The last two numbers make the port: 209 * 256 + 139 = 53643.
    EXPECT_TRUE(hylafax::passive_port("227 Entering passive mode (127,0,0,1,209,139)", port));
    EXPECT_EQ(port, 53643u);
    // Refused: five numbers, a number over 255, port 0, no numbers at all, and seven numbers.
    for (const char *bad : {"227 Entering passive mode (127,0,0,1,209)", "227 (1,2,3,4,256,1)",
                            "227 (1,2,3,4,0,0)", "227 no numbers", "227 (1,2,3,4,5,6,7)"})
        EXPECT_FALSE(hylafax::passive_port(bad, port)) << bad;

    std::string name;
    // The name runs from "FILE: " to the next blank or ')'. A quote or a control byte in it makes
    // stored_file refuse the whole reply.
    EXPECT_TRUE(hylafax::stored_file("150 FILE: /tmp/doc7.ps (Opening new data connection).", name));
    EXPECT_EQ(name, "/tmp/doc7.ps");
    EXPECT_TRUE(hylafax::stored_file("226 Transfer complete (FILE: /tmp/doc8.ps).", name));
    EXPECT_EQ(name, "/tmp/doc8.ps");
    for (const char *bad : {"150 Opening data connection.", "150 FILE: /tmp/a\"b", "150 FILE: /tmp/\x7f"})
        EXPECT_FALSE(hylafax::stored_file(bad, name)) << bad;

    std::string id;
    // The id is the word after "jobid: ". A reply without it is refused.
    EXPECT_TRUE(hylafax::new_job_id("200 New job created: jobid: 17 groupid: 17.", id));
    EXPECT_EQ(id, "17");
    EXPECT_FALSE(hylafax::new_job_id("200 New job created.", id));
    EXPECT_EQ(hylafax::reply_code("213 BLOCKED"), 213);
    EXPECT_EQ(hylafax::reply_code("213"), 213);
    // The code must be exactly three digits followed by the end or a blank. "21" and "2134 x" both
    // give -1.
    EXPECT_EQ(hylafax::reply_code("21"), -1);
    EXPECT_EQ(hylafax::reply_code("2134 x"), -1);
    // reply_text drops the code, its blank and a trailing CR. An empty rest gives an empty text.
    EXPECT_EQ(hylafax::reply_text("213 FAILED\r"), "FAILED");
    EXPECT_EQ(hylafax::reply_text("213 "), "");
}

// Against a real hfaxd (root and Debian's HylaFAX; skipped otherwise): a
// document stored and a job submitted as the Windows adapters do, its
// state asked by number before and after it is killed, and a number the
// server does not know.
TEST(HylafaxClient, AgainstARealPrivateQueue)
{
#if defined(_WIN32) || !defined(PRIVATE_QUEUE)
    GTEST_SKIP() << "a private HylaFAX queue needs the native build";
#else
    // Skips at run time as well, when the process is not root or hfaxd is not installed.
    if (geteuid() != 0 || access("/usr/sbin/hfaxd", X_OK) != 0)
        GTEST_SKIP() << "needs root and Debian's hylafax-server";
    char dir[] = "/tmp/hylafax-client-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    chmod(dir, 0755);   // the daemons, as uucp, must reach the spool
    unsigned port = 0;
    // A free port is found by binding and then closing a probe socket, so that hfaxd can bind the
    // same number.
    const Socket probe = listen_local(port);
    ASSERT_NE(probe, kNoSocket);
    close_socket(probe);
    const std::string queue = std::string(dir) + "/q";
    const std::string start = std::string(PRIVATE_QUEUE) + " start " + queue + " " + std::to_string(port) +
                              " >/dev/null";
    // The PRIVATE_QUEUE script starts a queue in the temporary folder on that port, and it must
    // exit with 0.
    ASSERT_EQ(std::system(start.c_str()), 0);

    hylafax::Server server;
    ASSERT_TRUE(hylafax::parse_server(("127.0.0.1:" + std::to_string(port)).c_str(), server));
    hylafax::Session s;
    // No deadline is passed here, so the session keeps whatever session_init uses by default.
    hylafax::session_init(s);
    hylafax::Reply reply;
    std::string stored, job;
    hylafax::JobStatus status;
    const bool open = hylafax::session_open(s, server, "bbs");
    EXPECT_TRUE(open) << s.last_reply;
    if (open) {
        EXPECT_TRUE(hylafax::session_store(s, "%!PS-Adobe-3.0\n/Courier findfont 10 scalefont setfont\n"
                                              "72 720 moveto (client test) show showpage\n", stored))
            << s.last_reply;
        EXPECT_EQ(hylafax::session_command(s, "JNEW", reply), 200) << s.last_reply;
        EXPECT_TRUE(hylafax::new_job_id(reply.last, job)) << reply.last;
        for (const std::string &command :
             {std::string("JPARM LASTTIME 000300"), std::string("JPARM DIALSTRING \"5550123\""),
              std::string("JPARM NOTIFY \"none\""),
              "JPARM DOCUMENT " + stored, std::string("JSUBM")}) {
            // Each job parameter and the submit may answer 200 or 213. Anything else fails that
            // command.
            const int code = hylafax::session_command(s, command, reply);
            EXPECT_TRUE(code == 200 || code == 213) << command << ": " << s.last_reply;
        }
        EXPECT_EQ(hylafax::job_status(s, job, status), hylafax::kJobFound) << s.last_reply;
        // No modem: the job waits (SUSPENDED for a moment as the
        // scheduler takes it).
        EXPECT_TRUE(status.state == "PENDING" || status.state == "READY" || status.state == "SLEEPING" ||
                    status.state == "BLOCKED" || status.state == "SUSPENDED")
            << status.state;

        EXPECT_EQ(hylafax::session_command(s, "JKILL", reply), 200) << s.last_reply;
        // The scheduler moves it to the done queue a moment later.
        for (int i = 0; i < 100 && status.state != "FAILED"; ++i) {
            // Polls every 50 ms, up to 100 times, about 5 s, for the move to FAILED.
            pause_ms(50);
            ASSERT_EQ(hylafax::job_status(s, job, status), hylafax::kJobFound) << s.last_reply;
        }
        EXPECT_EQ(status.state, "FAILED");
        EXPECT_EQ(status.status, "Job aborted by request");
        EXPECT_EQ(hylafax::job_status(s, "999999", status), hylafax::kJobUnknown);
        EXPECT_TRUE(hylafax::session_is_open(s));
        // A second session, as another node would have, sees the same job.
        hylafax::Session other;
        hylafax::session_init(other);
        // A session under another user name must see the same job number and state.
        ASSERT_TRUE(hylafax::session_open(other, server, "othernode")) << other.last_reply;
        EXPECT_EQ(hylafax::job_status(other, job, status), hylafax::kJobFound) << other.last_reply;
        EXPECT_EQ(status.state, "FAILED");
        hylafax::session_close(other);
        hylafax::session_close(s);
    }
    const std::string stop = std::string(PRIVATE_QUEUE) + " stop " + queue;
    // The queue is stopped even when opening failed. rmdir removes the folder only if the stop
    // script left it empty.
    EXPECT_EQ(std::system(stop.c_str()), 0);
    rmdir(dir);
#endif
}

} // namespace
