// A seam for the fault tests: makes the Nth open, read, write, delete or
// launch from the moment it is armed fail with a chosen error, cut a write
// short, or run a hook just before the real call (to pull a file away between
// a directory search and its deletion, say). The platform bodies ask it
// before each of these calls; while nothing is armed that costs one test of
// a flag.
#pragma once
#include <cstddef>

namespace dos {
namespace fault {

// kFind is one step of a directory search (find_first's first step
// included), asked before the step reads the directory.
enum Op { kOpen, kWrite, kDelete, kLaunch, kRead, kFind, kOpCount };

// What the body does with the call the seam hands back.
enum Action {
    kProceed,     // make the real call
    kFail,        // fail it: errno is set, the call gives its failure value
    kShortWrite,  // write only the first short_count bytes (writes only)
};

// fail_nth: the Nth call of OP from now on (1 = the next) fails with ERROR.
void fail_nth(Op op, unsigned nth, int error);
// short_write_nth: the Nth write from now on writes only COUNT bytes.
void short_write_nth(unsigned nth, size_t count);
// before_nth: HOOK(ARG) runs just before the Nth call of OP, which is then
// made for real.
void before_nth(Op op, unsigned nth, void (*hook)(void *), void *arg);
// calls: how many calls of OP the seam has seen since the last reset.
unsigned calls(Op op);
// watch: count the calls without arming anything.
void watch();
// reset: nothing armed, nothing counted, counters at zero.
void reset();

extern bool g_active; // something is armed or being counted

// consult: for the bodies. For kShortWrite, COUNT (the bytes asked for)
// is cut down to the bytes to write.
Action consult_slow(Op op, size_t &count);
inline Action consult(Op op, size_t &count)
{
    return g_active ? consult_slow(op, count) : kProceed;
}

} // namespace fault
} // namespace dos
