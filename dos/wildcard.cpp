// DOS file name patterns. Only what the directory search needs: the
// pattern's last part against one directory entry's name.
#include "dos/wildcard.h"

namespace dos {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The pattern runs from p to pe (pe excluded); the name is NUL-terminated.
bool match_from(const char *p, const char *pe, const char *n) {
    for (;;) {
        if (p == pe) return *n == '\0';
        if (*n == '\0') {
            // What is left of the pattern must be able to match nothing:
            // '*', '?' (the blank padding), and a final '.' or ".*".
            while (p != pe && (*p == '*' || *p == '?')) ++p;
            if (p != pe && *p == '.') {
                ++p;
                while (p != pe && (*p == '*' || *p == '?')) ++p;
            }
            return p == pe;
        }
        if (*p == '*') {
            while (p != pe && *p == '*') ++p;
            if (p == pe) return true;
            for (const char *k = n;; ++k) {
                if (match_from(p, pe, k)) return true;
                if (*k == '\0') return false;
            }
        }
        if (*p == '?') {
            if (*n == '.') {       // padding before the extension
                ++p;
                continue;
            }
            ++p;
            ++n;
            continue;
        }
        if (ascii_lower(*p) != ascii_lower(*n)) return false;
        ++p;
        ++n;
    }
}

} // namespace

bool has_wildcard(const char *text) {
    for (; *text; ++text)
        if (*text == '*' || *text == '?') return true;
    return false;
}

bool wildcard_match(const char *pattern, const char *name) {
    const char *pe = pattern;
    while (*pe) ++pe;
    // A final '.' with no extension after it asks for names without one
    // ("*." is every name that has no dot).
    if (pe != pattern && pe[-1] == '.' && !(pe - pattern >= 2 && pe[-2] == '.')) {
        for (const char *c = name; *c; ++c)
            if (*c == '.') return false;
        return match_from(pattern, pe - 1, name);
    }
    return match_from(pattern, pe, name);
}

} // namespace dos
