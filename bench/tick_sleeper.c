/* tick_sleeper: sleeps one BIOS timer tick (65536 / 1193182 s) at a time
 * for the number of seconds given, doing nothing else. Its processor time is
 * what the system itself charges a program that wakes on every tick, the
 * floor under any waiting program that must look at the clock each tick. */
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 30.0;
    const long tick_ns = 54925493L; /* 65536e9 / 1193182 */
    long count = (long)(seconds * 1e9 / tick_ns);
    struct timespec request = {0, tick_ns};
    for (long i = 0; i < count; ++i)
        nanosleep(&request, NULL);
    return 0;
}
