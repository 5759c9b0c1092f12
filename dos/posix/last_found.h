// The entry that the directory search yielded last. A caller that deletes
// each file as the search yields it (the purge of INFILE) would otherwise
// have the same file looked up and its attributes read twice in a row;
// with a hundred thousand files that doubles the system calls. Internal to
// dos/posix.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {
namespace posix {

// take_last_found: when posix_text (a DOS path turned into POSIX text) names
// the entry that the search yielded last, hands back its POSIX path and the
// DOS attributes read for it then, and forgets it. Any call forgets it: it
// serves one delete right after its search step, nothing later.
bool take_last_found(const char *posix_text, char *native, size_t native_size, uint8_t &attrib);

} // namespace posix
} // namespace dos
