// The server question of the set-up check: a connection and the server's
// greeting, within one time limit. (Until the project's HylaFAX client is
// there to ask for the status itself, the greeting is the answer: a server
// that greets is up and listening.)
#include "faxpost/server_probe.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// split_server: host and port of [user@]host[:port]; false for a text that
// cannot name a server.
bool split_server(const char *text, std::string &host, std::string &port)
{
    std::string s = text != nullptr && text[0] != '\0' ? text : "localhost";
    const size_t at = s.rfind('@');
    if (at != std::string::npos)
        s = s.substr(at + 1);
    port = "4559";
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos && s.find(':') == colon) {
        port = s.substr(colon + 1);
        s = s.substr(0, colon);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    if (s.empty())
        return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    host = s;
    return true;
}

} // namespace

#ifdef _WIN32

bool server_answers(const char *, unsigned, std::string &reply)
{
    reply = "not asked: this build cannot reach a server from the check";
    return false;
}

#else

bool server_answers(const char *faxserver, unsigned timeout_ms, std::string &reply)
{
    std::string host, port;
    if (!split_server(faxserver, host, port)) {
        reply = "not a server name";
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto left_ms = [&]() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        reply = std::string("no such host: ") + ::gai_strerror(rc);
        return false;
    }
    reply = "no answer";
    bool answered = false;
    for (addrinfo *a = found; a != nullptr && !answered && left_ms() > 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            reply = std::string("cannot connect: ") + std::strerror(errno);
            ::close(fd);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, left_ms()) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
            err != 0) {
            reply = err != 0 ? std::string("cannot connect: ") + std::strerror(err)
                             : std::string("no connection within the time limit");
            ::close(fd);
            continue;
        }
        // The greeting: "220 host server (HylaFAX (tm) Version ...) ready."
        std::string line;
        char buf[256];
        while (line.find('\n') == std::string::npos && line.size() < 512) {
            p = pollfd{fd, POLLIN, 0};
            if (::poll(&p, 1, left_ms()) != 1)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        const size_t end = line.find_first_of("\r\n");
        line = line.substr(0, end);
        if (line.size() >= 4 && line.compare(0, 3, "220") == 0 && (line[3] == ' ' || line[3] == '-')) {
            reply = line;
            answered = true;
        } else {
            reply = line.empty() ? "connected, but no greeting within the time limit"
                                 : "connected, but not greeted as a fax server does: " + line;
        }
    }
    ::freeaddrinfo(found);
    return answered;
}

#endif
