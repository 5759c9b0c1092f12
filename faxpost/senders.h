// The senders, one per fax program type. Each handles the request at
// run.request_index and returns nothing the callout loop looks at.
#pragma once
#include "faxpost/run_state.h"

// Types 0 and 1: zfax, retried up to the attempt limit, one notice per request.
void send_zfax(RunState &run);
// Type 2: bitfax.
void send_bitfax(RunState &run);
// Type 3: convert, qld001, converted file removed.
void send_quicklink(RunState &run);
// Type 4: convert, ccomsend, converted file removed.
void send_cpcfax(RunState &run);
// Type 5: convert, sendafax, converted file removed.
void send_faxtalk(RunState &run);
// Type 6: sendfax.
void send_multiexpress(RunState &run);
// Type 7: makefax, bgfax twice, with BGFAX naming the package directory.
void send_bgfax(RunState &run);
// bgfax_setting: the BGFAX entry type 7 sets for a fax program directory,
// "BGFAX=" and the directory without its trailing backslash (C:\BGFAX\ gives
// "BGFAX=C:\BGFAX", the root C:\ gives "BGFAX=C:"). The text is static: the
// environment refers to it, so it lives as long as the program.
char *bgfax_setting(const char *fax_dir);
