// The argument and environment vectors that the exec calls take, made from
// a test's list of strings.
#pragma once
#include <string>
#include <vector>

// exec_args: a pointer to each word's text, then a null pointer. The words
// must outlive the result; exec only reads them.
std::vector<char *> exec_args(const std::vector<std::string> &words);
