// The event that a Ctrl-Break sets while the break hook is installed, so that
// the multitasker's pause, which waits on it, ends at once. Internal to
// dos/windows.
#pragma once
#include <windows.h>

namespace dos {
namespace windows {

// break_wake_event: an auto-reset event, cleared when the break hook goes in
// and set by every Ctrl-Break while it is in; null when none could be made.
HANDLE break_wake_event();

} // namespace windows
} // namespace dos
