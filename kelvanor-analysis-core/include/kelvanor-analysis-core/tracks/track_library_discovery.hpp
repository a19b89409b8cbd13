#pragma once

// The walk of the user's track library: one entry per track file (.ktrck)
// below the folder, sorted by relative path, within a depth of 16, the
// analysis limits' entry count, a path byte budget and the caller's deadline.
// Folders that are links, or that move out of the library during the walk,
// are refused.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::analysis {

struct TrackLibraryEntry {
    std::filesystem::path path;  // the canonical library folder joined with relative_path
    std::string relative_path;   // components joined with forward slashes
    std::uint64_t bytes = 0;
    // The last modification since 1970-01-01T00:00:00Z.
    std::uint64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
};

// The modification time in nanoseconds, as decimal text of any length.
std::string modified_unix_ns_text(const TrackLibraryEntry& entry);
// The same as an unsigned 64-bit number for a reply's JSON value; a time
// past that range (the year 2554) cannot be written there and fails with
// `internal` "number out of range" rather than be shown as another time.
std::expected<std::uint64_t, application::ApplicationError> modified_unix_ns(
    const TrackLibraryEntry& entry);

using TrackDeadline = std::chrono::steady_clock::time_point;

// limit_exceeded "Track discovery exceeded its execution slice. Use a
// smaller library or inspect one file.".
application::ApplicationError track_slice_error();

// unavailable "Cannot read track data: {reason}".
application::ApplicationError track_read_error(std::string_view reason);

// A missing folder lists nothing. The deadline is on the clock `now` reads
// (the worker's execution clock), checked before every folder and entry.
std::expected<std::vector<TrackLibraryEntry>, application::ApplicationError> discover_track_library(
    const std::filesystem::path& root, std::uint64_t max_entries, TrackDeadline deadline,
    TrackDeadline (*now)());

// The catalog's compact JSON text: [{path, relative_path, bytes,
// modified_unix_ns}...], the time as a plain integer of any size. A path that
// is not UTF-8 fails the whole text (`internal`, "path contains invalid UTF-8
// characters") rather than be written with replaced bytes, which would give
// two different files one path and the catalog a revision they share. A text
// longer than `limit_bytes` is refused (`limit_exceeded`) as soon as it is, so
// an entry past the limit is never read.
std::expected<std::string, application::ApplicationError> track_catalog_text(
    const std::vector<TrackLibraryEntry>& entries,
    std::size_t limit_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace kelvanor::analysis
