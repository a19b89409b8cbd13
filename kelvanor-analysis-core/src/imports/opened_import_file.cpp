/*
 * Opens, hashes and parses a telemetry file under a size limit and a deadline, and detects changes
 * made meanwhile. load_inspected_file resolves the path, opens it, checks type and size, hashes
 * the content, compares the revision, parses, and finally compares the file's stamp with the one
 * taken at the start. The InspectedFile it returns owns the descriptor, which stays open until
 * that object is destroyed.
 */
#include "kelvanor-analysis-core/imports/opened_import_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "kelvanor-analysis-core/imports/file_identity.hpp"
#include "kelvanor-analysis-core/imports/unreadable_file_error.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::size_t hash_read_bytes = 65'536;

ApplicationError refused(ErrorCode code, const char* message) {
    return ApplicationError::make(code, message);
}

// Reads errno, so it must be called directly after the failing system call, before anything else
// can change it.
ApplicationError last_os_failure() {
    return inspection_failure(std::error_code(errno, std::system_category()));
}

bool slice_over(telemetry::ExecutionInstant deadline) {
    // Reaching the deadline exactly already counts as over.
    return telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline;
}

std::expected<std::string, ApplicationError> canonical_path_of(const std::string& path) {
    auto canonical = canonical_file_path(path);
    if (!canonical) {
        return std::unexpected(inspection_failure(canonical.error()));
    }
    // A reply carries the path as JSON text, which cannot hold it faithfully.
    if (!telemetry::utf8::is_valid(*canonical)) {
        return std::unexpected(
            refused(ErrorCode::internal, application::kinds::invalid_utf8_path_message));
    }
    return std::move(*canonical);
}

// Compares modification times down to the nanosecond, so a rewrite of equal length within the same
// second can still be noticed.
bool same_content_stamp(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// The whole file through the open descriptor, within the size limit and the
// slice (checked before every read).
std::expected<std::string, ApplicationError> hash_file(int descriptor,
                                                       telemetry::ExecutionInstant deadline) {
    telemetry::Sha256 hash;
    std::vector<std::uint8_t> buffer(hash_read_bytes);
    std::uint64_t total = 0;
    while (true) {
        if (slice_over(deadline)) {
            return std::unexpected(
                refused(ErrorCode::limit_exceeded, "File hashing exceeded its execution slice."));
        }
        const ssize_t read = ::read(descriptor, buffer.data(), buffer.size());
        // An interrupted read is retried through the top of the loop, so the deadline is checked
        // again first.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return std::unexpected(last_os_failure());
        }
        if (read == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(read);
        // The size check before hashing saw only the length at opening; this one stops a file that
        // grows while it is read. Exactly the limit is still accepted.
        if (total > inspected_file_limit_bytes) {
            return std::unexpected(refused(ErrorCode::limit_exceeded,
                                           "The file grew past the 32 MiB inspection limit."));
        }
        hash.update(std::span(buffer.data(), static_cast<std::size_t>(read)));
    }
    return telemetry::to_hex(hash.digest());
}

}  // namespace

InspectedFile::InspectedFile(InspectedFile&& other) noexcept
    : canonical_path(std::move(other.canonical_path)),
      revision(std::move(other.revision)),
      source(std::move(other.source)),
      size(other.size),
      descriptor(std::exchange(other.descriptor, -1)) {}

InspectedFile::~InspectedFile() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

// Linux has no share modes: the open descriptor cannot keep other processes
// from writing the file, so a change after the open is caught by the second
// look at its size and modification time (and the growth limit) instead.
std::expected<InspectedFile, ApplicationError> load_inspected_file(
    const std::string& path, const std::optional<std::string>& expected_revision,
    telemetry::ExecutionInstant deadline) {
    auto canonical = canonical_path_of(path);
    if (!canonical) {
        return std::unexpected(std::move(canonical.error()));
    }
    // From the open onwards this object owns the descriptor, so each early return below closes it
    // through the destructor.
    InspectedFile file;
    file.canonical_path = std::move(*canonical);
    // Non-blocking, so that a pipe under the name cannot hold the worker.
    file.descriptor =
        ::open(file.canonical_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file.descriptor < 0) {
        return std::unexpected(last_os_failure());
    }
    struct stat opened {};
    // Asks the descriptor rather than the path, so type and size belong to the file that was
    // really opened.
    if (::fstat(file.descriptor, &opened) != 0) {
        return std::unexpected(last_os_failure());
    }
    if (!S_ISREG(opened.st_mode)) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments, "Choose a regular telemetry file."));
    }
    file.size = static_cast<std::uint64_t>(opened.st_size);
    if (file.size > inspected_file_limit_bytes) {
        return std::unexpected(refused(ErrorCode::limit_exceeded,
                                       "File inspection currently supports inputs up to 32 MiB. "
                                       "Load larger sources through Kelvanor."));
    }
    auto revision = hash_file(file.descriptor, deadline);
    if (!revision) {
        return std::unexpected(std::move(revision.error()));
    }
    file.revision = std::move(*revision);
    // Without an expected revision, as on a first inspection, any content is accepted. The check
    // comes before parsing, so a stale request does not pay for it.
    if (expected_revision && !same_revision(*expected_revision, file.revision)) {
        return std::unexpected(refused(
            ErrorCode::conflict,
            "The file changed since its previous inspection. Inspect the first page again."));
    }
    // The parser is given the path, not the descriptor. The stamp comparison therefore comes after
    // it and spans both hashing and parsing.
    auto parsed = telemetry::open_telemetry_file(file.canonical_path);
    if (!parsed) {
        return std::unexpected(inspection_failure(parsed.error()));
    }
    file.source = std::make_shared<const telemetry::TelemetryFile>(std::move(*parsed));
    struct stat after {};
    if (::stat(file.canonical_path.c_str(), &after) != 0) {
        return std::unexpected(last_os_failure());
    }
    if (!same_content_stamp(opened, after)) {
        return std::unexpected(
            refused(ErrorCode::conflict,
                    "The file changed during inspection. Retry when its writer has finished."));
    }
    // Parsing receives no deadline and cannot be cut short here, so the time it took is checked
    // once it is done.
    if (slice_over(deadline)) {
        return std::unexpected(refused(
            ErrorCode::limit_exceeded,
            "Inspection exceeded its execution slice. Use a smaller file or load it through "
            "Kelvanor."));
    }
    // The return moves file into the result: the descriptor goes to the caller, and the local
    // object is left with -1.
    return file;
}

}  // namespace kelvanor::analysis
