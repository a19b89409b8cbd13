#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// The path of the running executable.
std::expected<std::filesystem::path, OsError> running_executable_path();

// The file name of a program called `stem` on this platform ("ffmpeg" here:
// programs carry no suffix).
std::string executable_file_name(std::string_view stem);

// A bare program name resolved through the search path the way starting a
// program by name would: the first executable regular file of that name in a
// folder of PATH. Empty and relative entries of PATH are skipped, so the
// current folder is never searched. A name with a folder in it is returned as
// it is; nothing when no folder holds it.
std::optional<std::filesystem::path> find_program_on_search_path(const std::filesystem::path& name);

// The file name of the desktop program beside the other programs of an
// installation: "kelvanor_desk" here.
std::string_view desktop_program_file_name();

// The analysis worker's file name ("kelvanor_analysis" here) and its path
// beside the running program, where an installation puts it.
std::string_view analysis_worker_file_name();
std::expected<std::filesystem::path, OsError> analysis_worker_program_path();

// The MCP server's file name beside the other programs: "kelvanor_mcp" here.
std::string_view mcp_server_file_name();

// Starts the program with no arguments, this process's environment and
// current folder, and its standard streams on the null device. It runs in a
// session of its own and is neither waited for nor ended by us. Fails with
// the system's error when the file cannot be executed.
std::expected<void, OsError> start_detached_program(const std::filesystem::path& program);
// The same with these arguments after the program's path.
std::expected<void, OsError> start_detached_program(const std::filesystem::path& program,
                                                    std::span<const std::string> arguments);

}  // namespace kelvanor::platform
