// QHOUR.TIM, the last-run time: one 32-bit time stamp, least significant
// byte first, nothing else. Binary both ways: bytes 0Ah, 0Dh and 1Ah are
// ordinary data.
#pragma once
#include <cstdint>

// The file's name, relative, so in the current directory.
extern const char kTimeFileName[];

// time_file_read: the stored last-run time. False when the file cannot be
// opened, or yields fewer than four bytes (treated alike: the caller uses the
// start time instead).
bool time_file_read(int32_t &stamp);

// time_file_create: opens the file for writing, created or truncated.
// Returns a handle, or -1 (a read-only file is never written).
int time_file_create();

// time_file_store: writes the four bytes of STAMP and closes the handle. A
// failed write or close goes unnoticed, as it always has.
void time_file_store(int handle, int32_t stamp);
