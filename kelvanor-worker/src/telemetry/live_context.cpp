/*
 * Freezes chosen laps of a live source into a new archive file and answers with a receipt. The
 * request is decoded and its shape checked before its boundary runs as a prepare query; that
 * query's reply supplies the snapshot and revision fields of the answer, while `state.sources`
 * supplies the source whose laps are read. The output file is created only after the source, its
 * confirmation and the laps have been checked, so a request refused by those checks creates no
 * file. One deadline, taken on entry, is handed to the query, the lap search and the transfer.
 */
#include "kelvanor-worker/telemetry/live_context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/worker/transfer_receipts.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "query_support.hpp"
#include "telemetry-lib/native_import/frozen_context_transfer.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace kinds = application::kinds;

// The slice covers the whole operation and is not renewed between steps: if the boundary query
// takes 7 s, the lap search and the transfer share the remaining 3 s.
constexpr ExecutionDuration live_context_slice = std::chrono::seconds(10);
// `shape_text` spells this number out, so the two have to change together.
constexpr std::size_t max_frozen_laps = 16;
// Counts the laps the source holds, not the laps asked for. With 16 wanted laps it keeps the
// search in `frozen_selection` to at most 16 × 128 = 2048 identity computations.
constexpr std::size_t max_lap_candidates = 128;
constexpr const char* shape_text =
    "Live preparation requires an owned archive path, exact input boundary and one to 16 "
    "distinct lap identities.";
constexpr const char* timeout_text = "Live context transfer exceeded its execution slice.";

// The boundary stays raw JSON because the whole object is passed on as a telemetry query; here
// only its `query` and `source` members are looked at.
struct LiveContextRequest {
    Json boundary{};
    std::string output{};
    std::vector<Uuid> laps{};
    std::optional<std::uint64_t> confirmed_prefix{};
    static const application::RecordSpec<LiveContextRequest>& spec();
};

const application::RecordSpec<LiveContextRequest>& LiveContextRequest::spec() {
    using application::field;
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers.
    static const auto spec = application::declare_record<LiveContextRequest>(
        {.name = "Request", .identity = "kelvanor_analysis::live_context::Request"},
        {field<&LiveContextRequest::boundary, kinds::AnyValue>(
             "boundary", {.description = "the prepared boundary of the live source"}),
         field<&LiveContextRequest::output, kinds::PathText>(
             "output", {.description = "the absolute path of the archive to create"}),
         field<&LiveContextRequest::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the identities of the laps to freeze, in order"}),
         field<&LiveContextRequest::confirmed_prefix, kinds::Optional<kinds::U64>>(
             "confirmed_prefix",
             {.description = "the confirmed prefix of the live source at the boundary"})});
    return spec;
}

ApplicationError failure(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

bool has_shape(const LiveContextRequest& request) {
    // The set drops repeats, so a size below the list's means a lap was named twice: three
    // identities with one repeated give 2 against 3 and are refused.
    const std::set<Uuid> distinct(request.laps.begin(), request.laps.end());
    // The object test has to stand before `value()`, which works only on objects. A missing
    // `query` reads as null, which differs from "prepare", so it is refused like a wrong one.
    return std::filesystem::path(request.output).is_absolute() && !request.laps.empty() &&
           request.laps.size() <= max_frozen_laps && distinct.size() == request.laps.size() &&
           request.boundary.is_object() && request.boundary.value("query", Json()) == "prepare";
}

// Needs a boundary already known to be an object, so it runs after `has_shape`. A missing `source`
// is handed to the UUID reader as null, and the reader's own text becomes the error message.
std::expected<Uuid, ApplicationError> boundary_source(const Json& boundary) {
    auto id = application::read_value<kinds::UuidText>(boundary.value("source", Json()));
    if (!id) {
        return std::unexpected(failure(ErrorCode::invalid_arguments, id.error()));
    }
    return *id;
}

// A request without a prefix captured a finished outing; one with a prefix
// captured an unfinished outing confirmed exactly that far.
std::expected<void, ApplicationError> check_confirmation(const telemetry::StorageHandle& telemetry,
                                                         std::optional<std::uint64_t> captured) {
    const std::optional<std::uint64_t> confirmed = telemetry.read()->input_boundary;
    // Optionals compare by presence first, then by value. A captured prefix of 0 against a source
    // without a boundary is therefore a conflict, just as 500 against 501 is.
    if (confirmed != captured) {
        return std::unexpected(failure(ErrorCode::conflict,
                                       "Live confirmation changed from the captured native "
                                       "boundary."));
    }
    return {};
}

// The requested laps, found by the identities the desktop program computed.
std::expected<std::vector<telemetry::Lap>, ApplicationError> frozen_selection(
    const analysis::SourceView& view, const std::vector<Uuid>& wanted, ExecutionTime deadline) {
    if (view.lap_count() > max_lap_candidates) {
        return std::unexpected(failure(ErrorCode::limit_exceeded,
                                       "Frozen live selection currently supports 128 source "
                                       "laps."));
    }
    // Filled in the order of `wanted`, not in the source's order: asking for its third lap and
    // then its first yields them that way round.
    std::vector<telemetry::Lap> selection;
    for (const Uuid& identity : wanted) {
        // Tested once for each wanted lap, not for each candidate, so a search that has begun runs
        // through its candidates, at most 128, before time is looked at again.
        if (execution_now() >= deadline) {
            return std::unexpected(failure(ErrorCode::limit_exceeded,
                                           "Live preparation exceeded its execution slice."));
        }
        std::size_t index = 0;
        // The bound is tested first so that `lap()` is not asked for an index equal to
        // `lap_count()`. The first matching lap ends the search.
        while (index < view.lap_count() &&
               analysis::lap_identity(view, view.lap(index)) != identity) {
            ++index;
        }
        // Reaching the count means that no lap matched. One unknown identity fails the whole
        // request; it is not left out of the selection, so on success the result has as many laps
        // as `wanted`.
        if (index == view.lap_count()) {
            return std::unexpected(failure(ErrorCode::conflict,
                                           "Native and replayed live lap identities differ. "
                                           "Capture a new boundary."));
        }
        selection.push_back(view.lap(index));
    }
    return selection;
}

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The archive's name is taken at once and written through that one open file:
// a file already there is refused and left as it is.
std::expected<std::FILE*, ApplicationError> claim_output(const std::string& path) {
    // `O_CREAT` with `O_EXCL` makes the existence test and the creation one atomic step, and it
    // also refuses a symbolic link at that path. `O_CLOEXEC` closes the descriptor when the
    // process executes another program.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::new_file_mode);
    if (fd < 0) {
        return std::unexpected(failure(ErrorCode::unavailable, os_error_text(errno)));
    }
    // On success the stream owns the descriptor, so closing the stream closes both; the descriptor
    // must not be closed separately after that.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // `close()` may overwrite `errno`, so the code is saved before the descriptor is released.
        const int error = errno;
        ::close(fd);
        return std::unexpected(failure(ErrorCode::unavailable, os_error_text(error)));
    }
    return file;
}

// Turns an absent member into an explicit null, so the reply carries the same keys whatever the
// prepare reply held.
Json copied(const Json& reply, const char* key) {
    const auto found = reply.find(key);
    return found == reply.end() ? Json(nullptr) : *found;
}

Json live_context_reply(const Uuid& id, const Json& prepared, const std::vector<Uuid>& laps,
                        const telemetry::PreparedImportReceipt& receipt) {
    Json reply = Json::object();
    reply["source"] = id.to_string();
    for (const char* key :
         {"snapshot", "input_boundary", "native_revision", "context_revision", "track"}) {
        reply[key] = copied(prepared, key);
    }
    Json identities = Json::array();
    // These are the identities as requested, in request order; the lap count inside the receipt
    // comes from the transfer instead.
    for (const Uuid& lap : laps) {
        identities.push_back(lap.to_string());
    }
    reply["laps"] = std::move(identities);
    const application::records::worker::LapPrefixReceipt written{
        .bytes = receipt.bytes,
        .sha256 = receipt.sha256,
        .laps = receipt.laps,
        .confirmed_prefix = receipt.confirmed_prefix};
    reply["receipt"] = application::write_value<
        application::Record<application::records::worker::LapPrefixReceipt>>(written);
    return reply;
}

}  // namespace

Outcome prepare_worker_live_context(WorkerTelemetryState& state, Json arguments) {
    const ExecutionTime deadline = execution_deadline_after(execution_now(), live_context_slice);
    auto request = application::decode_operation_arguments<application::Record<LiveContextRequest>>(
        std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (!has_shape(*request)) {
        return std::unexpected(failure(ErrorCode::invalid_arguments, shape_text));
    }
    auto id = boundary_source(request->boundary);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    // The `at()` lookup below has no failure path of its own, so it counts on this query having
    // succeeded for the same source.
    auto prepared = execute_telemetry_query(state, request->boundary, deadline);
    if (!prepared) {
        return prepared;
    }
    const AdmittedSource& source = state.sources.at(*id);
    if (source.is_recorded()) {
        return std::unexpected(failure(ErrorCode::invalid_arguments,
                                       "Frozen live preparation requires a live source."));
    }
    const telemetry::StorageHandle telemetry = source_telemetry(source);
    if (auto confirmed = check_confirmation(telemetry, request->confirmed_prefix); !confirmed) {
        return std::unexpected(std::move(confirmed.error()));
    }
    auto selection = frozen_selection(source_view(source, *id), request->laps, deadline);
    if (!selection) {
        return std::unexpected(std::move(selection.error()));
    }
    auto claimed = claim_output(request->output);
    if (!claimed) {
        return std::unexpected(std::move(claimed.error()));
    }
    auto receipt = telemetry::transfer_frozen_context(
        telemetry, *selection, id->bytes,
        {.file = *claimed, .deadline = deadline, .timeout_text = timeout_text});
    if (!receipt) {
        return std::unexpected(failure(ErrorCode::limit_exceeded, receipt.error()));
    }
    return live_context_reply(*id, *prepared, request->laps, *receipt);
}

}  // namespace kelvanor::worker
