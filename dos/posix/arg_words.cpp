// Cutting a launch's argument string into the child's words.
#include "dos/posix/arg_words.h"

#include <cstring>

namespace dos {
namespace posix {

int split_words(const char *args, char *buf, char **words, int max_words)
{
    std::strcpy(buf, args);
    int count = 0;
    char *p = buf;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0' || count == max_words)
            break;
        words[count++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        if (*p != '\0')
            *p++ = '\0';
    }
    return count;
}

} // namespace posix
} // namespace dos
