#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kelvanor-analysis-core/export/export_writer.hpp"
#include "kelvanor-application/application_error.hpp"

namespace kelvanor::analysis {

// Writes all content bytes into the sink; a failure's text ends the export.
using ContentProducer = std::function<std::expected<void, std::string>(ContentSink&)>;

// An export package: a new ZIP at `destination` holding `{entry_name}.{format}`
// and "manifest.json" (the metadata with its "asset" and "schema_version"),
// both stored, dated 1980-01-01 and mode 0644. It is written under a staging
// name beside the destination (".kelvanor-export-{uuid}.partial"), flushed
// to the device and published as a hard link that never replaces an existing
// file; the staging file is removed on every way out. The result is {path,
// bytes, mime_type, files, data_sha256, manifest}.
application::Outcome write_export_archive(const std::filesystem::path& destination,
                                          const std::optional<std::filesystem::path>& staging,
                                          std::string_view format, std::string_view entry_name,
                                          application::Json metadata,
                                          std::chrono::steady_clock::time_point deadline,
                                          const ContentProducer& write_content);

// The staging path of an export into `directory`, with a new random UUID.
std::filesystem::path staging_archive_path(const std::filesystem::path& directory);

// `unavailable` "Export could not be saved: {reason}".
application::ApplicationError export_failure(std::string_view reason);

inline constexpr std::uint64_t export_manifest_cap_bytes = 262'144;  // 256 KiB

}  // namespace kelvanor::analysis
