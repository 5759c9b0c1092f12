// Reading and writing QHOUR.TIM through the DOS file services.
#include "qhour/time_file.h"

#include "dos/files.h"

const char kTimeFileName[] = "QHOUR.TIM";

bool time_file_read(int32_t &stamp)
{
    int handle = dos::open_read(kTimeFileName);
    if (handle < 0)
        return false;
    unsigned char bytes[4];
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so reading repeats until four bytes arrive; a
    // zero (end of file) or negative (error) result stops it.
    while (got < sizeof bytes) {
        long n = dos::read(handle, bytes + got, sizeof bytes - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    dos::close(handle);
    if (got < sizeof bytes)
        return false;
    // The bytes are put together least significant first, whatever the host's byte order: 01 00 00
    // 00 gives 1.
    uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                     uint32_t(bytes[3]) << 24;
    // Values from 80000000h up come back as negative stamps.
    stamp = static_cast<int32_t>(value);
    return true;
}

int time_file_create()
{
    return dos::create_truncate(kTimeFileName);
}

void time_file_store(int handle, int32_t stamp)
{
    uint32_t value = static_cast<uint32_t>(stamp);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    dos::write(handle, bytes, sizeof bytes);
    dos::close(handle);
}
