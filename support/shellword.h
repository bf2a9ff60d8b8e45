#pragma once
// Quoting a file name for a /bin/sh command line.
#include <string>

// Quotes a path so that the shell reads it as one word naming the file:
// double quotes when blanks are its only special characters (as
// quote_long_file_name gives them), else single quotes.
std::string quote_rom_path(const std::string& path);
