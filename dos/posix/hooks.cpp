// The Ctrl-Break and timer-tick hooks on POSIX. Ctrl-Break is SIGINT; the
// timer tick is SIGALRM from the interval timer, one every tick period.
// What owned each signal before is kept twice: the whole sigaction, put back
// on restore, and its handler in lock-free atomics, which is all that the
// signal handlers below may read.
#include "dos/hooks.h"

#include <atomic>
#include <cerrno>

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

namespace dos {
namespace {

using PlainHandler = void (*)(int);
using InfoHandler = void (*)(int, siginfo_t *, void *);

enum PreviousKind : int {
    kPreviousDefault,   // SIG_DFL
    kPreviousIgnored,   // SIG_IGN
    kPreviousPlain,     // a handler taking the signal number
    kPreviousInfo,      // an SA_SIGINFO handler
};

struct SavedOwner {
    struct sigaction action;                // put back by the restore
    std::atomic<int> kind{kPreviousDefault};
    std::atomic<PlainHandler> plain{nullptr};
    std::atomic<InfoHandler> info{nullptr};
    std::atomic<HookHandler> hook{nullptr}; // the handler we were given
    bool installed = false;                 // only touched outside the handlers
};

static_assert(std::atomic<int>::is_always_lock_free, "handlers need lock-free atomics");
static_assert(std::atomic<PlainHandler>::is_always_lock_free, "handlers need lock-free atomics");
static_assert(std::atomic<InfoHandler>::is_always_lock_free, "handlers need lock-free atomics");
static_assert(std::atomic<HookHandler>::is_always_lock_free, "handlers need lock-free atomics");

SavedOwner g_break;
SavedOwner g_tick;
struct itimerval g_saved_timer;   // the interval timer the tick hook held

// The interval timer's period: one BIOS tick, 65536 / 1193182 s.
constexpr long kTickMicros = 54925;

void remember(SavedOwner &owner, const struct sigaction &previous, HookHandler hook)
{
    owner.action = previous;
    if (previous.sa_flags & SA_SIGINFO) {
        owner.info.store(previous.sa_sigaction);
        owner.kind.store(kPreviousInfo);
    } else if (previous.sa_handler == SIG_DFL) {
        owner.kind.store(kPreviousDefault);
    } else if (previous.sa_handler == SIG_IGN) {
        owner.kind.store(kPreviousIgnored);
    } else {
        owner.plain.store(previous.sa_handler);
        owner.kind.store(kPreviousPlain);
    }
    owner.hook.store(hook);
}

// pass_on: hands the signal to a previous owner that installed a handler.
void pass_on(const SavedOwner &owner, int sig, siginfo_t *info, void *context)
{
    switch (owner.kind.load()) {
    case kPreviousPlain:
        owner.plain.load()(sig);
        break;
    case kPreviousInfo:
        owner.info.load()(sig, info, context);
        break;
    default:
        break;
    }
}

void break_signal(int sig, siginfo_t *info, void *context)
{
    int saved_errno = errno;
    HookHandler hook = g_break.hook.load();
    if (hook != nullptr)
        hook();
    if (g_break.kind.load() == kPreviousDefault) {
        // The system's own break handling ends the program. With the default
        // action back, the signal raised here stays blocked until this
        // handler returns and is then acted on as if we had never been here.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGINT, &fallback, nullptr);
        raise(SIGINT);
    } else {
        // An ignored SIGINT stays ignored: the break flag is all it does.
        pass_on(g_break, sig, info, context);
    }
    errno = saved_errno;
}

// The BIOS's own timer-tick vector is a bare return, and a SIGALRM nobody
// handles would end the program, so a tick is passed on only to a handler.
void tick_signal(int sig, siginfo_t *info, void *context)
{
    int saved_errno = errno;
    HookHandler hook = g_tick.hook.load();
    if (hook != nullptr)
        hook();
    pass_on(g_tick, sig, info, context);
    errno = saved_errno;
}

bool install(SavedOwner &owner, int sig, HookHandler hook, InfoHandler ours)
{
    if (owner.installed)
        return false;
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0)
        return false;
    remember(owner, previous, hook);
    struct sigaction action {};
    action.sa_sigaction = ours;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(sig, &action, nullptr) != 0)
        return false;
    owner.installed = true;
    return true;
}

} // namespace

bool break_hook_install(HookHandler handler)
{
    return install(g_break, SIGINT, handler, break_signal);
}

void break_hook_restore()
{
    if (!g_break.installed)
        return;
    sigaction(SIGINT, &g_break.action, nullptr);
    g_break.installed = false;
}

bool tick_hook_install(HookHandler handler)
{
    if (!install(g_tick, SIGALRM, handler, tick_signal))
        return false;
    struct itimerval ticking {};
    ticking.it_interval.tv_usec = kTickMicros;
    ticking.it_value.tv_usec = kTickMicros;
    if (setitimer(ITIMER_REAL, &ticking, &g_saved_timer) != 0) {
        sigaction(SIGALRM, &g_tick.action, nullptr);
        g_tick.installed = false;
        return false;
    }
    return true;
}

void tick_hook_restore()
{
    if (!g_tick.installed)
        return;
    // Stop our ticks with SIGALRM held, and swallow one that is already on
    // its way, so that it cannot reach a previous owner whose default action
    // would end the program. The previous owner's own timer resumes with the
    // time it had left when the hook took over.
    sigset_t alarm_only, previous_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm_only, &previous_mask);
    struct itimerval stopped {};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGALRM)) {
        struct timespec no_wait {};
        sigtimedwait(&alarm_only, nullptr, &no_wait);
    }
    sigaction(SIGALRM, &g_tick.action, nullptr);
    setitimer(ITIMER_REAL, &g_saved_timer, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    g_tick.installed = false;
}

} // namespace dos
