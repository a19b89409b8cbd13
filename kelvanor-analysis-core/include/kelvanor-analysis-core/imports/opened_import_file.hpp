#pragma once

// One local telemetry file read, hashed and parsed within 32 MiB and before a
// deadline, with the identity of the exact bytes read (canonical path, SHA-256
// revision, size): the file an inspection reports on, and the one a later
// native import reads at the revision the inspection gave.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

inline constexpr std::uint64_t inspected_file_limit_bytes = 33'554'432;  // 32 MiB

// A file as inspected. The descriptor stays open while this lives.
struct InspectedFile {
    std::string canonical_path;
    std::string revision;  // SHA-256 of the bytes read, lower-case hex
    std::shared_ptr<const telemetry::TelemetryFile> source;
    std::uint64_t size = 0;
    int descriptor = -1;

    InspectedFile() = default;
    InspectedFile(InspectedFile&& other) noexcept;
    // Never assigned: each inspection holds its one descriptor until it ends.
    InspectedFile& operator=(InspectedFile&& other) = delete;
    ~InspectedFile();
};

// Resolves, opens, measures, hashes and parses the file, in that order, so a
// file both too large and unreadable reports its size, and one whose bytes no
// longer match `expected_revision` (compared ignoring ASCII case) reports the
// conflict before it is parsed. Fails past `deadline` on the calling thread's
// execution clock.
std::expected<InspectedFile, application::ApplicationError> load_inspected_file(
    const std::string& path, const std::optional<std::string>& expected_revision,
    telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
