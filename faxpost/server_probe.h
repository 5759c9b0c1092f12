// The set-up check's question to the fax server: does the HylaFAX server
// the adapters would send through answer now?
#pragma once
#include <string>

// The time the check gives the server: a node's check must not hang.
const unsigned kServerProbeMs = 3000;

// server_answers: whether the HylaFAX server named as FAXSERVER names it
// ([user@]host[:port]; null or empty: the local server, port 4559) answers
// within timeout_ms. REPLY gets its answer or why there was none, as the
// server's bytes (escape them before showing them).
bool server_answers(const char *faxserver, unsigned timeout_ms, std::string &reply);
