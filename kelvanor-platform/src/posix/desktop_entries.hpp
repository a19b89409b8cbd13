#pragma once
// The texts of the registration: the MIME package and the two desktop entries.

#include <expected>
#include <filesystem>
#include <string>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// The program's path as the first word of an Exec line: quoted only when it holds a character
// the desktop entry rules reserve (quoting stops some openers from finding the program), with
// percent signs doubled and the value's own backslash escapes. Control characters cannot be
// written and are refused.
std::expected<std::string, OsError> exec_program_word(const std::filesystem::path& executable);

std::string mime_package_text();

// kelvanor.desktop: opens files of the program's own types; its windows are the program's.
std::string files_entry_text(const std::string& exec_program);
// kelvanor-link.desktop: opens kelvanor:// links with --open-url; hidden from menus.
std::string link_entry_text(const std::string& exec_program);

// The Exec line of an entry's text, without its line feed; empty when it has none.
std::string exec_line_of(const std::string& entry_text);

}  // namespace kelvanor::platform
