// What the program found SIGPIPE set to when it started, for the children it
// starts: they get that back, not the program's own choice to ignore it.
// Internal to dos/posix.
#pragma once

namespace dos {
namespace posix {

// pipe_signal_was_ignored: SIGPIPE was already ignored when console_start ran.
bool pipe_signal_was_ignored();

} // namespace posix
} // namespace dos
