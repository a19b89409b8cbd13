#pragma once

// What the inspections of a local file share (an import's, the track
// library's): the canonical path of a file and the comparison of SHA-256
// revisions a client repeats.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvanor::analysis {

// The path the system gives the file once opened: links and relative
// segments resolved.
std::expected<std::string, std::error_code> canonical_file_path(const std::string& path);

// Equal when of one length and equal but for the case of ASCII letters.
bool same_revision(std::string_view a, std::string_view b);

}  // namespace kelvanor::analysis
