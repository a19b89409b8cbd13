#pragma once
// The SHA-256 of a file's content as `inspect_file` reports it: 64 lower-case hexadecimal digits.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::testing {

inline std::string file_sha256(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return telemetry::to_hex(telemetry::sha256(bytes));
}

}  // namespace kelvanor::desk::testing
