// Fuzz target: QHOUR.TIM reading. Each input is the whole file. The reader
// must take the first four bytes, least significant first, whatever they
// hold (0Ah, 0Dh and 1Ah are data), and refuse a file of fewer than four
// bytes. A stored stamp reads back the same, from a file of exactly four
// bytes, whatever was there before.
#include <cstdint>
#include <cstring>

#include <sys/stat.h>

#include "fuzz_check.h"
#include "qhour/time_file.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::make_scratch(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InScratch here;
    fuzz::write_file(kTimeFileName, data, size);

    int32_t stamp = 0x13572468;
    const bool ok = time_file_read(stamp);
    FUZZ_CHECK(ok == (size >= 4), "read gave %d for %zu bytes", ok, size);
    uint32_t want = 0;
    if (size >= 4) {
        want = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
               uint32_t(data[3]) << 24;
        FUZZ_CHECK(static_cast<uint32_t>(stamp) == want, "stamp %08x, file %08x",
                   static_cast<uint32_t>(stamp), want);
    } else {
        FUZZ_CHECK(stamp == 0x13572468, "a refused read changed the stamp");
    }

    // Store something else over it and read it back.
    const int32_t other = static_cast<int32_t>(~want * 2654435761u);
    const int handle = time_file_create();
    FUZZ_CHECK(handle >= 0, "cannot create the time file");
    time_file_store(handle, other);
    struct stat st;
    FUZZ_CHECK(::stat(kTimeFileName, &st) == 0 && st.st_size == 4, "stored file is not 4 bytes");
    int32_t back = 0;
    FUZZ_CHECK(time_file_read(back) && back == other, "stored %d, read %d", other, back);
    return 0;
}
