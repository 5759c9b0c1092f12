// The wait run: start, wait passes, finish, as the batch files expect them.
#include "qhour/wait_run.h"

#include <cstdio>
#include <cstring>

#include "dos/clock.h"
#include "qhour/time_file.h"
#include "shared/decimal.h"
#include "shared/timestamp.h"
#include "shared/version.h"

namespace {

// The maker's notice, after the program's name on both screens.
#define QHOUR_BANNER "Velmar Wait  - holds a batch file until the quarter hour"

const char *const kUsageTexts[] = {
    "\r\n" QHOUR_BANNER,
    "\r\nUsage: QHOUR [xx]\r\n",
    "\r\nIf xx is specified, QHOUR will exit after waiting xx minutes.\r\n",
    "\r\nExits every 15 minutes on the quarter hour, or will exit immediately\r\n"
    "if more than 15 minutes has passed since it was last run.\r\n",
    "\r\nReturns an error level based on time, the first one or two digits of\r\n"
    "the error level reflects the hour, the last digit reflects the minutes\r\n"
    "in tenths of an hour.\r\n\r\n",
    "i.e. if the program were to exit at 02:30, an error level of 25 would be\r\n"
    "returned, if at 17:00, an error level of 170 would be returned.\r\n",
    "\r\nNOTE: This program WILL give up desqview timeslices.\r\n",
};

// What "--help" adds after the usage screen on this system. "/?" stays the
// usage screen alone.
#ifdef _WIN32
const char kSystemHelp[] = "";
#else
const char kSystemHelp[] =
    "\nOn this system:\n"
    "  qhour keeps QHOUR.TIM in the folder it runs in: run it in the node's\n"
    "  folder. Ctrl-C (SIGINT) ends a wait as the system ends it, with no\n"
    "  error level (a shell sees 130), which a loop must not take for one.\n"
    "  TZ: leave it unset where the machine's time zone is set; set it only to\n"
    "  match a DOS node that shares QHOUR.TIM, and then with its rules\n"
    "  (CET-1CEST,M3.5.0,M10.5.0/3).\n"
    "  A node's loop around qhour and faxpost: examples/scripts/qhour-loop.sh\n"
    "  in the documentation folder (/usr/share/doc/velmar-bbs-tools/).\n"
    "  More: man qhour.\n";
#endif

const char kRunningBanner[] = QHOUR_BANNER "\r\n\r\n";

// A quarter hour, and the slack that lets a run end anywhere within a
// quarter-hour minute once most of the quarter has gone by.
constexpr uint32_t kQuarterSeconds = 900;
constexpr uint32_t kQuarterMinuteSeconds = 840;

struct ClockReading {
    int hour;
    int minute;
    int second;
};

ClockReading clock_reading(const dos::DateTime &local)
{
    return ClockReading{local.hour, local.minute, local.second};
}

// The local time of day of a full-width stamp, by the time-zone rule.
ClockReading local_clock(int64_t stamp)
{
    dos::DateTime local{};
    timestamp_to_local_wide(stamp, local);
    return clock_reading(local);
}

// The local time of day of a fresh reading: the clock's own, so that the
// shown time is the machine's local clock in every hour, the one that the
// time-zone rule's spring change skips included.
ClockReading current_clock(const WaitServices &svc, int64_t *stamp = nullptr)
{
    dos::DateTime local{};
    int64_t now = svc.now(svc.ctx, &local);
    if (stamp != nullptr)
        *stamp = now;
    return clock_reading(local);
}

// Elapsed seconds, modulo 2^32 and unsigned, as the stored stamp has them:
// a reference time in the future (the clock was set back) counts as a very
// long wait, and the wrap of January 2038 changes nothing.
uint32_t elapsed_since(int64_t reference, const WaitServices &svc)
{
    return static_cast<uint32_t>(svc.now(svc.ctx, nullptr)) - static_cast<uint32_t>(reference);
}

void show_usage(const WaitServices &svc)
{
    svc.clear(svc.ctx);
    for (const char *text : kUsageTexts)
        svc.show(svc.ctx, text);
}

} // namespace

const char kQhourVersionLine[] = "qhour (Velmar BBS tools) " VELMAR_VERSION "\n";

int error_level(int hour, int minute)
{
    return 10 * hour + minute / 6;
}

int wait_run(int argc, const char *const argv[], const WaitServices &svc)
{
    const char *argument = argc > 1 ? argv[1] : nullptr;
    // "--help" is "/?" for those used to today's tools; like "/?" it counts
    // only as the first argument, and neither ever starts a wait.
    if (argument != nullptr &&
        (std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "--help") == 0)) {
        show_usage(svc);
        if (std::strcmp(argument, "--help") == 0 && kSystemHelp[0] != '\0')
            svc.show(svc.ctx, kSystemHelp);
        return kUsageStatus;
    }
    if (argument != nullptr && std::strcmp(argument, "--version") == 0) {
        svc.show(svc.ctx, kQhourVersionLine);
        return kUsageStatus;
    }

    uint32_t minutes = argument != nullptr ? read_decimal32(argument) : 0;
    // Taken modulo 2^32 like the minute count itself: counts above 71582788
    // wrap, as they always have.
    uint32_t minutes_seconds = minutes * 60u;

    int64_t reference = 0;
    ClockReading last_run{};
    int32_t stored = 0;
    if (time_file_read(stored)) {
        reference = timestamp_widen(stored, svc.era(svc.ctx));
        last_run = local_clock(reference);
    } else {
        last_run = current_clock(svc, &reference);
    }

    char line[80];
    svc.clear(svc.ctx);
    svc.show(svc.ctx, kRunningBanner);
    if (minutes != 0) {
        reference = svc.now(svc.ctx, nullptr);
        std::snprintf(line, sizeof line, "Waiting %lu minutes.\r\n\r\n",
                      static_cast<unsigned long>(minutes));
        svc.show(svc.ctx, line);
    }
    std::snprintf(line, sizeof line, "Last Run     %02d:%02d:%02d\r\n", last_run.hour,
                  last_run.minute, last_run.second);
    svc.show(svc.ctx, line);

    ClockReading clock{};
    for (;;) {
        clock = current_clock(svc);
        std::snprintf(line, sizeof line, "Current Time %02d:%02d:%02d\r", clock.hour,
                      clock.minute, clock.second);
        svc.show(svc.ctx, line);

        if (minutes != 0) {
            if (elapsed_since(reference, svc) > minutes_seconds)
                break;
        } else {
            if (elapsed_since(reference, svc) > kQuarterSeconds)
                break;
            if (clock.minute % 15 == 0 && elapsed_since(reference, svc) > kQuarterMinuteSeconds)
                break;
        }
        svc.delay(svc.ctx, 1000);
    }

    int handle = time_file_create();
    if (handle >= 0)
        time_file_store(handle, static_cast<int32_t>(svc.now(svc.ctx, nullptr)));
    return error_level(clock.hour, clock.minute);
}
