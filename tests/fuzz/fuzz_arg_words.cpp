// Fuzz target: the launch's argument splitting. The argument string (at most
// 125 characters, as the launch takes it) is cut into words by the real
// splitter and compared with the runs of bytes other than blank and TAB:
// same words, same order, none empty, none holding a blank or a TAB, every
// word inside the buffer. A longer string is refused by the launch itself
// before anything is looked up or started.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos/posix/arg_words.h"
#include "dos/process.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string args(reinterpret_cast<const char *>(data), size);
    args = args.substr(0, args.find('\0'));

    if (args.size() > 125) {
        // The command tail of DOS has room for 125 characters: a longer
        // string fails the launch, whatever the program.
        FUZZ_CHECK(dos::launch("NO-SUCH-DIR\\zfax", "zfax", args.c_str()) == -1,
                   "a launch of %zu characters was not refused", args.size());
        args.resize(125);
    }

    std::vector<std::string> model;
    std::string word;
    for (char c : args) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                model.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        model.push_back(word);

    // Exactly the sizes the launch gives it: the string and its NUL, and 63
    // words (125 characters hold no more).
    std::vector<char> buf(args.size() + 1);
    const int kMaxWords = 125 / 2 + 1;
    std::vector<char *> words(kMaxWords);
    const int count = dos::posix::split_words(args.c_str(), buf.data(), words.data(), kMaxWords);

    FUZZ_CHECK(count >= 0 && count <= kMaxWords, "count %d", count);
    FUZZ_CHECK(static_cast<size_t>(count) == model.size(), "count %d, model %zu", count,
               model.size());
    for (int i = 0; i < count; ++i) {
        const char *w = words[i];
        FUZZ_CHECK(w >= buf.data() && w < buf.data() + buf.size(), "word %d outside", i);
        const size_t len = strnlen(w, static_cast<size_t>(buf.data() + buf.size() - w));
        FUZZ_CHECK(w + len < buf.data() + buf.size(), "word %d without its NUL", i);
        FUZZ_CHECK(len > 0, "word %d empty", i);
        FUZZ_CHECK(std::strpbrk(w, " \t") == nullptr, "word %d holds a blank", i);
        FUZZ_CHECK(model[static_cast<size_t>(i)] == w, "word %d differs from the model", i);
    }
    return 0;
}
