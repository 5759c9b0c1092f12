// no-fd-left: preloaded into faxpost by the fault tests. Once the program and
// its libraries are loaded, and before main() runs, it lowers the open-file
// limit and takes every descriptor still free, as a leak in a host program
// would: the program's first open meets a real EMFILE. Built without
// sanitizers.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

__attribute__((constructor)) static void use_up_descriptors()
{
    struct rlimit rl = {16, 16};
    ::setrlimit(RLIMIT_NOFILE, &rl);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
}
