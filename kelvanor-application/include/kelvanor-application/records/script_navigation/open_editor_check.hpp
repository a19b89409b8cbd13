#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"

namespace kelvanor::application::records::script_navigation {

inline constexpr std::size_t longest_library_path = 1024;

// The path must be a normalized library-relative path (at most 1024 bytes, no
// backslash, no empty, "." or ".." component) and the revision a SHA-256 as 64
// hexadecimal digits, before the revision and the library are consulted.
std::expected<void, ApplicationError> check_open_editor(const OpenEditor& request);

}  // namespace kelvanor::application::records::script_navigation
