/*
 * Answers the track library's two operations: a paged listing of a folder, and the inspection of
 * one track file. handle_track_library_operation sets one deadline, decodes the outer request and
 * picks the operation, which then decodes its own arguments. A listing rebuilds the catalog and
 * hashes its text into a revision; a client that sends this revision back gets a conflict instead
 * of pages from two different catalogs. An inspection goes through inspect_track_file, which other
 * code can call for the parsed track itself, and inspect_track turns that result into a reply.
 * Failures travel up as ApplicationError values.
 */
#include "kelvanor-worker/tracks/track_library_operation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/imports/file_identity.hpp"
#include "kelvanor-analysis-core/tracks/track_library_discovery.hpp"
#include "kelvanor-analysis-core/tracks/track_summary.hpp"
#include "kelvanor-application/features/track_library_feature.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::worker {
namespace {

namespace tr = application::records::track_library;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;

// Time budget of one request, shared by all its steps.
constexpr ExecutionDuration track_slice = std::chrono::seconds(10);
// 512 * 1024 bytes. The refusal texts in inspect_track_file state this limit in words, so change
// them together.
constexpr std::size_t track_file_limit_bytes = 524'288;
// Bounds the text that is hashed into the catalog revision, not the reply.
constexpr std::size_t catalog_text_limit_bytes = 2'097'152;
// Sent with every listing because an edit that keeps a file's path, size and modification time
// leaves the catalog revision unchanged.
constexpr const char* revision_basis =
    "relative paths, sizes and modification times; not file content hashes";

// The "track_library" request: the library's folder, the operation's name and
// its arguments, held as given until the operation decodes them.
struct LibraryRequest {
    std::string root;
    std::string operation;
    Json arguments;
    static const application::RecordSpec<LibraryRequest>& spec();
};

const application::RecordSpec<LibraryRequest>& LibraryRequest::spec() {
    namespace kinds = application::kinds;
    using application::field;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const auto spec = application::declare_record<LibraryRequest>(
        {.name = "Request", .identity = "kelvanor_analysis::tracks::library::Request"},
        {field<&LibraryRequest::root, kinds::PathText>(
             "root", {.description = "the track library's folder"}),
         field<&LibraryRequest::operation, kinds::Text>(
             "operation", {.description = "\"inspect_file\" or \"list\""}),
         field<&LibraryRequest::arguments, kinds::AnyValue>(
             "arguments", {.description = "the operation's arguments"})});
    return spec;
}

ApplicationError refused(ErrorCode code, std::string message) {
    return ApplicationError::make(code, std::move(message));
}

// Takes the errno value as an argument, so the caller reads it before another call can overwrite
// it.
ApplicationError os_read_error(int error) {
    return analysis::track_read_error(std::error_code(error, std::system_category()).message());
}

// Works only between steps: a step already running is not interrupted. Reaching the deadline
// exactly counts as too late.
std::expected<void, ApplicationError> check_slice(ExecutionTime deadline) {
    if (execution_now() >= deadline) {
        return std::unexpected(analysis::track_slice_error());
    }
    return {};
}

// Up to the limit plus one byte, whatever the file measured: a file that grew
// since it was measured is read whole, or shows as too large.
std::expected<std::vector<std::uint8_t>, ApplicationError> read_bounded(int descriptor,
                                                                        std::size_t expected) {
    constexpr std::size_t most = track_file_limit_bytes + 1;
    // The spare byte lets an unchanged file finish without growing the buffer: 1000 measured bytes
    // give a buffer of 1001, the first read can fill 1000, and the next finds the end of the file.
    std::vector<std::uint8_t> bytes(std::min(expected, track_file_limit_bytes) + 1);
    std::size_t filled = 0;
    while (filled < most) {
        if (filled == bytes.size()) {
            // Doubles up to the cap, for example 1001 to 2002. As filled is below the cap here,
            // the buffer really grows; a read into zero bytes would return 0 and pass for the end
            // of the file.
            bytes.resize(std::min(most, 2 * bytes.size()));
        }
        const ssize_t read = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (read < 0 && errno == EINTR) {
            // A signal arrived before any data was read, so the same read is tried again.
            continue;
        }
        if (read < 0) {
            return std::unexpected(os_read_error(errno));
        }
        if (read == 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    // Cuts the unused tail. A result of exactly the limit plus one byte is how the caller learns
    // that the file is too large.
    bytes.resize(filled);
    return bytes;
}

// Closes the descriptor on every way out of inspect_track_file. A failed open leaves a negative
// value, which is not closed.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Discovers the whole library on each call, even for a single page, since the total and the
// revision cover every entry and nothing is kept between calls.
Outcome list_tracks(const std::string& root, Json arguments, ExecutionTime deadline) {
    auto call = application::decode_operation_arguments<application::Record<tr::List>>(
        std::move(arguments));
    if (!call) {
        return std::unexpected(std::move(call.error()));
    }
    if (auto checked = application::check_track_list(*call); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Discovery is given the deadline and the clock, as check_slice in this function runs only
    // after it has returned.
    auto catalog = analysis::discover_track_library(
        root, analysis::AnalysisLimits{}.max_track_library_entries, deadline, &execution_now);
    if (!catalog) {
        return std::unexpected(std::move(catalog.error()));
    }
    auto catalog_text = analysis::track_catalog_text(*catalog, catalog_text_limit_bytes);
    if (!catalog_text) {
        return std::unexpected(std::move(catalog_text.error()));
    }
    const std::string& text = *catalog_text;
    const std::string revision = telemetry::to_hex(telemetry::sha256(text));
    // Compared before the offset is checked: if the library shrank from 30 to 15 tracks, a client
    // asking for offset 20 with its old revision is told of the change, not of a bad offset.
    // Without an expected revision, no comparison is made.
    if (call->expected_revision && !analysis::same_revision(*call->expected_revision, revision)) {
        return std::unexpected(
            refused(ErrorCode::conflict, "The track catalog changed. Read its first page again."));
    }
    const std::uint64_t total = catalog->size();
    // An offset equal to the total is accepted and gives an empty page, which also lets an empty
    // library be listed from offset 0.
    if (call->offset > total) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments, "The offset exceeds the track count."));
    }
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    // With 25 tracks and a limit of 10, offset 10 gives end 20 and a next_offset of 20; offset 20
    // gives end 25 and a null next_offset, which marks the last page.
    const std::uint64_t end = std::min(total, call->offset + call->limit);
    Json tracks = Json::array();
    for (std::uint64_t i = call->offset; i < end; ++i) {
        const analysis::TrackLibraryEntry& entry = (*catalog)[i];
        // One entry whose time cannot be converted fails the whole page; leaving it out would make
        // the rows disagree with the total and the offsets.
        const auto modified = analysis::modified_unix_ns(entry);
        if (!modified) {
            return std::unexpected(modified.error());
        }
        Json row = Json::object();
        row["path"] = entry.path.string();
        row["relative_path"] = entry.relative_path;
        row["bytes"] = entry.bytes;
        row["modified_unix_ns"] = *modified;
        tracks.push_back(std::move(row));
    }
    Json reply = Json::object();
    reply["root"] = root;
    reply["catalog_revision"] = revision;
    reply["revision_basis"] = revision_basis;
    reply["status"] = "complete";
    reply["total"] = total;
    reply["offset"] = call->offset;
    reply["next_offset"] = end < total ? Json(end) : Json(nullptr);
    reply["tracks"] = std::move(tracks);
    return reply;
}

Outcome inspect_track(Json arguments, ExecutionTime deadline) {
    auto inspected = inspect_track_file(std::move(arguments), deadline);
    if (!inspected) {
        return std::unexpected(std::move(inspected.error()));
    }
    auto summary = analysis::describe_track_definition(inspected->track);
    if (!summary) {
        return summary;
    }
    // Checked again because describing the track also takes time; a late summary is dropped.
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    Json reply = Json::object();
    reply["path"] = inspected->canonical_path;
    reply["file_revision"] = inspected->revision;
    reply["bytes"] = inspected->bytes;
    reply["status"] = "complete";
    reply["track"] = std::move(*summary);
    reply["active_track_changed"] = false;
    return reply;
}

}  // namespace

// Opens the file once and takes type, size and content from that descriptor, so they all concern
// the same file even if the path is replaced meanwhile.
std::expected<InspectedTrack, ApplicationError> inspect_track_file(Json arguments,
                                                                   ExecutionTime deadline) {
    auto call = application::decode_operation_arguments<application::Record<tr::InspectFile>>(
        std::move(arguments));
    if (!call) {
        return std::unexpected(std::move(call.error()));
    }
    if (auto checked = application::check_track_inspection(*call); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto canonical = analysis::canonical_file_path(call->path);
    if (!canonical) {
        return std::unexpected(analysis::track_read_error(canonical.error().message()));
    }
    // A reply carries the path as JSON text, which cannot hold it faithfully.
    if (!telemetry::utf8::is_valid(*canonical)) {
        return std::unexpected(
            refused(ErrorCode::internal, application::kinds::invalid_utf8_path_message));
    }
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, since the file type is
    // checked only afterwards. O_NOFOLLOW refuses a symbolic link as the last path component, and
    // O_CLOEXEC closes the descriptor when the process executes another program.
    Descriptor file{::open(canonical->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (file.fd < 0) {
        return std::unexpected(os_read_error(errno));
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        return std::unexpected(os_read_error(errno));
    }
    // Refuses a large file before reading it. The size is tested again after the read, because the
    // file may have grown since it was measured.
    if (!S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > track_file_limit_bytes) {
        return std::unexpected(
            refused(ErrorCode::limit_exceeded,
                    "Track inspection requires a regular file of at most 512 KiB."));
    }
    auto bytes = read_bounded(file.fd, static_cast<std::size_t>(status.st_size));
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    if (bytes->size() > track_file_limit_bytes) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, "The track exceeds 512 KiB."));
    }
    // Hashes the very bytes that are parsed below, so the revision belongs to the returned track.
    // Unlike the catalog revision, it follows the file's content.
    const std::string revision = telemetry::to_hex(telemetry::sha256(*bytes));
    // Comes before parsing, so a file that changed and no longer parses is reported as a conflict.
    if (call->expected_revision && !analysis::same_revision(*call->expected_revision, revision)) {
        return std::unexpected(
            refused(ErrorCode::conflict, "The track file changed since inspection."));
    }
    auto track = telemetry::track_from_bytes(*bytes);
    if (!track) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments, "Invalid track file: " + track.error().text()));
    }
    return InspectedTrack{.canonical_path = std::move(*canonical),
                          .revision = revision,
                          .bytes = bytes->size(),
                          .track = std::move(*track)};
}

Outcome handle_track_library_operation(Json arguments) {
    // Taken before decoding, so the time spent on the arguments counts too.
    const ExecutionTime deadline = execution_deadline_after(execution_now(), track_slice);
    auto request = application::decode_operation_arguments<application::Record<LibraryRequest>>(
        std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // The request holds the operation as plain text, so unknown names are caught here; the match
    // is exact and case-sensitive.
    if (request->operation == "list") {
        return list_tracks(request->root, std::move(request->arguments), deadline);
    }
    if (request->operation == "inspect_file") {
        return inspect_track(std::move(request->arguments), deadline);
    }
    return std::unexpected(refused(ErrorCode::not_found, "Unknown track library operation."));
}

}  // namespace kelvanor::worker
