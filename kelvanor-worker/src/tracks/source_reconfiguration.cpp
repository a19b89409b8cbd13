/*
 * Rebuilds one already prepared source, either by merging channel choices or by putting back a
 * recorded configuration, and swaps the result into the caller's vector. The edit is checked first
 * and the rebuild is made in memory; only then is the output file created and written. The vector
 * entry changes last, after the archive write has succeeded, so an error return leaves the
 * caller's sources as they were.
 */
#include "source_reconfiguration.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kelvanor-analysis-core/imports/import_choices.hpp"
#include "kelvanor-analysis-core/tracks/track_library_discovery.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "telemetry-lib/native_import/configured_source_archive.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;

// The archive's name is taken at once and written through that one open file:
// a file already there is refused and left as it is.
std::expected<std::FILE*, ApplicationError> claim_output(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::new_file_mode);
    if (fd < 0) {
        return std::unexpected(
            analysis::track_read_error(std::error_code(errno, std::system_category()).message()));
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // errno is saved before close, which may overwrite it and so hide the reason fdopen
        // failed.
        const int error = errno;
        ::close(fd);
        return std::unexpected(
            analysis::track_read_error(std::error_code(error, std::system_category()).message()));
    }
    return file;
}

std::expected<void, ApplicationError> check_edit_output(const track_change::SourceEdit& edit,
                                                        const std::string& track_output) {
    // The two paths are compared as normalised text, without asking the file system: "/out/./a"
    // and "/out/a" count as the same path and are refused. A relative edit path is refused before
    // the comparison is reached.
    const std::filesystem::path output(edit.output);
    if (!output.is_absolute() ||
        output.lexically_normal() == std::filesystem::path(track_output).lexically_normal()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Source configuration requires a separate application-owned archive path."));
    }
    return {};
}

// The source with the patch's choices merged over its current configuration.
std::expected<telemetry::TelemetryFile, ApplicationError> patched_source(
    const telemetry::TelemetryFile& file, const track_change::Patch& patch) {
    return analysis::apply_import_choices(file, application::records::channels::import_choices(
                                                    patch.mappings, patch.time_source_unit));
}

// The source with a recorded configuration put back as it was.
std::expected<telemetry::TelemetryFile, ApplicationError> restored_source(
    const telemetry::TelemetryFile& file, const telemetry::Configuration& configuration) {
    auto applied = telemetry::apply_configuration(configuration, file);
    if (!applied) {
        return std::unexpected(ApplicationError::invalid_arguments(applied.error().message));
    }
    return std::move(*applied);
}

}  // namespace

std::expected<Json, ApplicationError> reconfigure_prepared_source(
    std::vector<PreparedSource>& sources, const track_change::SourceEdit& edit,
    const std::string& track_output, ExecutionTime deadline) {
    if (auto output = check_edit_output(edit, track_output); !output) {
        return std::unexpected(std::move(output.error()));
    }
    auto found = std::find_if(sources.begin(), sources.end(), [&](const PreparedSource& source) {
        return source.id == edit.source;
    });
    if (found == sources.end()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "The configured source is not in the prepared context."));
    }
    // Taken from the source before the swap, because it serves twice: its fingerprint answers the
    // revision check, and the whole configuration is reported as `before`.
    const telemetry::Configuration before = telemetry::Configuration::of_file(*found->file);
    // The revision is the one the desk read from the listing, which writes it in lower case:
    // compared byte for byte, as the desk itself compares it before sending.
    if (before.fingerprint() != edit.expected_configuration_revision) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Channel configuration changed since inspection. Inspect the loaded source again."));
    }
    // Equal answers mean that both or neither were given, and either case is refused. The choice
    // below depends on this: when there is no restore, the patch is known to hold a value and can
    // be dereferenced.
    if (edit.restore.has_value() == edit.patch.has_value()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Provide exactly one configuration patch or recovery state."));
    }
    auto rebuilt = edit.restore ? restored_source(*found->file, *edit.restore)
                                : patched_source(*found->file, *edit.patch);
    if (!rebuilt) {
        return std::unexpected(std::move(rebuilt.error()));
    }
    // Checked ahead of creating the file, so a rebuild that used up the time leaves no archive
    // behind. Reaching the deadline exactly counts as late.
    if (execution_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Track preparation exceeded its execution slice. Use fewer or smaller outings."));
    }
    auto claimed = claim_output(edit.output);
    if (!claimed) {
        return std::unexpected(std::move(claimed.error()));
    }
    // The storage handle, and the `after` configuration further down, must be read from `rebuilt`
    // before it is moved into the shared pointer.
    const telemetry::StorageHandle storage = rebuilt->storage();
    auto receipt =
        telemetry::write_configured_source_archive(storage, edit.source.bytes, *claimed, deadline,
                                                   "Track transfer exceeded its execution slice.");
    if (!receipt) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded, receipt.error()));
    }
    const telemetry::Configuration after = telemetry::Configuration::of_file(*rebuilt);
    // Storage and file are replaced together. Lap detection later reads the storage, while the
    // distance and finish line checks read the file, so updating one alone would mix the old and
    // new configurations.
    found->storage = storage;
    found->file = std::make_shared<const telemetry::TelemetryFile>(std::move(*rebuilt));
    Json result = Json::object();
    result["source"] = edit.source.to_string();
    result["before"] = telemetry::configuration_to_json(before);
    result["after"] = telemetry::configuration_to_json(after);
    result["receipt"] = {{"bytes", receipt->bytes}, {"sha256", receipt->sha256}};
    // Read through the swapped-in file, since `rebuilt` has been moved from. The reply builder
    // looks this key up by name to fill source_samples_transferred.
    result["sample_count"] = found->file->sample_count();
    return result;
}

}  // namespace kelvanor::worker
