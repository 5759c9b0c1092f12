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
// the caller's own path (not a converted file), held to FAX_DOCUMENT_DIRS;
// the document is read as caller_document.h says. Texts of the list and
// the server reach the log escaped.
int send_fax(const char *program, const char *number, const char *document, bool wait,
             bool callers);

} // namespace adapter
