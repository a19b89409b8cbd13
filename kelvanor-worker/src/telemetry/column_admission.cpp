/*
 * Admits blocks of a recorded source's columns and hands out the storage their elements are read
 * into. For each block, take_column_block checks the head against the source's state and the
 * memory budget, then returns either a target span in the publication or a finished reply. Once
 * the elements are in place, acknowledge_column_block adds their bytes to the source's count. The
 * end block carries no elements: it closes the columns and moves the source's ordinal on. A
 * refusal on the way erases the source from the shared state.
 */
#include "column_admission.hpp"

#include <limits>

#include "kelvanor-worker/telemetry/telemetry_input.hpp"
#include "source_admission.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
using application::records::worker::column_block_end;
using application::records::worker::column_element_bytes;
using application::records::worker::ColumnBlockHead;

constexpr const char* column_block_text = "Invalid recorded column block.";

// Clamps instead of wrapping, so a huge count cannot pass for a small one: 2^61 elements of 8
// bytes would wrap to 0 and match an empty frame, but here give the largest value.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

// What the whole rows cost the budget once the first block sizes the columns.
std::uint64_t fill_reserve(const AdmittedSource& source) {
    // A non-zero sample count means an earlier block has sized the columns, so later blocks are
    // not charged for the rows again.
    const auto& publication = *source.recorded->publication;
    if (telemetry::TelemetryFile::from_storage(publication.storage()).sample_count() != 0) {
        return 0;
    }
    return recorded_rows_reserve(source.recorded->header);
}

std::expected<AdmittedSource*, ApplicationError> source_for_block(WorkerTelemetryState& state,
                                                                  const ColumnBlockHead& head,
                                                                  std::uint64_t element_bytes) {
    const std::uint64_t element = column_element_bytes(head.part);
    // The end part and an element size of zero must go together. The end block's product is then
    // 0, so it must carry no bytes.
    if ((head.part == column_block_end) != (element == 0) ||
        saturating_mul(head.count, element) != element_bytes) {
        return std::unexpected(ApplicationError::invalid_arguments(column_block_text));
    }
    const auto found = state.sources.find(head.source);
    if (found == state.sources.end()) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Begin the telemetry source first."));
    }
    AdmittedSource& source = found->second;
    // Columns are taken only before the first ordinal is accepted; finish_columns moves the
    // ordinal.
    if (!source.is_recorded() || source.is_reduced() || source.pending ||
        source.accepted_ordinal != 0) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Telemetry records must follow the accepted input order."));
    }
    if (head.native_revision != source.recorded->header.revision) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Recorded publication must advance through accepted chunks."));
    }
    // Must come before fill_reserve, which dereferences the publication.
    if (!source.recorded->publication) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Recorded publication already ended."));
    }
    const std::uint64_t retained = estimate_retained_bytes(state);
    const std::uint64_t reserve = fill_reserve(source);
    // The min keeps the subtraction from wrapping. With a budget of 100 and 120 retained the room
    // is 0: a reserve of 0 still passes, and a reserve of 1 is refused.
    if (reserve > telemetry_cache_budget_bytes - std::min(retained, telemetry_cache_budget_bytes)) {
        return std::unexpected(cache_budget_error(retained, reserve));
    }
    return &source;
}

Outcome finish_columns(WorkerTelemetryState& state, AdmittedSource& source,
                       const ColumnBlockHead& head) {
    auto& publication = *source.recorded->publication;
    if (auto finished = publication.finish_columns(); !finished) {
        return std::unexpected(ApplicationError::invalid_arguments(finished.error()));
    }
    // Set only after the publication has closed its columns, so the acknowledgement below reports
    // the new position.
    source.accepted_ordinal =
        application::records::worker::column_rows_chunks(source.recorded->header);
    source.native_revision = head.native_revision;
    return acknowledge_source(state, head.source);
}

ColumnBlockStep refuse(WorkerTelemetryState& state, const ColumnBlockHead& head,
                       ApplicationError error) {
    // Invalidates the pointer source_for_block returned, so callers return at once. An unknown
    // source erases nothing.
    state.sources.erase(head.source);
    return {.target = {}, .reply = Outcome(std::unexpected(std::move(error)))};
}

}  // namespace

ColumnBlockStep take_column_block(WorkerTelemetryState& state, const ColumnBlockHead& head,
                                  std::uint64_t element_bytes) {
    // New input makes the source's request math stale.
    state.math_cache.erase(head.source);
    auto source = source_for_block(state, head, element_bytes);
    if (!source) {
        return refuse(state, head, std::move(source.error()));
    }
    if (head.part == column_block_end) {
        Outcome finished = finish_columns(state, **source, head);
        if (!finished) {
            return refuse(state, head, std::move(finished.error()));
        }
        return {.target = {}, .reply = std::move(finished)};
    }
    // The cast relies on both enumerations numbering the parts alike. The end part has returned
    // above and does not get here.
    auto target = (*source)->recorded->publication->column_target(
        static_cast<telemetry::RecordedColumnPart>(head.part), head.channel, head.first,
        head.count);
    if (!target) {
        return refuse(state, head, ApplicationError::invalid_arguments(target.error()));
    }
    return {.target = *target, .reply = std::nullopt};
}

Outcome acknowledge_column_block(WorkerTelemetryState& state, const ColumnBlockHead& head) {
    const auto found = state.sources.find(head.source);
    if (found != state.sources.end()) {
        AdmittedSource& source = found->second;
        const std::uint64_t bytes = saturating_mul(head.count, column_element_bytes(head.part));
        // Compares against the room left before adding, so the sum stays at the maximum instead of
        // wrapping.
        source.accepted_bytes =
            std::numeric_limits<std::uint64_t>::max() - source.accepted_bytes < bytes
                ? std::numeric_limits<std::uint64_t>::max()
                : source.accepted_bytes + bytes;
    }
    return acknowledge_source(state, head.source);
}

}  // namespace kelvanor::worker
