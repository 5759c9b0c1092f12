// What the stand-in needs of the system it runs on, one body per platform
// (standin_posix.cpp, standin_windows.cpp), chosen by CMake.
#pragma once
#include <string>

namespace standin {

// working_dir: the current directory, or "?".
std::string working_dir();

// own_path: the full path of the running program file, or "?".
std::string own_path();

// append_line: LINE added to the end of the file at PATH (created when
// missing) in one write call; a failure is told on standard error.
void append_line(const char *path, const std::string &line);

// open_descriptors: the descriptors open in this process, ascending and
// separated by blanks, or "?" where the system cannot tell.
std::string open_descriptors();

// interrupt_parent: the keyboard interrupt for the program that started the
// stand-in (SIGINT on POSIX, Ctrl-C on the console on Windows).
void interrupt_parent();

} // namespace standin
