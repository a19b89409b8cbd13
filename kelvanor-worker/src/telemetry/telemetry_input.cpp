/*
 * Decodes one input message and applies it to the admitted sources: it keeps a chosen set, begins
 * or resumes a source, or takes the next fragment of a record. Fragments gather in the source's
 * pending record, which is applied once its last byte is there; only then does the accepted
 * ordinal move on. Acknowledgements carry that ordinal, so the sender can tell where to continue.
 * The sources share one memory budget, estimated afresh from their contents at each check, and a
 * refused fragment drops its source.
 */
#include "kelvanor-worker/telemetry/telemetry_input.hpp"

#include <limits>
#include <set>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/input_message.hpp"
#include "source_admission.hpp"
#include "telemetry-lib/telemetry_files/worker_file_operations.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

constexpr std::uint64_t max_fragment_bytes = 65'536;
constexpr std::uint64_t max_record_bytes = 1'048'576;
constexpr std::uint64_t min_fragment_reserve = 1'048'576;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The test for zero comes first because the overflow test divides by a.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

// What the samples of a storage hold: every cell of every channel, the time,
// identity and revision columns.
// What a recorded source's storage holds: its allocated sample columns and,
// weighted for the lookups built over them, its index entries.
std::uint64_t storage_retained_bytes(const telemetry::StorageHandle& storage) {
    const telemetry::StorageFootprint footprint =
        telemetry::storage_footprint(telemetry::TelemetryFile::from_storage(storage));
    return saturating_add(footprint.reserved_bytes, saturating_mul(3, footprint.index_bytes));
}

std::uint64_t source_retained_bytes(const AdmittedSource& source) {
    // Capacity is counted, not size, because the first fragment already reserves room for the
    // whole record.
    std::uint64_t bytes = source.pending ? source.pending->bytes.capacity() : 0;
    const std::uint64_t channels = source.stream_header.channels.size();
    if (!source.is_recorded()) {
        const telemetry::TelemetryFile file =
            telemetry::TelemetryFile::from_storage(source.live_outing.storage());
        // Each live sample is estimated at 64 bytes per channel plus 512: 1,000 samples of 10
        // channels count as 1,152,000 bytes. The accepted record bytes are added to that.
        bytes = saturating_add(
            bytes,
            saturating_mul(file.sample_count(), saturating_add(saturating_mul(channels, 64), 512)));
        return saturating_add(bytes, source.accepted_bytes);
    }
    const auto& recorded = *source.recorded;
    // A recorded source is measured by its publication while it has one, and otherwise by its
    // completed storage, which must then be set.
    const telemetry::StorageHandle& storage =
        recorded.publication ? recorded.publication->storage() : *source.completed_storage;
    bytes = saturating_add(bytes, storage_retained_bytes(storage));
    bytes = saturating_add(bytes, saturating_mul(4, source.recorded_bytes_without_rows));
    return saturating_add(bytes, saturating_mul(4096, channels));
}

Json acknowledgement(const Uuid& source, std::uint64_t through,
                     std::optional<std::uint64_t> native_revision) {
    Json ack = Json::object();
    ack["source"] = source.to_string();
    ack["through"] = through;
    ack["native_revision"] = native_revision ? Json(*native_revision) : Json(nullptr);
    return ack;
}

Outcome retain_sources(WorkerTelemetryState& state, const records::RetainInput& retain) {
    // A retain starts the next round of projections, accepted or not.
    state.raw_page.reset();
    state.stored_raw_batches.clear();
    state.stored_raw_batch_bytes = 0;
    state.preparation_duration = {};
    state.deferred_duration = {};
    const std::set<Uuid> kept(retain.sources.begin(), retain.sources.end());
    // The set drops repeats, so a set smaller than the list means a duplicate: A, B, A gives 2 of
    // 3 and is refused. An empty list is valid and drops every source.
    if (kept.size() > max_admitted_sources || kept.size() < retain.sources.size()) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Reserve at most four distinct sources."));
    }
    std::erase_if(state.sources, [&](const auto& entry) { return !kept.contains(entry.first); });
    return acknowledgement(Uuid::nil(), 0, std::nullopt);
}

// The begin is read in full first, so one that cannot be read leaves the sources as they were. A
// begin that resumes its source changes nothing in it and gets its current position back; any
// other begin for a known id starts that source afresh.
Outcome begin_source(WorkerTelemetryState& state, const records::BeginInput& begin) {
    auto admission = read_begin_admission(begin);
    if (!admission) {
        return std::unexpected(std::move(admission.error()));
    }
    if (auto found = state.sources.find(begin.source); found != state.sources.end()) {
        if (!begin_resumes(*admission, begin, found->second)) {
            state.sources.erase(found);
        } else {
            return acknowledge_source(state, begin.source);
        }
    }
    // A source being replaced is already gone here, so only a begin for a further id can find four
    // sources. The first in container order then makes room, whatever its last use.
    if (state.sources.size() >= max_admitted_sources) {
        state.sources.erase(state.sources.begin());
    }
    auto source = admit_source(std::move(*admission));
    if (!source) {
        return std::unexpected(std::move(source.error()));
    }
    state.sources.insert_or_assign(begin.source, std::move(*source));
    return acknowledge_source(state, begin.source);
}

std::expected<void, ApplicationError> check_fragment_bounds(
    const records::FragmentInput& fragment) {
    const std::uint64_t length = fragment.bytes.size();
    // The order of these tests matters: offset is known to be at most total before the
    // subtraction, so it cannot wrap. With total 100 and offset 90, a length of 10 fits and 11
    // does not.
    const bool fits = length <= max_fragment_bytes && fragment.total <= max_record_bytes &&
                      fragment.offset <= fragment.total &&
                      length <= fragment.total - fragment.offset;
    if (!fits) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Invalid telemetry fragment bounds."));
    }
    return {};
}

bool carries_no_data(InputDecision decision) {
    return decision == InputDecision::skipped || decision == InputDecision::checkpoint_required ||
           decision == InputDecision::abandoned;
}

std::expected<void, ApplicationError> check_fragment_order(const AdmittedSource& source,
                                                           const records::FragmentInput& fragment) {
    // All fragments of a record carry the same ordinal, one past the last accepted, because the
    // accepted ordinal stays put until the record is applied.
    const bool expected_ordinal = fragment.ordinal == source.accepted_ordinal + 1;
    if (carries_no_data(fragment.decision)) {
        // A decision without data must come without a native revision and with total 0; every
        // other decision needs a revision. Both kinds use up an ordinal, so skipped input leaves
        // no gap in the order.
        if (fragment.native_revision || !expected_ordinal) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Telemetry records must follow the accepted input order."));
        }
        if (fragment.total != 0) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Skipped input must not contain replay bytes."));
        }
        return {};
    }
    if (!fragment.native_revision || !expected_ordinal) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Telemetry records must follow the accepted input order."));
    }
    return {};
}

std::expected<void, ApplicationError> buffer_fragment(AdmittedSource& source,
                                                      const records::FragmentInput& fragment) {
    if (!source.pending) {
        if (fragment.offset != 0) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Telemetry fragment starts after a missing prefix."));
        }
        PendingRecord record{.native_revision = fragment.native_revision,
                             .ordinal = fragment.ordinal,
                             .total = fragment.total,
                             .decision = fragment.decision,
                             .bytes = {}};
        // The bounds check has already limited total, so this reserves at most 1 MiB, and later
        // fragments append without reallocating.
        record.bytes.reserve(fragment.total);
        source.pending = std::move(record);
    }
    const PendingRecord& pending = *source.pending;
    // A first fragment is compared with the record just made from it and passes. For later ones
    // the offset must equal the bytes held, which refuses gaps, overlaps and repeats; together
    // with the bounds check it also keeps the buffer from growing past total.
    const bool matches = pending.decision == fragment.decision &&
                         pending.ordinal == fragment.ordinal && pending.total == fragment.total &&
                         pending.native_revision == fragment.native_revision &&
                         fragment.offset == pending.bytes.size();
    if (!matches) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Telemetry fragment does not match its pending record."));
    }
    source.pending->bytes.insert(source.pending->bytes.end(), fragment.bytes.begin(),
                                 fragment.bytes.end());
    return {};
}

// Every step that can refuse a fragment; the caller drops the source when one does.
Outcome take_fragment(WorkerTelemetryState& state, const records::FragmentInput& fragment) {
    if (auto bounds = check_fragment_bounds(fragment); !bounds) {
        return std::unexpected(std::move(bounds.error()));
    }
    // Room is asked for four times the whole record, but at least 1 MiB: a total of 100,000
    // reserves 1,048,576 bytes, a total of 1 MiB reserves 4 MiB. This is asked again for each
    // fragment, before any of its bytes are buffered.
    const std::uint64_t reserve = std::max(saturating_mul(4, fragment.total), min_fragment_reserve);
    const std::uint64_t retained = estimate_retained_bytes(state);
    if (saturating_add(retained, reserve) > telemetry_cache_budget_bytes) {
        return std::unexpected(cache_budget_error(retained, reserve));
    }
    const auto found = state.sources.find(fragment.source);
    if (found == state.sources.end()) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Begin the telemetry source first."));
    }
    AdmittedSource& source = found->second;
    if (auto order = check_fragment_order(source, fragment); !order) {
        return std::unexpected(std::move(order.error()));
    }
    if (auto buffered = buffer_fragment(source, fragment); !buffered) {
        return std::unexpected(std::move(buffered.error()));
    }
    // An incomplete record is acknowledged with the previous ordinal. A total of 150,000 sent as
    // 65,536, 65,536 and 18,928 bytes moves the ordinal only on the third fragment. A record with
    // total 0 is complete at once and goes straight on.
    if (source.pending->bytes.size() < source.pending->total) {
        return acknowledge_source(state, fragment.source);
    }
    PendingRecord record = std::move(*source.pending);
    // Moving the value out leaves the optional engaged, so without the reset the next record would
    // be matched against this one.
    source.pending.reset();
    if (auto applied = apply_completed_record(source, record); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    // Advanced only after the record was applied, so the acknowledged ordinal never covers a
    // record that failed.
    source.accepted_ordinal = record.ordinal;
    source.accepted_bytes = saturating_add(source.accepted_bytes, record.total);
    return acknowledge_source(state, fragment.source);
}

// A failure at any step, even a bounds or budget error, removes the source together with its
// half-received record. The sender must begin it again before sending more.
Outcome fragment_source(WorkerTelemetryState& state, const records::FragmentInput& fragment) {
    Outcome outcome = take_fragment(state, fragment);
    if (!outcome) {
        state.sources.erase(fragment.source);
    }
    return outcome;
}

}  // namespace

ApplicationError cache_budget_error(std::uint64_t retained, std::uint64_t reserve) {
    ApplicationError error = ApplicationError::make(
        ErrorCode::limit_exceeded,
        "This query exceeds the 384 MiB private telemetry cache budget. Select fewer channels or "
        "a shorter outing; raw/plot range queries do not load the whole outing.");
    error.details["cache_budget_bytes"] = telemetry_cache_budget_bytes;
    error.details["retained_estimate_bytes"] = retained;
    error.details["next_slice_reserve_bytes"] = reserve;
    return error;
}

Outcome acknowledge_source(const WorkerTelemetryState& state, const Uuid& id) {
    // The budget covers all sources together, so an acknowledgement can be refused because of what
    // the others hold. An estimate exactly equal to the budget still passes.
    const std::uint64_t retained = estimate_retained_bytes(state);
    if (retained > telemetry_cache_budget_bytes) {
        return std::unexpected(cache_budget_error(retained, 0));
    }
    const auto found = state.sources.find(id);
    if (found == state.sources.end()) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Begin the telemetry source first."));
    }
    return acknowledgement(id, found->second.accepted_ordinal, found->second.native_revision);
}

std::uint64_t estimate_retained_bytes(const WorkerTelemetryState& state) {
    std::uint64_t total = 0;
    for (const auto& [id, source] : state.sources) {
        total = saturating_add(total, source_retained_bytes(source));
    }
    return total;
}

Outcome handle_telemetry_fragment(WorkerTelemetryState& state,
                                  const records::FragmentInput& fragment) {
    // New input makes the source's request math stale.
    state.math_cache.erase(fragment.source);
    return fragment_source(state, fragment);
}

Outcome handle_telemetry_input(WorkerTelemetryState& state, Json arguments) {
    auto message =
        application::decode_operation_arguments<application::TaggedEnum<records::InputMessage>>(
            std::move(arguments));
    if (!message) {
        return std::unexpected(std::move(message.error()));
    }
    // The math cache is cleared only as far as the message reaches: a retain empties it, a begin
    // or a fragment removes its own source's entry, and a raw page fragment leaves it alone. This
    // happens before the message is checked further, so a refused one clears it too.
    return std::visit(
        [&](const auto& input) -> Outcome {
            using Input = std::decay_t<decltype(input)>;
            if constexpr (std::is_same_v<Input, records::RawFragmentInput>) {
                return admit_raw_page_fragment(state, input);
            } else if constexpr (std::is_same_v<Input, records::RetainInput>) {
                state.math_cache.clear();
                return retain_sources(state, input);
            } else if constexpr (std::is_same_v<Input, records::BeginInput>) {
                state.math_cache.erase(input.source);
                return begin_source(state, input);
            } else {
                return handle_telemetry_fragment(state, input);
            }
        },
        message->value);
}

}  // namespace kelvanor::worker
