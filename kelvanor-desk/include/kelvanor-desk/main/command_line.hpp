#pragma once
// The command line of `kelvanor_desk`: what to open at start (data files, links, a track file),
// whether to show only the widget kit's design gallery, and how the satellite map reaches its
// tile proxy. Reading it never ends the process: help, version and usage errors come back as an
// exit for the caller to print.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/util/program_texts.hpp"

namespace kelvanor::desk {

// A reserved name that resolves nowhere: tiles stay off until a proxy is given.
inline constexpr std::string_view default_maps_proxy_url = "https://maps-proxy.kelvanor.invalid";

// One field per argument, in the order they are declared.
struct Cli {
    std::vector<std::string> open_urls;
    bool design_gallery = false;
    std::optional<std::filesystem::path> track;
    std::string maps_proxy_url{default_maps_proxy_url};
    std::uint64_t maps_cache_size_mb = 512;
    std::uint32_t maps_tile_rate_limit_per_minute = 180;
    std::uint32_t maps_metadata_rate_limit_per_minute = 20;
    bool disable_satellite_map = false;
    std::vector<std::filesystem::path> telemetry_files;
};

// How the process ends instead of starting: help and version go to standard output with status
// 0, usage errors to standard error with status 2.
struct CommandLineExit {
    int status = 2;
    std::string text{};

    bool to_standard_output() const { return status == 0; }
};

inline constexpr int usage_error_status = 2;

// Reads the arguments after the program name.
std::expected<Cli, CommandLineExit> parse_command_line(std::span<const std::string> arguments);

// The text `--help` prints.
std::string command_line_help();

}  // namespace kelvanor::desk
