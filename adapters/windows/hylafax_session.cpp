// The client protocol's connection on Winsock: see hylafax_session.h.
#include "adapters/windows/hylafax_session.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace adapter {

namespace {

// The marker for a Session with no socket: drop sets it, session_command checks it, and
// session_open sets it first, so a failed open leaves the session closed.
const unsigned long long kClosed = ~0ULL;
// A server that goes quiet for this long is taken for gone.
const DWORD kReplyTimeoutMs = 60000;

SOCKET sock(const Session &s) { return static_cast<SOCKET>(s.control); }

bool winsock_ready()
{
    // The lambda runs once, on the first call. A WSAStartup failure is remembered, so every later
    // session_open fails at once without trying again.
    static bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// connect_to: a TCP connection to HOST:PORT (any address family), with the
// reply timeout on its reads and writes. INVALID_SOCKET on failure.
SOCKET connect_to(const std::string &host, const std::string &port)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return INVALID_SOCKET;
    SOCKET out = INVALID_SOCKET;
    // Each address getaddrinfo found is tried in order until one connects. A socket that fails is
    // closed, so only the returned socket stays open.
    for (addrinfo *a = found; a != nullptr && out == INVALID_SOCKET; a = a->ai_next) {
        SOCKET c = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (c == INVALID_SOCKET)
            continue;
        DWORD timeout = kReplyTimeoutMs;
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
        if (connect(c, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0)
            out = c;
        else
            closesocket(c);
    }
    freeaddrinfo(found);
    return out;
}

bool send_all(SOCKET c, const char *data, size_t size)
{
    while (size > 0) {
        // send takes an int length, so at most 65536 bytes go per call. Partial sends move data
        // on: 100000 bytes go as 65536, then the 34464 left, if each call sends all it is given.
        const int chunk = size > 65536 ? 65536 : static_cast<int>(size);
        const int sent = send(c, data, chunk, 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// read_line: one reply line, its line end dropped. False when the
// connection ends or fails first.
bool read_line(Session &s, std::string &line)
{
    for (;;) {
        const size_t end = s.pending.find('\n');
        if (end != std::string::npos) {
            line = s.pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            s.pending.erase(0, end + 1);
            return true;
        }
        // Checked before reading more, so pending cannot grow without bound while no line end
        // arrives.
        if (s.pending.size() > 65536)
            return false;   // no server sends such a line
        char buf[4096];
        const int got = recv(sock(s), buf, sizeof buf, 0);
        if (got <= 0)
            return false;
        s.pending.append(buf, static_cast<size_t>(got));
    }
}

// read_reply: a whole reply ("ddd-" lines up to the "ddd " one); its code,
// or -1.
int read_reply(Session &s)
{
    std::string line;
    if (!read_line(s, line))
        return -1;
    const int code = reply_code(line);
    if (code < 0)
        return -1;
    // A reply of several lines ends at the line that starts with its code and a blank. For
    // "220-a", "b", "220 ready" the result is 220, and last_reply is "220 ready".
    if (line.size() > 3 && line[3] == '-') {
        const std::string end = line.substr(0, 3) + " ";
        do {
            if (!read_line(s, line))
                return -1;
        } while (line.compare(0, 4, end) != 0);
    }
    s.last_reply = line;
    return code;
}

void drop(Session &s)
{
    // Safe to call twice: the second call finds kClosed and only sets it again.
    if (s.control != kClosed)
        closesocket(sock(s));
    s.control = kClosed;
}

} // namespace

bool session_open(Session &s, const Server &server, const std::string &user)
{
    s.control = kClosed;
    s.pending.clear();
    // Set before connecting, so every early false leaves a reason in the message. read_reply or
    // session_command replace it when the server answers.
    s.last_reply = "cannot reach " + server.host + " port " + server.port;
    if (!winsock_ready())
        return false;
    SOCKET c = connect_to(server.host, server.port);
    if (c == INVALID_SOCKET)
        return false;
    s.control = static_cast<unsigned long long>(c);
    s.host = server.host;
    std::string reply;
    // The server's greeting must be 220, read before anything is sent. Only then may USER go, and
    // it must get 230.
    if (read_reply(s) != 220 || session_command(s, "USER " + user, reply) != 230) {
        // 331 asks for a password: the server does not let this host in
        // without one (hosts.hfaxd).
        drop(s);
        return false;
    }
    return true;
}

int session_command(Session &s, const std::string &line, std::string &reply)
{
    reply.clear();
    if (s.control == kClosed)
        return -1;
    const std::string text = line + "\r\n";
    if (!send_all(sock(s), text.data(), text.size())) {
        drop(s);
        return -1;
    }
    const int code = read_reply(s);
    // A broken reply drops the socket, so later commands on this session return -1 at once without
    // sending.
    if (code < 0) {
        s.last_reply = "the connection to the server broke off";
        drop(s);
        return -1;
    }
    reply = s.last_reply;
    return code;
}

bool session_store(Session &s, const std::string &bytes, std::string &name)
{
    std::string reply;
    unsigned port = 0;
    // Passive mode: the server names a port in the 227 reply. The data connection to it is opened
    // before STOT, which the server answers with 150 or 125 once the data can flow.
    if (session_command(s, "TYPE I", reply) != 200 || session_command(s, "PASV", reply) != 227 ||
        !passive_port(reply, port))
        return false;
    SOCKET data = connect_to(s.host, std::to_string(port));
    if (data == INVALID_SOCKET) {
        s.last_reply = "cannot open the data connection to " + s.host + " port " + std::to_string(port);
        return false;
    }
    const int code = session_command(s, "STOT", reply);
    if (code != 150 && code != 125) {
        closesocket(data);
        return false;
    }
    std::string first_name;
    // The stored file's name may appear in the first reply or in the final 226. The final one
    // wins, and the first is the fallback.
    const bool named = stored_file(reply, first_name);
    const bool sent = send_all(data, bytes.data(), bytes.size());
    // Shutting down the sending side tells the server the document has ended, and the server then
    // sends its final reply.
    shutdown(data, SD_SEND);
    closesocket(data);
    // read_reply runs before sent is tested, so the final reply is read even after a failed send.
    // The next command does not then meet a stale reply.
    if (read_reply(s) != 226 || !sent)
        return false;
    if (stored_file(s.last_reply, name))
        return true;
    name = first_name;
    return named;
}

void session_close(Session &s)
{
    if (s.control == kClosed)
        return;
    std::string reply;
    // QUIT's answer is not checked, since drop closes the socket either way.
    session_command(s, "QUIT", reply);
    drop(s);
}

} // namespace adapter
