// The argument string of a launch cut into the child's words. Internal to
// dos/posix; on its own so that the fuzz tests can reach it.
#pragma once

namespace dos {
namespace posix {

// split_words: ARGS (at most 125 characters) cut at runs of blanks and tabs,
// as a DOS program's start-up code cuts its command tail; no quoting, no
// expansion. BUF (room for ARGS and its NUL) holds the words; at most
// MAX_WORDS of them go into WORDS. Returns their count.
int split_words(const char *args, char *buf, char **words, int max_words);

} // namespace posix
} // namespace dos
