// The code page in which the programs' byte strings reach Win32. Internal to
// dos/windows.
#pragma once

namespace dos {
namespace windows {

// use_dos_code_page: makes the "A" file functions read and return names in
// the OEM code page, the DOS code page of the console, rather than the ANSI
// one. FAXPEND.LST and the fax packages' files were written by DOS programs,
// so their names are OEM bytes. Cheap after the first call.
void use_dos_code_page();

} // namespace windows
} // namespace dos
