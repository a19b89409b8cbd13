/*
 * Turns live stream messages into compact payload bytes and back through the shared Writer and
 * Reader. encode_payload picks a field layout by message type, decode_payload picks it by kind
 * number, and both descend through the same nesting of laps, sectors and boundaries. Nothing
 * written names a field, so the order of calls is the format, and a write function must match its
 * read function step by step. Read failures travel up as strings in std::expected, and the first
 * one abandons the whole message.
 */
#include "akln_payloads.hpp"

#include <algorithm>

#include "akln_decode_text.hpp"
#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::akln_codec {

using compact_binary::Reader;
using compact_binary::Writer;

namespace {

// Unwraps an expected value or returns its error from the enclosing function.
#define AKLN_TRY(target, expression)                     \
    auto target##_result = (expression);                 \
    if (!target##_result) {                              \
        return std::unexpected(target##_result.error()); \
    }                                                    \
    auto target = std::move(*target##_result)

// Reads one value with the shared codec, its fault in the stream's words.
#define AKLN_READ(target, expression) AKLN_TRY(target, with_stream_text(expression))

// The older header form has five optional role slots in place of ten.
constexpr int legacy_optional_slots = 5;
// These counts are given to in.variant when decoding, while out.variant is called without one. A
// value added to one of these enumerations therefore needs its count changed here as well, or the
// two directions no longer agree.
constexpr std::uint32_t gap_reasons = 5;
constexpr std::uint32_t snapshot_phases = 3;
constexpr std::uint32_t lap_kinds = 5;
constexpr std::uint32_t end_scopes = 2;
constexpr std::uint32_t end_reasons = 6;

// The tag goes out first, so an absent value costs the tag alone and a reader knows whether a
// value follows. The callback writes just the value and must not write a tag of its own.
template <typename T, typename F>
void write_optional(Writer& out, const std::optional<T>& value, F write) {
    out.optional_tag(value.has_value());
    if (value) {
        write(*value);
    }
}

// The instant is unconditional and the detail carries its own tag, so a boundary that is itself
// optional, such as a sector's end, is written with two tags: one for the boundary, then one for
// the detail inside it.
void write_boundary(Writer& out, const TimingBoundary& boundary) {
    out.u64(boundary.instant_ns);
    write_optional(out, boundary.boundary_detail, [&](std::uint64_t v) { out.u64(v); });
}

// An unfinished sector still takes its full set of fields: a missing end or time becomes an absent
// tag, and the two flags at the end are written in either case. read_sector relies on this fixed
// sequence.
void write_sector(Writer& out, const ProducerSectorTiming& sector) {
    out.u32(sector.index);
    write_boundary(out, sector.start);
    write_optional(out, sector.end, [&](const TimingBoundary& b) { write_boundary(out, b); });
    write_optional(out, sector.time_microseconds, [&](std::uint64_t v) { out.u64(v); });
    out.boolean(sector.complete);
    out.boolean(sector.valid);
}

void write_lap(Writer& out, const ProducerLapTiming& lap) {
    // No length is passed for the identifier. read_lap takes the size from the id field itself, so
    // changing that field's size changes the wire format.
    out.raw(lap.id);
    out.u64(lap.revision);
    out.variant(lap.kind);
    write_boundary(out, lap.start);
    write_optional(out, lap.end, [&](const TimingBoundary& b) { write_boundary(out, b); });
    write_optional(out, lap.lap_time_microseconds, [&](std::uint64_t v) { out.u64(v); });
    // The count goes before the sectors because read_lap loops by it and has no end marker to look
    // for. With no sectors the count 0 is the last thing written for the lap.
    out.length(lap.sectors.size());
    for (const ProducerSectorTiming& sector : lap.sectors) {
        write_sector(out, sector);
    }
}

void write_laps(Writer& out, const std::vector<ProducerLapTiming>& laps) {
    out.length(laps.size());
    for (const ProducerLapTiming& lap : laps) {
        write_lap(out, lap);
    }
}

void write_header(Writer& out, const AklnStreamHeader& header) {
    compact_binary::write_stream_header(out, header);
}

// Fills a fixed-size field such as an identifier.
std::expected<void, std::string> read_fixed(Reader& in, std::span<std::uint8_t> into) {
    // The number of bytes asked for is the size of the target, so the copy below fills it exactly.
    // On failure the function returns before the copy and the target keeps what it held.
    auto bytes = with_stream_text(in.raw(into.size()));
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    std::copy(bytes->begin(), bytes->end(), into.begin());
    return {};
}

// The result has two layers: an error means the read failed, while a successful result holding an
// empty optional means the stream said the value is absent. Callers test the outer layer and store
// the inner one as it is.
std::expected<std::optional<std::uint64_t>, std::string> read_optional_unsigned(Reader& in) {
    AKLN_READ(present, in.optional_tag());
    if (!present) {
        return std::optional<std::uint64_t>();
    }
    AKLN_READ(value, in.u64());
    return std::optional<std::uint64_t>(value);
}

std::expected<TimingBoundary, std::string> read_boundary(Reader& in) {
    TimingBoundary boundary;
    AKLN_READ(instant, in.u64());
    boundary.instant_ns = instant;
    // Helpers of this file go through AKLN_TRY, not AKLN_READ, because their errors have already
    // been put into the stream's words. AKLN_READ is for direct calls on the codec.
    AKLN_TRY(detail, read_optional_unsigned(in));
    boundary.boundary_detail = detail;
    return boundary;
}

std::expected<std::optional<TimingBoundary>, std::string> read_optional_boundary(Reader& in) {
    AKLN_READ(present, in.optional_tag());
    if (!present) {
        return std::optional<TimingBoundary>();
    }
    // The boundary follows its tag directly, with its own optional detail inside, which is the
    // reverse of write_optional wrapped around write_boundary.
    AKLN_TRY(boundary, read_boundary(in));
    return std::optional<TimingBoundary>(boundary);
}

std::expected<ProducerSectorTiming, std::string> read_sector(Reader& in) {
    ProducerSectorTiming sector;
    AKLN_READ(index, in.u32());
    sector.index = static_cast<std::uint32_t>(index);
    AKLN_TRY(start, read_boundary(in));
    sector.start = start;
    AKLN_TRY(end, read_optional_boundary(in));
    sector.end = end;
    AKLN_TRY(time, read_optional_unsigned(in));
    sector.time_microseconds = time;
    AKLN_READ(complete, in.boolean());
    sector.complete = complete;
    AKLN_READ(valid, in.boolean());
    sector.valid = valid;
    return sector;
}

std::expected<ProducerLapTiming, std::string> read_lap(Reader& in) {
    ProducerLapTiming lap;
    // read_fixed yields no value to keep, so the AKLN_TRY macro, which moves a value out of the
    // result, does not fit here and the error is passed on by hand.
    if (auto id = read_fixed(in, lap.id); !id) {
        return std::unexpected(id.error());
    }
    AKLN_READ(revision, in.u64());
    lap.revision = revision;
    AKLN_READ(kind, in.variant(lap_kinds));
    lap.kind = kind;
    AKLN_TRY(start, read_boundary(in));
    lap.start = start;
    AKLN_TRY(end, read_optional_boundary(in));
    lap.end = end;
    AKLN_TRY(time, read_optional_unsigned(in));
    lap.lap_time_microseconds = time;
    AKLN_READ(count, in.length());
    // The count comes from the input and no sector has been read to back it up yet, so the
    // reservation goes through reserve_hint instead of using the count directly. It affects
    // allocation, not the result: the loop below decides how many sectors are read.
    lap.sectors.reserve(in.reserve_hint(count, sizeof(ProducerSectorTiming)));
    for (std::uint64_t i = 0; i < count; ++i) {
        // One failing sector fails the whole lap, so a caller does not receive a lap with part of
        // its sectors.
        AKLN_TRY(sector, read_sector(in));
        lap.sectors.push_back(std::move(sector));
    }
    return lap;
}

std::expected<std::vector<ProducerLapTiming>, std::string> read_laps(Reader& in) {
    AKLN_READ(count, in.length());
    std::vector<ProducerLapTiming> laps;
    laps.reserve(in.reserve_hint(count, sizeof(ProducerLapTiming)));
    // A count of 0 skips the loop and gives an empty vector, which is a success and not an error.
    for (std::uint64_t i = 0; i < count; ++i) {
        AKLN_TRY(lap, read_lap(in));
        laps.push_back(std::move(lap));
    }
    return laps;
}

std::expected<std::optional<ProducerLapTiming>, std::string> read_optional_lap(Reader& in) {
    AKLN_READ(present, in.optional_tag());
    if (!present) {
        return std::optional<ProducerLapTiming>();
    }
    AKLN_TRY(lap, read_lap(in));
    return std::optional<ProducerLapTiming>(std::move(lap));
}

std::expected<AklnStreamHeader, std::string> read_header(Reader& in) {
    return with_stream_text(compact_binary::read_stream_header(in));
}

// The kind number is not part of the payload; the caller supplies it. Fields are read in the order
// in which encode_payload writes them for the matching type.
std::expected<AklnMessage, std::string> read_message(std::uint8_t kind, Reader& in) {
    switch (kind) {
        // The braces around each case are needed because the read macros declare variables. Names
        // such as through and reason recur between cases, and a jump past an initialised variable
        // would not compile.
        case 1: {
            AKLN_TRY(header, read_header(in));
            return AklnMessage(std::move(header));
        }
        case 3: {
            AklnGap gap;
            AKLN_READ(first, in.u64());
            AKLN_READ(last, in.u64());
            AKLN_READ(reason, in.variant(gap_reasons));
            gap.first = first;
            gap.last = last;
            gap.reason = reason;
            return AklnMessage(gap);
        }
        case 4: {
            AKLN_READ(through, in.u64());
            return AklnMessage(AklnWatermark{through});
        }
        case 5: {
            AklnStateSnapshot snapshot;
            // Here through is optional, unlike in the timing delta and the end message, where it
            // is a plain number. Reading it without the tag would shift the fields after it.
            AKLN_TRY(through, read_optional_unsigned(in));
            snapshot.through = through;
            AKLN_TRY(watermark, read_optional_unsigned(in));
            snapshot.watermark = watermark;
            AKLN_READ(revision, in.u64());
            snapshot.timing_revision = revision;
            AKLN_READ(phase, in.variant(snapshot_phases));
            snapshot.phase = phase;
            AKLN_TRY(completed, read_laps(in));
            snapshot.completed_laps = std::move(completed);
            AKLN_TRY(current, read_optional_lap(in));
            snapshot.current_lap = std::move(current);
            return AklnMessage(std::move(snapshot));
        }
        case 6: {
            AklnTimingDelta delta;
            AKLN_READ(through, in.u64());
            delta.through = through;
            AKLN_READ(revision, in.u64());
            delta.timing_revision = revision;
            // A delta has the current lap before the completed ones, while a snapshot has them the
            // other way round. The two cases look alike but their steps cannot be swapped or
            // shared as they stand.
            AKLN_TRY(current, read_optional_lap(in));
            delta.current_lap = std::move(current);
            AKLN_TRY(completed, read_laps(in));
            delta.newly_completed = std::move(completed);
            return AklnMessage(std::move(delta));
        }
        case 7: {
            AklnEnd end;
            AKLN_READ(through, in.u64());
            AKLN_READ(scope, in.variant(end_scopes));
            AKLN_READ(reason, in.variant(end_reasons));
            end.through = through;
            end.scope = scope;
            end.reason = reason;
            return AklnMessage(end);
        }
        // A kind without a case above is read as a list of events: a count, then that many events.
        default: {
            AKLN_READ(count, in.length());
            AklnEvents events;
            events.events.reserve(in.reserve_hint(count, sizeof(TelemetryEvent)));
            for (std::uint64_t i = 0; i < count; ++i) {
                // read_event is defined further down; its declaration in the header makes it
                // callable here.
                AKLN_TRY(event, read_event(in));
                events.events.push_back(std::move(event));
            }
            return AklnMessage(std::move(events));
        }
    }
}

}  // namespace

void write_stream_header(Writer& out, const AklnStreamHeader& header) {
    write_header(out, header);
}

std::expected<AklnStreamHeader, std::string> read_stream_header(Reader& in) {
    return read_header(in);
}

void write_mandatory_names(Writer& out, const MandatoryChannelNames& names) {
    compact_binary::write_mandatory_channel_names(out, names);
}

void write_channel(Writer& out, const AklnChannel& channel) {
    compact_binary::write_akln_channel(out, channel);
}

// The end time, text and value each have their own tag, but a value and its unit share one, so a
// unit cannot appear without a number. The event is written as given: validate is not called here.
void write_event(Writer& out, const TelemetryEvent& event) {
    out.text(event.id);
    out.f64(event.timestamp);
    write_optional(out, event.end_timestamp, [&](double v) { out.f64(v); });
    out.text(event.event_type);
    write_optional(out, event.text, [&](const std::string& s) { out.text(s); });
    write_optional(out, event.value, [&](const EventValue& v) {
        out.f64(v.value);
        out.text(v.unit);
    });
}

std::expected<MandatoryChannelNames, std::string> read_mandatory_names(Reader& in,
                                                                       int optional_slots) {
    // Only the value 5 selects the older form; another number reads the current one. The older
    // names are converted before they are returned, so callers handle a single type whichever form
    // was in the stream.
    if (optional_slots == legacy_optional_slots) {
        auto legacy = with_stream_text(compact_binary::read_legacy_mandatory_channel_names(in));
        if (!legacy) {
            return std::unexpected(legacy.error());
        }
        return legacy->to_current();
    }
    return with_stream_text(compact_binary::read_mandatory_channel_names(in));
}

std::expected<AklnChannel, std::string> read_channel(Reader& in) {
    return with_stream_text(compact_binary::read_akln_channel(in));
}

std::expected<std::vector<AklnChannel>, std::string> read_channels(Reader& in) {
    AKLN_READ(count, in.length());
    std::vector<AklnChannel> channels;
    channels.reserve(in.reserve_hint(count, sizeof(AklnChannel)));
    for (std::uint64_t i = 0; i < count; ++i) {
        AKLN_TRY(channel, read_channel(in));
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::expected<AklnMetadata, std::string> read_metadata(Reader& in) {
    return with_stream_text(compact_binary::read_metadata(in));
}

std::expected<std::optional<AklnPoint>, std::string> read_optional_point(Reader& in) {
    AKLN_READ(present, in.optional_tag());
    if (!present) {
        return std::optional<AklnPoint>();
    }
    // The point has its own fault to translate, separate from the tag's, so both reads pass
    // through with_stream_text.
    auto point = with_stream_text(compact_binary::read_point(in));
    if (!point) {
        return std::unexpected(point.error());
    }
    return std::optional<AklnPoint>(*point);
}

std::expected<std::optional<std::string>, std::string> read_optional_string(Reader& in) {
    AKLN_READ(present, in.optional_tag());
    if (!present) {
        return std::optional<std::string>();
    }
    AKLN_READ(text, in.text());
    return std::optional<std::string>(std::move(text));
}

std::expected<TelemetryEvent, std::string> read_event(Reader& in) {
    TelemetryEvent event;
    AKLN_READ(id, in.text());
    event.id = std::move(id);
    AKLN_READ(timestamp, in.f64());
    event.timestamp = timestamp;
    AKLN_READ(has_end, in.optional_tag());
    if (has_end) {
        AKLN_READ(end, in.f64());
        event.end_timestamp = end;
    }
    AKLN_READ(type, in.text());
    event.event_type = std::move(type);
    AKLN_TRY(text, read_optional_string(in));
    event.text = std::move(text);
    AKLN_READ(has_value, in.optional_tag());
    // The number and unit are read under one tag, as write_event wrote them. When the tag says
    // absent, event.value is left as constructed.
    if (has_value) {
        AKLN_READ(value, in.f64());
        AKLN_READ(unit, in.text());
        event.value = EventValue{value, std::move(unit)};
    }
    return event;
}

// The branch is chosen at compile time from the type held in the variant. A type without a branch,
// as with AklnSamples, writes nothing and yields an empty payload, so a new message type needs a
// branch here and a case in read_message; the compiler does not ask for either.
std::vector<std::uint8_t> encode_payload(const AklnMessage& message) {
    std::vector<std::uint8_t> bytes;
    // The writer fills the vector declared above, which is then returned, so there is no separate
    // step to collect the output.
    Writer out(bytes);
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, AklnStreamHeader>) {
                write_header(out, m);
            } else if constexpr (std::is_same_v<T, AklnGap>) {
                out.u64(m.first);
                out.u64(m.last);
                out.variant(m.reason);
            } else if constexpr (std::is_same_v<T, AklnWatermark>) {
                out.u64(m.through);
            } else if constexpr (std::is_same_v<T, AklnStateSnapshot>) {
                write_optional(out, m.through, [&](std::uint64_t v) { out.u64(v); });
                write_optional(out, m.watermark, [&](std::uint64_t v) { out.u64(v); });
                out.u64(m.timing_revision);
                out.variant(m.phase);
                write_laps(out, m.completed_laps);
                write_optional(out, m.current_lap,
                               [&](const ProducerLapTiming& l) { write_lap(out, l); });
            } else if constexpr (std::is_same_v<T, AklnTimingDelta>) {
                out.u64(m.through);
                out.u64(m.timing_revision);
                write_optional(out, m.current_lap,
                               [&](const ProducerLapTiming& l) { write_lap(out, l); });
                write_laps(out, m.newly_completed);
            } else if constexpr (std::is_same_v<T, AklnEnd>) {
                out.u64(m.through);
                out.variant(m.scope);
                out.variant(m.reason);
            } else if constexpr (std::is_same_v<T, AklnEvents>) {
                out.length(m.events.size());
                for (const TelemetryEvent& event : m.events) {
                    write_event(out, event);
                }
            }
        },
        message);
    return bytes;
}

std::expected<AklnMessage, std::string> decode_payload(std::uint8_t kind,
                                                       std::span<const std::uint8_t> payload) {
    Reader in(payload, compact_binary::Profile::unbounded());
    AKLN_TRY(message, read_message(kind, in));
    // A payload must be used up exactly. If a watermark's number is followed by one more byte,
    // remaining() is 1 and the message is refused although its field decoded well. This also
    // catches a layout that reads fewer fields than were written.
    if (in.remaining() != 0) {
        return std::unexpected("trailing payload bytes");
    }
    return message;
}

}  // namespace kelvanor::telemetry::akln_codec
