// The eight fax packages: for each type number its name as the usage screen
// lists it, and the programs a send starts from the fax program directory,
// in order, with the argument string each is given. The senders, the usage
// screen and the set-up check all read them from here.
#pragma once
#include <cstdint>

enum { kPackageCount = 8, kMaxPackageSteps = 3 };

// One program start of a send. The argument formats take, in order, what
// the sender of the type hands them (see senders.h).
struct PackageStep {
    const char *program;          // bare lower-case name; null ends the steps
    const char *arguments;        // printf format of the argument string
    const char *other_arguments;  // for a document whose extension is not
                                  // in the package's direct list; null: the same
};

struct Package {
    const char *name;                    // as the usage screen lists it
    PackageStep steps[kMaxPackageSteps + 1];
    const char *converted;               // the converted file's name from the
                                         // base name, or null when none is made
    const char *const *direct;           // extensions the package takes as they
                                         // are; null when it makes no such choice
};

extern const Package kPackages[kPackageCount];

// package_of: the package of a type number, null for a type without one.
const Package *package_of(int16_t type);
