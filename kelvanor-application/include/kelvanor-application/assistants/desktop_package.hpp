#pragma once

// The Claude Desktop extension package `kelvanor.mcpb`: a ZIP archive of
// stored entries with fixed time stamps (so equal inputs give equal bytes)
// holding the manifest that starts the MCP server with this program's path,
// a copy of the MCP server program, the assistant skills with their
// reference files and a README. It appears under its final name only once
// it is complete and flushed; a failed run leaves no file behind.

#include <expected>
#include <filesystem>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t desktop_package_program_limit = 67'108'864;  // 64 MiB

// invalid_arguments "Desktop setup requires absolute executable paths.";
// limit_exceeded "The bundled MCP executable is empty or exceeds the 64 MiB
// package limit."; conflict "The MCP executable changed during packaging.
// Finish the app update, then retry setup."; any I/O or ZIP failure
// unavailable "Cannot prepare Claude Desktop package: {e}".
std::expected<std::filesystem::path, ApplicationError> prepare_desktop_package(
    const std::filesystem::path& output_folder, const std::filesystem::path& mcp_program,
    const std::filesystem::path& application);

}  // namespace kelvanor::application
