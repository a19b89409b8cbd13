#pragma once
// A fresh, empty folder for one test under /tmp (short, so sockets made inside it stay within
// the system's path limit). The caller removes it.

#include <filesystem>
#include <string_view>

namespace kelvanor::application::testing {

// Throws std::runtime_error naming the pattern and the system's reason when no folder can be
// made, so the test fails with why instead of writing somewhere unexpected.
std::filesystem::path make_temporary_folder(std::string_view prefix);

}  // namespace kelvanor::application::testing
