// The DOS code page for the file functions: see code_page.h.
#include "dos/windows/code_page.h"

#include <windows.h>

namespace dos {
namespace windows {

void use_dos_code_page()
{
    static bool done = false;
    if (!done) {
        SetFileApisToOEM();
        done = true;
    }
}

} // namespace windows
} // namespace dos
