#pragma once
// The command-line arguments the host hands to the app module: the program
// name removed, every argument as UTF-8, and an argument that cannot be
// converted kept in its place as an empty string.
#include <string>
#include <string_view>
#include <vector>

namespace host {
// UTF-16 (as Windows gives arguments) to UTF-8; empty for invalid input such
// as an unpaired surrogate.
std::string wideToUtf8(std::u16string_view wide);
// An argument as the system gave it in bytes: kept when it is valid UTF-8,
// else empty.
std::string bytesToUtf8(std::string_view bytes);
// The process's arguments after the program path.
std::vector<std::string> readCommandLineArguments(int argc, char** argv);
}  // namespace host
