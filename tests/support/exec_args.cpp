// Argument vectors for exec.
#include "exec_args.h"

std::vector<char *> exec_args(const std::vector<std::string> &words)
{
    std::vector<char *> out;
    // There is room for every word plus the null pointer that must end an exec vector.
    out.reserve(words.size() + 1);
    for (const std::string &w : words)
        out.push_back(const_cast<char *>(w.c_str()));
    out.push_back(nullptr);
    return out;
}
