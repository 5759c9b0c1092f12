// Handing one fax to the HylaFAX server named by FAXSERVER, exactly once.
#pragma once
#include <string>

namespace adapter {

// send_fax: submits DOCUMENT (a DOS path as the list holds it) to NUMBER
// and returns a Status (fax_rules.h). With WAIT (zfax, whose caller is told
// SENT or FAILED) it waits for the job's final state: done gives kSent,
// failed or removed kFailed; a job not finished after FAX_WAIT_SECONDS
// (default 900) is removed from the queue and gives kTimedOut, or kSent
// when it got sent meanwhile, or kUnknown when its removal cannot be
// confirmed. Without WAIT it returns once the job is queued. The job is
// submitted once at most, whatever happens afterwards. CALLERS: DOCUMENT is
// the caller's own path (not a converted file), held to FAX_DOCUMENT_DIRS.
int send_fax(const char *program, const char *number, const char *document, bool wait,
             bool callers);

// read_document: the whole file at the DOS path DOCUMENT; false when it is
// missing or cannot be read, or, for a caller's document (CALLERS), when
// FAX_DOCUMENT_DIRS is set (absolute folders separated by ';') and the file,
// every link resolved, lies in none of them: a caller may name any path, and
// must not have any file the node can read faxed to them.
bool read_document(const char *program, const char *document, std::string &bytes, bool callers);

} // namespace adapter
