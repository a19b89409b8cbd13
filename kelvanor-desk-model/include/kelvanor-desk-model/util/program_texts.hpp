#pragma once
// The program's name, version and window texts, as its command line, its views and its update
// requests show them.

#include <string_view>

namespace kelvanor::desk {

inline constexpr std::string_view program_name = "kelvanor";
inline constexpr std::string_view program_version = "0.2.0";
// The application's release, as its cloud requests name it; the command line declares a version
// of its own.
inline constexpr std::string_view application_version = "0.2.48";
inline constexpr std::string_view program_about = "Kelvanor UI";

inline constexpr std::string_view main_window_title = "Kelvanor";

}  // namespace kelvanor::desk
