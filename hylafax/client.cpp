// The HylaFAX client protocol: see client.h. The protocol is written once;
// only the few socket calls below differ between Winsock and POSIX.
#include "hylafax/client.h"

#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace hylafax {

namespace {

// ---------------------------------------------------------------------------
// The socket calls, one body per system. Sockets are non-blocking: every
// wait goes through net_wait with the time left of the exchange.

#ifdef _WIN32
typedef SOCKET Socket;
const Socket kNoSocket = INVALID_SOCKET;

bool net_start()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// net_socket: a non-blocking socket that no child program inherits (Winsock
// sockets are inheritable handles by default).
Socket net_socket(const addrinfo *a)
{
    Socket c = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (c == INVALID_SOCKET)
        return c;
    SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    if (ioctlsocket(c, FIONBIO, &on) != 0) {
        closesocket(c);
        return INVALID_SOCKET;
    }
    return c;
}

void net_close(Socket c) { closesocket(c); }

// net_busy: the last call would have blocked (or a connect is under way).
bool net_busy()
{
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == WSAEINTR;
}

// net_wait: 1 when C can be read (or written, WRITE), 0 when MS passed
// first, -1 on an error. A failed connect shows in the exception set; only
// a connect (or write) waits on it, since a server's urgent data marks it
// too and would wake a read at once, over and over, until the deadline.
int net_wait(Socket c, bool write, int ms)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(c, &ready);
    FD_SET(c, &failed);
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, write ? &failed : nullptr, &tv);
    if (n < 0)
        return -1;
    return n > 0 ? 1 : 0;
}

long net_send(Socket c, const char *data, size_t size)
{
    return send(c, data, size > 65536 ? 65536 : static_cast<int>(size), 0);
}

long net_recv(Socket c, char *buf, size_t size)
{
    return recv(c, buf, static_cast<int>(size), 0);
}

void net_end_sending(Socket c) { shutdown(c, SD_SEND); }

#else
typedef int Socket;
const Socket kNoSocket = -1;

bool net_start() { return true; }

// net_socket: a non-blocking socket that no child program inherits.
Socket net_socket(const addrinfo *a)
{
    return socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
}

void net_close(Socket c) { close(c); }

bool net_busy() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR; }

// net_wait: 1 when C can be read (or written, WRITE), 0 when MS passed
// first or a signal came, -1 on an error.
int net_wait(Socket c, bool write, int ms)
{
    pollfd p;
    p.fd = c;
    p.events = write ? POLLOUT : POLLIN;
    p.revents = 0;
    const int n = poll(&p, 1, ms);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

// net_send: MSG_NOSIGNAL, so that a server gone away is an error here and
// no SIGPIPE that ends the program.
long net_send(Socket c, const char *data, size_t size) { return send(c, data, size, MSG_NOSIGNAL); }

long net_recv(Socket c, char *buf, size_t size) { return recv(c, buf, size, 0); }

void net_end_sending(Socket c) { shutdown(c, SHUT_WR); }
#endif

// ---------------------------------------------------------------------------
// The protocol, the same on every system.

typedef std::chrono::steady_clock Clock;

const unsigned long long kClosed = ~0ULL;
// No server sends a reply line or a reply longer than these: the session
// ends there rather than hold whatever a hostile server sends.
const size_t kMaxLine = 16384;
const size_t kMaxReply = 262144;
// The goodbye is a courtesy: it never holds the program long.
const unsigned kQuitMs = 5000;

Socket sock(const Session &s) { return static_cast<Socket>(s.control); }

Clock::time_point deadline_in(unsigned long long ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// time_left: the milliseconds until DEADLINE, at least 1 while it lies
// ahead, 0 once it has passed.
int time_left(Clock::time_point deadline)
{
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
        return 0;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// wait_for: waits until C can be read (or written) or DEADLINE passes.
// False when the deadline passed or the wait failed; WHY says which.
bool wait_for(Socket c, bool write, Clock::time_point deadline, std::string &why)
{
    for (;;) {
        const int left = time_left(deadline);
        if (left == 0) {
            why = "the server did not answer in time";
            return false;
        }
        const int n = net_wait(c, write, left);
        if (n > 0)
            return true;
        if (n < 0) {
            why = "the connection to the server failed";
            return false;
        }
    }
}

// connect_to: a TCP connection to HOST:PORT (any address family) by
// DEADLINE; kNoSocket with WHY on failure.
Socket connect_to(const std::string &host, const std::string &port, Clock::time_point deadline,
                  std::string &why)
{
    why = "cannot reach " + host + " port " + port;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        why = "cannot find the host " + host;
        return kNoSocket;
    }
    Socket out = kNoSocket;
    for (addrinfo *a = found; a != nullptr && out == kNoSocket; a = a->ai_next) {
        const Socket c = net_socket(a);
        if (c == kNoSocket)
            continue;
        bool connected = connect(c, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
        if (!connected && net_busy()) {
            std::string waited;
            if (wait_for(c, true, deadline, waited)) {
                int error = 0;
                socklen_t size = sizeof error;
                connected = getsockopt(c, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) == 0 &&
                            error == 0;
            } else if (time_left(deadline) == 0) {
                why = "cannot reach " + host + " port " + port + " in time";
            }
        }
        if (connected)
            out = c;
        else
            net_close(c);
    }
    freeaddrinfo(found);
    return out;
}

bool send_all(Socket c, const char *data, size_t size, Clock::time_point deadline, std::string &why)
{
    while (size > 0) {
        const long sent = net_send(c, data, size);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && net_busy()) {
            if (!wait_for(c, true, deadline, why))
                return false;
            continue;
        }
        why = "the connection to the server broke off";
        return false;
    }
    return true;
}

void drop(Session &s)
{
    if (s.control != kClosed)
        net_close(sock(s));
    s.control = kClosed;
    s.pending.clear();
    s.pending.shrink_to_fit();
}

// fail: the exchange failed for WHY: the session ends, as no later reply
// could be told from this one's remains.
int fail(Session &s, const std::string &why)
{
    s.last_reply = why;
    drop(s);
    return -1;
}

// read_line: one reply line by DEADLINE, its line end dropped. False, WHY
// set, when the connection ends or fails first or the line grows too long.
bool read_line(Session &s, std::string &line, Clock::time_point deadline, std::string &why)
{
    for (;;) {
        const size_t end = s.pending.find('\n');
        if (end != std::string::npos) {
            line.assign(s.pending, 0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            s.pending.erase(0, end + 1);
            if (line.size() > kMaxLine) {
                why = "the server sent a reply line longer than " + std::to_string(kMaxLine) + " bytes";
                return false;
            }
            return true;
        }
        if (s.pending.size() > kMaxLine) {
            why = "the server sent a reply line longer than " + std::to_string(kMaxLine) + " bytes";
            return false;
        }
        char buf[4096];
        const long got = net_recv(sock(s), buf, sizeof buf);
        if (got > 0) {
            s.pending.append(buf, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && net_busy()) {
            if (!wait_for(sock(s), false, deadline, why))
                return false;
            continue;
        }
        why = "the connection to the server broke off";
        return false;
    }
}

// read_reply: a whole reply ("ddd-" lines up to the "ddd " one) by
// DEADLINE; its code, or -1 with the session closed.
int read_reply(Session &s, Reply &reply, Clock::time_point deadline)
{
    reply.code = -1;
    reply.last.clear();
    reply.text.clear();
    std::string line, why;
    if (!read_line(s, line, deadline, why))
        return fail(s, why);
    const int code = reply_code(line);
    if (code < 0)
        return fail(s, "the server sent no reply code");
    reply.text = line + '\n';
    if (line.size() > 3 && line[3] == '-') {
        const std::string end = line.substr(0, 3) + " ";
        do {
            if (!read_line(s, line, deadline, why))
                return fail(s, why);
            reply.text += line + '\n';
            if (reply.text.size() > kMaxReply)
                return fail(s, "the server sent a reply longer than " + std::to_string(kMaxReply) +
                                   " bytes");
        } while (line.compare(0, 4, end) != 0);
    }
    reply.code = code;
    reply.last = line;
    s.last_reply = line;
    return code;
}

// exchange: LINE sent and its whole reply read by DEADLINE.
int exchange(Session &s, const std::string &line, Reply &reply, Clock::time_point deadline)
{
    reply.code = -1;
    reply.last.clear();
    reply.text.clear();
    if (s.control == kClosed) {
        s.last_reply = "not connected to the server";
        return -1;
    }
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        s.last_reply = "refused to send a command holding a line end";
        return -1;
    }
    const std::string text = line + "\r\n";
    std::string why;
    if (!send_all(sock(s), text.data(), text.size(), deadline, why))
        return fail(s, why);
    return read_reply(s, reply, deadline);
}

bool all_digits(const std::string &s, size_t most)
{
    if (s.empty() || s.size() > most)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool word_ok(const std::string &s)
{
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return !s.empty();
}

} // namespace

bool parse_server(const char *text, Server &out)
{
    if (text == nullptr)
        return false;
    std::string s(text);
    Server server;
    server.port = "4559";
    const size_t at = s.rfind('@');
    if (at != std::string::npos) {
        server.user = s.substr(0, at);
        s.erase(0, at + 1);
        if (!login_name_ok(server.user))
            return false;
    }
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos && s.find(':') == colon) {
        server.port = s.substr(colon + 1);
        s.erase(colon);
        if (!all_digits(server.port, 5) || std::stoul(server.port) > 65535 || std::stoul(server.port) == 0)
            return false;
    }
    if (!word_ok(s))
        return false;
    server.host = s;
    out = server;
    return true;
}

bool login_name_ok(const std::string &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

void session_init(Session &s, unsigned timeout_ms)
{
    s.control = kClosed;
    s.host.clear();
    s.pending.clear();
    s.last_reply.clear();
    s.timeout_ms = timeout_ms;
}

bool session_is_open(const Session &s) { return s.control != kClosed; }

bool session_open(Session &s, const Server &server, const std::string &user)
{
    drop(s);
    s.pending.clear();
    if (!login_name_ok(user)) {
        s.last_reply = "the login name is not one plain word";
        return false;
    }
    if (!net_start()) {
        s.last_reply = "the network is not available";
        return false;
    }
    const Clock::time_point deadline = deadline_in(s.timeout_ms);
    std::string why;
    const Socket c = connect_to(server.host, server.port, deadline, why);
    if (c == kNoSocket) {
        s.last_reply = why;
        return false;
    }
    s.control = static_cast<unsigned long long>(c);
    s.host = server.host;
    Reply reply;
    if (read_reply(s, reply, deadline) < 0)
        return false;
    if (reply.code != 220) {
        fail(s, "the server did not greet: " + reply.last);
        return false;
    }
    const int code = exchange(s, "USER " + user, reply, deadline);
    if (code < 0)
        return false;
    if (code != 230) {
        // 331 asks for a password: this host is not let in without one.
        fail(s, "the server refused the login of " + user + ": " + reply.last);
        return false;
    }
    return true;
}

int session_command(Session &s, const std::string &line, Reply &reply)
{
    return exchange(s, line, reply, deadline_in(s.timeout_ms));
}

bool session_store(Session &s, const std::string &bytes, std::string &name)
{
    const Clock::time_point deadline = deadline_in(s.timeout_ms + (bytes.size() / 16384) * 1000ULL);
    Reply reply;
    unsigned port = 0;
    if (exchange(s, "TYPE I", reply, deadline) != 200)
        return false;
    if (exchange(s, "PASV", reply, deadline) != 227)
        return false;
    if (!passive_port(reply.last, port)) {
        s.last_reply = "the server named no data port: " + reply.last;
        return false;
    }
    std::string why;
    const Socket data = connect_to(s.host, std::to_string(port), deadline, why);
    if (data == kNoSocket) {
        s.last_reply = "cannot open the data connection: " + why;
        return false;
    }
    const int code = exchange(s, "STOT", reply, deadline);
    if (code != 150 && code != 125) {
        net_close(data);
        return false;
    }
    std::string first_name;
    const bool named = stored_file(reply.last, first_name);
    std::string sent_why;
    const bool sent = send_all(data, bytes.data(), bytes.size(), deadline, sent_why);
    net_end_sending(data);
    net_close(data);
    if (read_reply(s, reply, deadline) < 0)
        return false;
    if (reply.code != 226 || !sent) {
        s.last_reply = sent ? reply.last : "the document was not sent whole: " + sent_why;
        return false;
    }
    if (stored_file(reply.last, name))
        return true;
    name = first_name;
    if (!named)
        s.last_reply = "the server named no stored file: " + reply.last;
    return named;
}

JobAnswer job_status(Session &s, const std::string &job, JobStatus &out)
{
    out.state.clear();
    out.status.clear();
    if (!all_digits(job, 9)) {
        s.last_reply = "not a job number: " + job;
        return kJobUnknown;
    }
    const Clock::time_point deadline = deadline_in(s.timeout_ms);
    Reply reply;
    const int code = exchange(s, "JOB " + job, reply, deadline);
    if (code >= 500 && code <= 599)
        return kJobUnknown;   // "500 Cannot set job 7; job does not exist"
    if (code != 200)
        return kJobNoAnswer;
    if (exchange(s, "JPARM STATE", reply, deadline) != 213)
        return kJobNoAnswer;
    const std::string state = reply_text(reply.last);
    if (exchange(s, "JPARM STATUS", reply, deadline) != 213)
        return kJobNoAnswer;
    out.state = state;
    out.status = reply_text(reply.last);
    return kJobFound;
}

void session_close(Session &s)
{
    if (s.control == kClosed)
        return;
    Reply reply;
    exchange(s, "QUIT", reply, deadline_in(s.timeout_ms < kQuitMs ? s.timeout_ms : kQuitMs));
    drop(s);
}

int reply_code(const std::string &line)
{
    if (line.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (line[static_cast<size_t>(i)] < '0' || line[static_cast<size_t>(i)] > '9')
            return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::string reply_text(const std::string &line)
{
    if (line.size() <= 4)
        return std::string();
    std::string text = line.substr(4);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool passive_port(const std::string &reply, unsigned &port)
{
    const size_t open = reply.find('(');
    const size_t close = reply.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    unsigned numbers[6];
    int count = 0;
    unsigned value = 0;
    bool digits = false;
    for (size_t i = open + 1; i <= close; ++i) {
        const char c = reply[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            digits = true;
            if (value > 255)
                return false;
        } else if (c == ',' || c == ')') {
            if (!digits || count == 6)
                return false;
            numbers[count++] = value;
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
    if (count != 6)
        return false;
    port = numbers[4] * 256 + numbers[5];
    return port != 0;
}

bool stored_file(const std::string &reply, std::string &name)
{
    const size_t at = reply.find("FILE: ");
    if (at == std::string::npos)
        return false;
    size_t start = at + 6, end = start;
    while (end < reply.size() && reply[end] != ' ' && reply[end] != ')' && reply[end] != '\r' &&
           reply[end] != '\n')
        ++end;
    if (end == start)
        return false;
    const std::string found = reply.substr(start, end - start);
    // A stored name goes back in a JPARM DOCUMENT command: one word, and a
    // plain one.
    for (char c : found)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F || c == '"')
            return false;
    name = found;
    return true;
}

bool new_job_id(const std::string &reply, std::string &id)
{
    const size_t at = reply.find("jobid: ");
    if (at == std::string::npos)
        return false;
    size_t start = at + 7, end = start;
    while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9')
        ++end;
    if (end == start || end - start > 9)
        return false;
    id = reply.substr(start, end - start);
    return true;
}

} // namespace hylafax
