// The stale-file purge: every ordinary file in a directory whose last-write
// date lies more than a day back is deleted, and the deletions are counted.
#pragma once
#include <cstdint>

enum { kAgeLimit = 86400 }; // seconds: one day of 24 hours

// is_stale: whether a file of this DOS date word is due at the full-width
// time stamp NOW: its day start (00:00:00 local on that date, by the
// time-zone rule) lies more than kAgeLimit seconds back.
bool is_stale(uint16_t dos_date, int64_t now);

// purge_stale_files: searches "%s\\%s" (directory, pattern) with attribute
// mask 0 and deletes each stale file found, reading the clock afresh for
// each. Returns the number deleted, wrapped to 16 bits. Prints nothing; a
// missing directory or a file that cannot be deleted is simply passed over.
uint16_t purge_stale_files(const char *dir, const char *pattern);
