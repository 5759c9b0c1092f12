// Whole-file helpers for the tests' scratch folders: the bytes of a file
// read and written in one piece, binary, with no line-end translation.
#pragma once
#include <filesystem>
#include <string>

// read_bytes: everything in the file; "" when it cannot be read.
std::string read_bytes(const std::filesystem::path &p);
// write_bytes: the file made (or emptied) to hold exactly BYTES. False when
// it could not be opened or written whole.
bool write_bytes(const std::filesystem::path &p, const std::string &bytes);
