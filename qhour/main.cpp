// QHOUR: holds a batch file until the next quarter hour, or for the given
// number of minutes, and exits with an error level that tells the time.
#include "dos/console.h"
#include "qhour/dos_services.h"
#include "qhour/wait_run.h"

int main(int argc, char *argv[])
{
    dos::console_start();
    return wait_run(argc, argv, dos_wait_services());
}
