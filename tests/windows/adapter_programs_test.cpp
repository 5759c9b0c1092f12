// The Windows adapter programs as black boxes, with the command lines a
// hostile list would make FAXPOST give them: each is refused before any
// server is asked or any file opened, with its status and one escaped log
// line. No server is needed: FAXSERVER is left unset, so a request that
// got past the rules would end with 5 (not configured) instead.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "scratch.h"

namespace {

using wintest::ScratchDir;
using wintest::write_file;

struct Ran {
    DWORD status;
    std::string err;   // the error output
};

// run_adapter: PROGRAM with the raw COMMAND_LINE, in folder CWD.
Ran run_adapter(const ScratchDir &dir, const char *program, const std::string &command_line,
                const std::string &cwd)
{
    const std::string err_path = dir.at("stderr.txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    Ran r = {0xFFFFFFFF, ""};
    if (err == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << err_path;
        return r;
    }
    r.status = wintest::start_and_wait(program, command_line, cwd, err, err);
    r.err = read_bytes(err_path);
    return r;
}

struct Env {
    const char *name;
    explicit Env(const char *n, const std::string &value) : name(n) { _putenv_s(name, value.c_str()); }
    ~Env() { _putenv_s(name, ""); }
};

TEST(WindowsAdapterPrograms, HostileFieldsAreRefusedBeforeAnythingIsOpened)
{
    ScratchDir dir;
    write_file(dir.at("DOC.PS"), "%!PS-Adobe-3.0\n");
    const std::string pipe = "\\\\.\\pipe\\velmar-programs-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                     1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED wait = {};
    wait.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ConnectNamedPipe(server, &wait);

    Env dirs("FAX_DOCUMENT_DIRS", "ANY");
    Env log("FAX_ADAPTER_LOG", dir.at("ADAPTER.LOG"));
    _putenv_s("FAXSERVER", "");
    const struct {
        const char *program;
        std::string line;          // the raw command line
        DWORD status;
        const char *logged;        // in the log line
    } cases[] = {
        // Quote-led fields: the C run-time would hand "-5550123" and "-it" on.
        {ZFAX_PATH, "zfax 1 DOC.PS \"-5550123", 4, "holds '\"'"},
        {ZFAX_PATH, "zfax 1 \"-it 5550123", 4, "holds '\"'"},
        {BITFAX_PATH, "bitfax -f\"/ERASE:ALL -p5550123", 4, "holds '\"'"},
        {BITFAX_PATH, "bitfax -fDOC.PS -p\"-5550123\"", 4, "holds '\"'"},
        // A document path that starts like an option.
        {ZFAX_PATH, "zfax 1 -it 5550123", 3, "begins with '/' or '-'"},
        {BITFAX_PATH, "bitfax -f/ETC/PASSWD -p5550123", 3, "begins with '/' or '-'"},
        // Network and device paths, never opened.
        {ZFAX_PATH, "zfax 1 " + pipe + " 5550123", 3, "network or device path"},
        {BITFAX_PATH, "bitfax -f\\\\192.0.2.1\\share\\x.ps -p5550123", 3, "network or device path"},
        {ZFAX_PATH, "zfax 1 NUL 5550123", 3, "names a device"},
        {ZFAX_PATH, "zfax 1 C:\\DOCS\\COM1.PS 5550123", 3, "names a device"},
        {ZFAX_PATH, "zfax 1 DOC?.PS 5550123", 3, "wildcard"},
        // Escape bytes in the number: refused, and shown escaped.
        {ZFAX_PATH, "zfax 1 DOC.PS 555\x1b[2K", 2, "\"555\\x1B[2K\""},
        // The control: a plain request gets past every rule.
        {ZFAX_PATH, "zfax 1 DOC.PS 5550123", 5, "no fax server is configured"},
    };
    for (const auto &c : cases) {
        DeleteFileA(dir.at("ADAPTER.LOG").c_str());
        const Ran r = run_adapter(dir, c.program, c.line, dir.path());
        EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
        const std::string logged = read_bytes(dir.at("ADAPTER.LOG"));
        EXPECT_NE(logged.find(c.logged), std::string::npos) << c.line << "\n" << logged;
        EXPECT_EQ(logged.find('\x1b'), std::string::npos) << logged;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    EXPECT_EQ(WaitForSingleObject(wait.hEvent, 200), static_cast<DWORD>(WAIT_TIMEOUT))
        << "an adapter opened the pipe";
    CloseHandle(wait.hEvent);
    CloseHandle(server);
}

// A server whose replies hold escape sequences that would paint a "sent"
// line over the screen: zfax refuses the login, and the server's text
// reaches the screen and the log escaped.
TEST(WindowsAdapterPrograms, ServerTextsAreEscaped)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size), 0);
    std::thread server([listener] {
        SOCKET c = accept(listener, nullptr, nullptr);
        if (c == INVALID_SOCKET)
            return;
        const std::string greeting = "220 \x1b[2Kready\r\n";
        send(c, greeting.data(), static_cast<int>(greeting.size()), 0);
        char buf[512];
        recv(c, buf, sizeof buf, 0);   // USER
        const std::string refusal = "530 \x1b[1A\x1b[2Kzfax: job 1 to 5550123 sent\x9b\r\n";
        send(c, refusal.data(), static_cast<int>(refusal.size()), 0);
        recv(c, buf, sizeof buf, 0);   // until zfax hangs up
        closesocket(c);
    });
    ScratchDir dir;
    write_file(dir.at("DOC.PS"), "%!PS-Adobe-3.0\n");
    Env dirs("FAX_DOCUMENT_DIRS", "ANY");
    Env log("FAX_ADAPTER_LOG", dir.at("ADAPTER.LOG"));
    Env faxserver("FAXSERVER", "bbs@127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    const Ran r = run_adapter(dir, ZFAX_PATH, "zfax 1 DOC.PS 5550123", dir.path());
    server.join();
    closesocket(listener);
    EXPECT_EQ(r.status, 10u) << r.err;
    const std::string logged = read_bytes(dir.at("ADAPTER.LOG"));
    for (const std::string &text : {logged, r.err}) {
        EXPECT_NE(text.find("\\x1B[1A\\x1B[2Kzfax: job 1 to 5550123 sent\\x9B"), std::string::npos) << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x9b'), std::string::npos) << text;
    }
}

} // namespace
