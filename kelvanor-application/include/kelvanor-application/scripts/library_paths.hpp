#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-platform/held_files.hpp"

// The rules every script library operation applies before it touches the
// disk: library-relative paths, reserved folders, which files are scripts,
// the 4 MiB source limit and SHA-256 revisions. The library root is always
// the caller's absolute folder path.
namespace kelvanor::application {

using ScriptBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::size_t script_source_limit_bytes = 4'194'304;
inline constexpr std::size_t script_path_limit_bytes = 4096;

// True for trash, .kelvanor-state and examples in any ASCII case.
bool is_reserved_library_directory(std::string_view name);
// A name ending in .lua or .luau (any case) but not .d.lua or .d.luau.
bool is_script_file_name(std::string_view name);

// The absolute file of a library-relative path (the file need not exist).
// Refuses empty or overlong paths, backslashes, empty, dot or reserved pieces,
// characters Windows refuses, device names and links on the way.
std::expected<std::filesystem::path, ApplicationError> resolve_library_script_path(
    const std::filesystem::path& root, std::string_view path);

// The slash-joined path of a file under the root; the root itself is "".
std::expected<std::string, ApplicationError> library_relative_path(
    const std::filesystem::path& root, const std::filesystem::path& path);

// The bytes of an open file, at most 4 MiB.
std::expected<std::vector<std::uint8_t>, ApplicationError> read_script_source(
    const platform::FileHandle& file);
std::expected<std::vector<std::uint8_t>, ApplicationError> read_script_file(
    const std::filesystem::path& path);
// The script whose every path piece matches the disk's names byte for byte.
std::optional<ScriptBytes> read_library_script_exact(const std::filesystem::path& root,
                                                     std::string_view path);

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes);

ApplicationError application_error_from_io(const platform::OsError& error);
ApplicationError script_changed_on_disk();
// A script file whose bytes are not UTF-8 text: `unavailable` with the decoder's text.
ApplicationError script_not_utf8();

}  // namespace kelvanor::application
