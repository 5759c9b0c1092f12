// The services of the wait run and the yielding delay as the DOS layer
// provides them on this machine: the real clock, console, tick count,
// processor, multitasker and hooks.
#pragma once

#include "qhour/wait_run.h"
#include "qhour/yield_delay.h"

// dos_delay_services: the yielding delay's services on this machine.
const DelayServices &dos_delay_services();

// dos_wait_services: the wait run's services on this machine; its delay is
// the yielding delay with dos_delay_services.
const WaitServices &dos_wait_services();
