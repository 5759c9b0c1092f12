// DOS file name patterns: '*' and '?' as a directory search reads them.
// Portable rule, the same on every platform.
#pragma once

namespace dos {

// has_wildcard: true when the text holds '*' or '?'.
bool has_wildcard(const char *text);

// wildcard_match: whether name answers to the DOS pattern, regardless of ASCII
// letter case.
// - '*' matches any run of characters, dots included, so "*.*" and "*" match
//   every name, with or without a dot;
// - '?' matches one character other than '.'; at a '.' or at the end of the
//   name it matches nothing, as DOS pads a name with blanks ("FAX?.LST"
//   matches "FAX.LST" and "FAX1.LST");
// - a pattern ending in ".*" also matches the name without a dot ("README.*"
//   matches "README"); one ending in a bare '.' matches only names without a
//   dot ("*." is every name that has no extension).
bool wildcard_match(const char *pattern, const char *name);

} // namespace dos
