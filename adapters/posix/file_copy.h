// Copies that never write through a name someone else may have changed:
// into a new file made exclusively (no link followed), or into a folder
// others may write under a fresh name that one rename then puts in place.
#pragma once
#include <string>

namespace adapter {

// copy_into_new: the bytes of the open file FROM_FD into a new file NAME in
// folder DIR, made exclusively with O_NOFOLLOW and mode 0666 less the
// umask; fails when NAME exists in any form, or when more than LIMIT bytes
// come (a negative LIMIT sets none). On failure nothing is left.
bool copy_into_new(int from_fd, const char *dir, const char *name, long long limit,
                   std::string &error);

// place_in_folder: the bytes of the open file FROM_FD put in the current
// folder as NAME (a plain name): written through the descriptor of a new
// file under a fresh random name, then renamed onto NAME in one step, so a
// file or link planted under NAME is replaced, never written through, and
// nothing is done by NAME afterwards.
bool place_in_folder(int from_fd, const char *name, std::string &error);

} // namespace adapter
