// Decimal reading as the C library's atoi does it on a 16-bit machine, and the
// 32-bit variant: leading blanks (space, \t \n \v \f \r) skipped, an optional
// sign, digits up to the first other byte (none gives 0), two's complement
// wraparound to the width.
#pragma once
#include <cstdint>

// read_decimal16: the value wrapped to signed 16 bits (65536 reads as 0,
// 65535 as -1, 65537 as 1).
int16_t read_decimal16(const char *text);

// read_decimal32: the value accumulated modulo 2^32, a '-' negating it.
uint32_t read_decimal32(const char *text);
