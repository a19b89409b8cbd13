#pragma once

// The checks on a local file path or a content revision that an assistant hands
// to an isolated inspection: absolute, at most 32768 bytes, free of control
// characters, never a network share or device path (`\\server`, `\\?\`,
// `\\.\`), and for a file of a given kind one of the given extensions
// (compared ignoring ASCII case).

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvanor::application {

inline constexpr std::size_t local_path_limit = 32'768;

// Any extension, or none: for an inspection that recognises a file by its content.
bool is_acceptable_local_path(const std::string& path);

bool is_acceptable_local_file(const std::string& path,
                              std::initializer_list<std::string_view> extensions);

// Exactly 64 ASCII hexadecimal digits of either case.
bool is_sha256_hex(std::string_view text);

}  // namespace kelvanor::application
