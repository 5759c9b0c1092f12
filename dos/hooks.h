// The Ctrl-Break hook (interrupt 1Bh) and the timer-tick hook (interrupt 1Ch).
// Installing a hook saves the current owner; while the hook is in place each
// event first calls the given handler and is then passed on to that owner;
// restoring puts the saved owner back exactly. One installation of each hook
// at a time.
//
// A handler runs in interrupt context (on POSIX, in a signal handler): it may
// only touch lock-free atomics or volatile sig_atomic_t data, and must return
// at once.
#pragma once

namespace dos {

using HookHandler = void (*)();

// break_hook_install: from now on every Ctrl-Break calls HANDLER and then goes
// on to the previous owner, so the system's own break handling still sees it.
// False when the hook could not be installed (nothing was changed then).
bool break_hook_install(HookHandler handler);

// break_hook_restore: the owner saved by break_hook_install is put back.
void break_hook_restore();

// tick_hook_install: from now on HANDLER is called once every timer tick
// (65536 / 1193182 s), and each tick is then passed on to the previous owner.
// False when the hook could not be installed (nothing was changed then).
bool tick_hook_install(HookHandler handler);

// tick_hook_restore: the timer ticks stop and the saved owner is put back.
void tick_hook_restore();

} // namespace dos
