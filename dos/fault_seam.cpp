// The fault seam's bookkeeping: one armed fault per operation at a time.
#include "dos/fault_seam.h"

#include <cerrno>

namespace dos {
namespace fault {

bool g_active = false;

namespace {

struct Armed {
    unsigned seen;          // calls since the reset
    unsigned nth;           // the call to act on (0: none)
    Action action;          // kFail or kShortWrite, or kProceed with a hook
    int error;
    size_t short_count;
    void (*hook)(void *);
    void *hook_arg;
};

Armed g_ops[kOpCount];

Armed &arm(Op op, unsigned nth)
{
    Armed &a = g_ops[op];
    a.nth = a.seen + nth;
    a.hook = nullptr;
    a.hook_arg = nullptr;
    g_active = true;
    return a;
}

} // namespace

void fail_nth(Op op, unsigned nth, int error)
{
    Armed &a = arm(op, nth);
    a.action = kFail;
    a.error = error;
}

void short_write_nth(unsigned nth, size_t count)
{
    Armed &a = arm(kWrite, nth);
    a.action = kShortWrite;
    a.short_count = count;
}

void before_nth(Op op, unsigned nth, void (*hook)(void *), void *arg)
{
    Armed &a = arm(op, nth);
    a.action = kProceed;
    a.hook = hook;
    a.hook_arg = arg;
}

unsigned calls(Op op) { return g_ops[op].seen; }

void watch() { g_active = true; }

void reset()
{
    for (Armed &a : g_ops)
        a = Armed{};
    g_active = false;
}

Action consult_slow(Op op, size_t &short_count)
{
    Armed &a = g_ops[op];
    ++a.seen;
    if (a.nth == 0 || a.seen != a.nth)
        return kProceed;
    a.nth = 0;
    if (a.hook) {
        a.hook(a.hook_arg);
        return kProceed;
    }
    if (a.action == kFail)
        errno = a.error;
    else if (a.action == kShortWrite && a.short_count < short_count)
        short_count = a.short_count;
    return a.action;
}

} // namespace fault
} // namespace dos
