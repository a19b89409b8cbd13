// Raw pages of recorded packages arriving through `__input`: each record
// assembled from its fragments and handed, once complete, to the page's
// receiver. Any refusal drops the page, which must then start again.

#include <algorithm>
#include <type_traits>

#include "source_admission.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
using application::records::worker::RawFragmentInput;

constexpr std::uint64_t max_raw_ordinal = 4098;
constexpr std::uint64_t max_raw_record_bytes = 1'048'576;
constexpr std::uint64_t max_raw_fragment_bytes = 65'536;
constexpr std::string_view event_transfer_marker = "KLN_EVT1";

// The comparison of offset with total must come before the subtraction, which is unsigned and
// would wrap. With total 100 and offset 60, 40 bytes fit and 41 do not. An empty fragment is
// within the limits.
bool within_limits(const RawFragmentInput& fragment) {
    const std::uint64_t length = fragment.bytes.size();
    return fragment.ordinal >= 1 && fragment.ordinal <= max_raw_ordinal && fragment.total >= 1 &&
           fragment.total <= max_raw_record_bytes && length <= max_raw_fragment_bytes &&
           fragment.offset <= fragment.total && length <= fragment.total - fragment.offset;
}

// The size test comes first, so a record shorter than the marker is not read past its end.
bool starts_with_marker(const std::vector<std::uint8_t>& record) {
    return record.size() >= event_transfer_marker.size() &&
           std::equal(event_transfer_marker.begin(), event_transfer_marker.end(), record.begin());
}

// Feeds a complete record to the page's reader: an event transfer's reader
// once the first record carries its marker, else the raw page reader.
std::expected<void, ApplicationError> decode_raw_record(RawPageState& page,
                                                        const std::vector<std::uint8_t>& record) {
    auto read = std::visit(
        [&](auto& decoder) -> std::expected<void, std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(decoder)>, EventTransferReader>) {
                return decoder.read_record(record);
            } else {
                return decoder.receive(record);
            }
        },
        page.decoder);
    if (!read) {
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    }
    return {};
}

std::expected<void, ApplicationError> take_record(RawPageState& page, PendingRecord record) {
    // Only the first record can choose the reader, as nothing has been taken while through is 0;
    // the same bytes at the start of a later record are plain data. The switch must precede
    // decoding, so that the new reader also gets this record.
    if (page.through == 0 && starts_with_marker(record.bytes)) {
        page.decoder.emplace<EventTransferReader>();
    }
    if (auto decoded = decode_raw_record(page, record.bytes); !decoded) {
        return decoded;
    }
    // Advanced only after the reader accepted the record, so through counts decoded records, not
    // merely received ones.
    page.through = record.ordinal;
    return {};
}

std::expected<std::uint64_t, ApplicationError> accept_raw_fragment(
    std::optional<RawPageState>& state, const RawFragmentInput& fragment) {
    if (!within_limits(fragment)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Invalid raw projection fragment."));
    }
    // The opening fragment of record 1 starts a new page and discards whatever was held, even a
    // half-filled page of another source.
    if (fragment.ordinal == 1 && fragment.offset == 0) {
        state.emplace();
        state->source = fragment.source;
    }
    if (!state || state->source != fragment.source) {
        return std::unexpected(ApplicationError::invalid_arguments("Begin the raw page first."));
    }
    RawPageState& page = *state;
    // Records come strictly in turn: with through at 3, only fragments of record 4 are accepted.
    if (fragment.ordinal != page.through + 1) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Raw projection records are out of order."));
    }
    if (!page.pending) {
        PendingRecord record{.ordinal = fragment.ordinal, .total = fragment.total};
        // The reservation is bounded, since within_limits has already capped total.
        record.bytes.reserve(fragment.total);
        page.pending = std::move(record);
    }
    PendingRecord& pending = *page.pending;
    // The offset must equal the bytes gathered so far, so a repeated, skipped or overlapping
    // fragment is refused.
    if (fragment.offset != pending.bytes.size() || fragment.total != pending.total ||
        fragment.ordinal != pending.ordinal) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Raw projection fragment disagrees with its record."));
    }
    pending.bytes.insert(pending.bytes.end(), fragment.bytes.begin(), fragment.bytes.end());
    if (pending.bytes.size() == pending.total) {
        // The record is moved out before the reset, because pending refers to the very object the
        // reset destroys.
        PendingRecord record = std::move(pending);
        page.pending.reset();
        if (auto taken = take_record(page, std::move(record)); !taken) {
            return std::unexpected(std::move(taken.error()));
        }
    }
    // Stays at the previous record while the current one is still incomplete.
    return page.through;
}

}  // namespace

Outcome admit_raw_page_fragment(WorkerTelemetryState& state, const RawFragmentInput& fragment) {
    auto through = accept_raw_fragment(state.raw_page, fragment);
    if (!through) {
        // A refused fragment drops the held page even if the fragment named a different source.
        state.raw_page.reset();
        return std::unexpected(std::move(through.error()));
    }
    Json ack = Json::object();
    ack["source"] = fragment.source.to_string();
    ack["through"] = *through;
    ack["native_revision"] = nullptr;
    return ack;
}

}  // namespace kelvanor::worker
