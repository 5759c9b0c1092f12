// One connection to a HylaFAX server's client protocol (hfaxd, port 4559):
// lines of text in, numbered replies out, as FTP has them, and a passive
// data connection for a document.
#pragma once
#include <string>

#include "adapters/windows/fax_rules.h"

namespace adapter {

struct Session {
    unsigned long long control;   // the socket, or ~0 when closed
    std::string host;             // the server as connected, for the data port
    std::string pending;          // bytes read past the last reply line
    std::string last_reply;       // the last reply's last line, for messages
};

// session_open: connects to SERVER and logs in as USER. False (with
// last_reply or a message in it) when the server cannot be reached or
// refuses the login; the session is closed then.
bool session_open(Session &s, const Server &server, const std::string &user);

// session_command: sends LINE (no line end) and reads the whole reply;
// returns its code (-1 when the connection failed). REPLY gets the last
// line.
int session_command(Session &s, const std::string &line, std::string &reply);

// session_store: stores BYTES as a new temporary file on the server (STOT
// over a passive data connection); NAME gets the server's name for it.
bool session_store(Session &s, const std::string &bytes, std::string &name);

// session_close: says goodbye and closes; harmless on a closed session.
void session_close(Session &s);

} // namespace adapter
