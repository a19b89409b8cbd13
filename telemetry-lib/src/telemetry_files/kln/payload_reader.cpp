/*
 * Turns the inflated bytes of a payload into a NativeContent. read_payload looks at the first
 * bytes and picks one of three paths: the untagged legacy record, version 1, or the common layout
 * of the later versions. Fields are read strictly in stored order through one cursor or reader, so
 * a misplaced read shifts everything after it. Channel values are the exception: read_channels
 * walks the entries on the calling thread while a worker team decodes the previous batch. The two
 * older layouts end in add_standard_channels, which gives them the same channel form as the newer
 * ones.
 */
#include "telemetry_files/kln/payload_reader.hpp"

#include <algorithm>
#include <cstring>

#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"
#include "telemetry_files/kln/optional_column.hpp"
#include "util/worker_team.hpp"

namespace kelvanor::telemetry::kln {
namespace {

// Checked before an event's bytes are taken: a length of 1,048,576 passes and 1,048,577 fails the
// payload.
constexpr std::uint64_t max_event_record = 1'048'576;

// Leaves `var` declared in the enclosing scope, still wrapped, so callers read `*var` and two uses
// in one scope need different names. It expands to several statements and cannot be the body of an
// if without braces.
#define KLN_TRY(var, expr)                              \
    auto var = (expr);                                  \
    if (!var) {                                         \
        return std::unexpected(std::move(var.error())); \
    }

// A channel entry read up to its value runs; the values decode later.
struct PendingChannel {
    TelemetryChannel channel;
    bool is_int = false;
    // Refers to value runs that are decoded later, so the payload bytes behind them may be
    // released only after the entry's batch has been decoded.
    PayloadCursor::Masked values;
};

// Reads system, name, unit, kind and values in that order. Without `with_system` no system string
// is stored, and the channel falls under "kln", as version 1 needs.
Read<PendingChannel> read_channel_entry(PayloadCursor& cursor, bool with_system) {
    PendingChannel pending;
    std::string system = "kln";
    if (with_system) {
        KLN_TRY(read_system, cursor.string());
        system = std::move(*read_system);
    }
    KLN_TRY(name, cursor.string());
    pending.channel.name = ChannelName(std::move(system), std::move(*name));
    KLN_TRY(unit, cursor.u8());
    // Checked before the cast so that no unknown number becomes a CanonicalUnit: 14 is accepted,
    // 15 is refused.
    if (*unit > 14) {
        return std::unexpected(invalid_data("invalid canonical unit tag"));
    }
    pending.channel.unit = static_cast<CanonicalUnit>(*unit);
    KLN_TRY(kind, cursor.u8());
    if (*kind > 1) {
        return std::unexpected(invalid_data("invalid channel values tag"));
    }
    // Kind 0 selects integers and kind 1 floats; the check above has ruled out the rest, so one
    // flag is enough.
    pending.is_int = *kind == 0;
    KLN_TRY(values, cursor.masked(8));
    pending.values = *values;
    return pending;
}

// Value columns are decoded in batches of about this many payload bytes. A
// streamed payload gives each batch's bytes back once it is decoded, which
// bounds what is held beside the decoded columns.
constexpr std::size_t decode_batch_bytes = std::size_t{16} << 20;

// A batch of entries whose value columns decode on the team while the next
// batch's entries are read (and inflated) on the calling thread.
struct DecodingBatch {
    std::vector<PendingChannel> entries;
    // One slot per entry, at the same index, so each task writes only its own slot and needs no
    // lock.
    std::vector<std::optional<NativeFileError>> faults;
    std::size_t end = 0;  // cursor position after the batch's last entry
    // Tells finish_decoding whether there is work to wait for; it is false for the first batch
    // slot before anything was handed over, and when there are no channels.
    bool started = false;
};

void start_decoding(DecodingBatch& batch, WorkerTeam& team) {
    // Sized before the team starts, because resizing while tasks write their slots would move the
    // storage under them.
    batch.faults.assign(batch.entries.size(), std::nullopt);
    batch.started = true;
    // The tasks hold a reference to the batch, so the batch must stay in place and its vectors
    // must keep their size until finish_decoding has waited.
    team.start(batch.entries.size(), [&batch](std::size_t i) {
        PendingChannel& entry = batch.entries[i];
        auto values = entry.is_int ? PayloadCursor::decode_ints(entry.values)
                                   : PayloadCursor::decode_floats(entry.values);
        if (values) {
            entry.channel.values = std::move(*values);
        } else {
            batch.faults[i] = values.error();
        }
    });
}

// Waits for a started batch and appends its channels in order, giving its
// bytes back; the first fault in file order is the one reported.
std::optional<NativeFileError> finish_decoding(DecodingBatch& batch,
                                               std::vector<TelemetryChannel>& channels,
                                               WorkerTeam& team, PayloadCursor& cursor) {
    if (!batch.started) {
        return std::nullopt;
    }
    // Neither the faults nor the decoded values may be read before this returns, since the workers
    // are still writing them.
    team.wait();
    batch.started = false;
    // Slots are scanned by index and not by time of failure: if entry 9 fails before entry 4 does,
    // entry 4 is still reported. All slots are checked before any channel of the batch is
    // appended.
    for (const auto& fault : batch.faults) {
        if (fault) {
            return fault;
        }
    }
    for (PendingChannel& pending : batch.entries) {
        channels.push_back(std::move(pending.channel));
    }
    batch.entries.clear();
    // Comes last because the entries' value runs lie before this position and had to stay readable
    // until decoded.
    cursor.release_before(batch.end);
    return std::nullopt;
}

// Channel entries are walked in order and their value columns decoded in
// batches on a team of threads, each batch while the next one is walked; the
// first fault in file order is the one reported.
Read<std::vector<TelemetryChannel>> read_channels(PayloadCursor& cursor, bool with_system) {
    // The count is not trusted for memory: a count of 1,000,000 with 2,600 bytes left reserves 100
    // channels. The loop still runs to the stated count and ends at the first read that fails.
    KLN_TRY(count, cursor.u64());
    std::vector<TelemetryChannel> channels;
    // Each entry takes at least 26 bytes, which bounds what a count may reserve.
    const auto most =
        static_cast<std::size_t>(std::min<std::uint64_t>(*count, cursor.remaining() / 26));
    channels.reserve(most);
    WorkerTeam team(most);
    // `decoding` belongs to the workers once started, while `walking` is filled by this thread.
    // Each return below comes after finish_decoding has waited, so no task outlives the batch it
    // refers to.
    DecodingBatch decoding;
    DecodingBatch walking;
    std::size_t batch_bytes = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto entry = read_channel_entry(cursor, with_system);
        if (!entry) {
            // A broken entry is reported only after all entries before it were decoded. If entry 7
            // cannot be read but entry 5 has bad values, entry 5 comes first in the file and its
            // fault is returned.
            if (auto fault = finish_decoding(decoding, channels, team, cursor)) {
                return std::unexpected(*fault);
            }
            start_decoding(walking, team);
            if (auto fault = finish_decoding(walking, channels, team, cursor)) {
                return std::unexpected(*fault);
            }
            return std::unexpected(entry.error());
        }
        if (i == 0) {
            // Uses the first entry as the sample for column size and runs before any decoding
            // starts: 100,000 flags announce 800,000 bytes.
            expect_heap_vectors(entry->values.flags.size() * sizeof(double));
        }
        batch_bytes += entry->values.flags.size() + entry->values.payload.size();
        walking.entries.push_back(std::move(*entry));
        // The size is tested after the entry was added, so a batch may pass 16 MiB by part of its
        // last entry, and a single 40 MiB column closes its batch at once. The last entry closes a
        // batch of any size, so nothing is left in `walking` after the loop.
        if (batch_bytes >= decode_batch_bytes || i + 1 == *count) {
            // The previous batch must be finished before the swap: this keeps channels in file
            // order, leaves at most one batch with the workers, and hands back an emptied entry
            // list to fill next.
            if (auto fault = finish_decoding(decoding, channels, team, cursor)) {
                return std::unexpected(*fault);
            }
            // The entry just added is the last one walked, so the cursor now stands at the end of
            // this batch.
            walking.end = cursor.position();
            std::swap(decoding, walking);
            // Started only after the swap, so the tasks refer to the object that keeps this batch
            // until it is finished.
            start_decoding(decoding, team);
            batch_bytes = 0;
        }
    }
    if (auto fault = finish_decoding(decoding, channels, team, cursor)) {
        return std::unexpected(*fault);
    }
    return channels;
}

Read<Metadata> read_metadata(PayloadCursor& cursor) {
    KLN_TRY(count, cursor.u64());
    Metadata metadata;
    for (std::uint64_t i = 0; i < *count; ++i) {
        KLN_TRY(key, cursor.string());
        KLN_TRY(value, cursor.string());
        // When a key is repeated, the last value wins.
        metadata.insert_or_assign(std::move(*key), std::move(*value));
    }
    return metadata;
}

Read<TelemetrySource> read_source(PayloadCursor& cursor) {
    KLN_TRY(tag, cursor.u8());
    const auto source = source_from_tag(*tag);
    if (!source) {
        return std::unexpected(invalid_data("invalid telemetry source tag"));
    }
    return *source;
}

// Keeps two cases apart: a cleared tag gives an empty optional, while a set tag followed by a
// column without rows gives an empty vector.
Read<std::optional<std::vector<std::optional<double>>>> read_video_times(PayloadCursor& cursor) {
    KLN_TRY(present, cursor.tag());
    if (!*present) {
        return std::optional<std::vector<std::optional<double>>>{};
    }
    KLN_TRY(times, cursor.masked_optional_floats());
    return std::optional<std::vector<std::optional<double>>>(std::move(*times));
}

Read<MandatoryChannelNames> read_mandatory_names(PayloadCursor& cursor, std::uint8_t version) {
    std::array<ChannelName, 5> required;
    // The five required names are stored without presence tags and in the order the constructor
    // takes them.
    for (ChannelName& name : required) {
        KLN_TRY(read, cursor.channel_name());
        name = std::move(*read);
    }
    MandatoryChannelNames names(required[0], required[1], required[2], required[3], required[4]);
    // Version 2 fills the optional roles 5 to 9, version 3 and later 5 to 14. The loop index
    // follows the LabeledChannel numbering, so reordering that enumeration would assign names to
    // the wrong roles.
    const std::size_t optional_count = version >= 3 ? 10 : 5;
    for (std::size_t i = 0; i < optional_count; ++i) {
        KLN_TRY(read, cursor.optional_channel_name());
        (void)names.set(static_cast<LabeledChannel>(5 + i), std::move(*read));
    }
    return names;
}

Read<TelemetryEvents> read_events(PayloadCursor& cursor) {
    KLN_TRY(count, cursor.u64());
    TelemetryEvents events;
    for (std::uint64_t i = 0; i < *count; ++i) {
        KLN_TRY(length, cursor.u64());
        if (*length > max_event_record) {
            return std::unexpected(NativeFileError::invalid_file_format());
        }
        KLN_TRY(record, cursor.take(*length));
        // Each event gets a reader over its own record, so a misread event cannot run into the
        // next one.
        compact_binary::Reader reader(*record, compact_binary::Profile::unbounded());
        auto event = compact_binary::read_telemetry_event(reader);
        // The event must use up its record exactly; bytes left over fail the payload just like an
        // undecodable event.
        if (!event || reader.consumed() != record->size()) {
            return std::unexpected(NativeFileError::invalid_file_format());
        }
        // An event the collection refuses fails the whole payload, with the reason passed on.
        auto inserted = events.insert(*event);
        if (!inserted) {
            return std::unexpected(NativeFileError::invalid_input(inserted.error()));
        }
    }
    return events;
}

// The five standard columns of the older layouts become ordinary channels of
// the system "kln", named by the mandatory roles.
void add_standard_channels(NativeContent& content,
                           const std::vector<std::optional<Point>>& positions, ChannelValues speed,
                           ChannelValues heading, ChannelValues distance) {
    // Both columns start with every row empty, and a missing position stays empty in both.
    // Positions {A, none, B} give latitudes {A.lat, empty, B.lat}, so row numbers still match the
    // other columns.
    std::vector<std::optional<double>> lat(positions.size());
    std::vector<std::optional<double>> lon(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i]) {
            lat[i] = positions[i]->lat;
            lon[i] = positions[i]->lon;
        }
    }
    std::vector<TelemetryChannel> channels;
    channels.push_back(
        {ChannelValues::from_optional_floats(lat), {"kln", "latitude"}, CanonicalUnit::Angle});
    channels.push_back(
        {ChannelValues::from_optional_floats(lon), {"kln", "longitude"}, CanonicalUnit::Angle});
    channels.push_back({std::move(speed), {"kln", "speed"}, CanonicalUnit::Speed});
    channels.push_back({std::move(heading), {"kln", "heading"}, CanonicalUnit::Angle});
    channels.push_back({std::move(distance), {"kln", "distance"}, CanonicalUnit::Distance});
    // The file's own channels follow the five standard ones. They must already be in `content`
    // when this function is called, because a later assignment to `content.channels` would drop
    // the standard columns.
    for (TelemetryChannel& own : content.channels) {
        channels.push_back(std::move(own));
    }
    content.channels = std::move(channels);
    // The older layouts store no role names, so the roles are set here to match the channels just
    // added.
    content.mandatory_names = MandatoryChannelNames::for_system("kln");
}

// ---- the legacy compact record ----

namespace cb = compact_binary;

// Reads a count, then for each element a presence tag and, only if it is set, a value. `T` is
// named by the caller; the reader function is deduced.
template <typename T, typename F>
cb::Decoded<std::vector<std::optional<T>>> read_optional_sequence(cb::Reader& reader,
                                                                  F read_value) {
    auto count = reader.length();
    if (!count) {
        return std::unexpected(count.error());
    }
    std::vector<std::optional<T>> out;
    out.reserve(reader.reserve_hint(*count, sizeof(std::optional<T>)));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto present = reader.optional_tag();
        if (!present) {
            return std::unexpected(present.error());
        }
        if (!*present) {
            // An absent element still takes a place, so later elements keep their row number.
            out.emplace_back();
            continue;
        }
        auto value = read_value(reader);
        if (!value) {
            return std::unexpected(value.error());
        }
        out.emplace_back(*value);
    }
    return out;
}

cb::Decoded<Point> read_cb_point(cb::Reader& reader) {
    auto lat = reader.f64();
    if (!lat) {
        return std::unexpected(lat.error());
    }
    auto lon = reader.f64();
    if (!lon) {
        return std::unexpected(lon.error());
    }
    return Point{*lat, *lon};
}

cb::Decoded<std::vector<std::optional<double>>> read_optional_floats(cb::Reader& reader) {
    return read_optional_sequence<double>(reader, [](cb::Reader& r) { return r.f64(); });
}

// Replaces whatever the compact reader reports with the general invalid-format error. The helpers
// above return the reader's own error type, so they write their checks out instead.
#define CB_TRY(var, expr)                                               \
    auto var = (expr);                                                  \
    if (!var) {                                                         \
        return std::unexpected(NativeFileError::invalid_file_format()); \
    }

// Same content as version 1 in another encoding: every list has a count, and optional values carry
// a tag each instead of a shared mask. The standard columns wait in locals until the end.
Read<NativeContent> decode_legacy_record(cb::Reader& reader) {
    NativeContent content;
    CB_TRY(display_name, reader.optional_text());
    content.display_name = std::move(*display_name);
    CB_TRY(start_present, reader.optional_tag());
    if (*start_present) {
        CB_TRY(start, reader.i64());
        content.start_time_us = *start;
    }
    CB_TRY(positions, read_optional_sequence<Point>(reader, read_cb_point));
    CB_TRY(speed, read_optional_floats(reader));
    CB_TRY(heading, read_optional_floats(reader));
    // Timestamps carry no presence tags, so they cannot go through read_optional_floats, which
    // would take value bytes for tags.
    CB_TRY(time_count, reader.length());
    content.timestamps.reserve(reader.reserve_hint(*time_count, 8));
    for (std::uint64_t i = 0; i < *time_count; ++i) {
        CB_TRY(t, reader.f64());
        content.timestamps.push_back(*t);
    }
    CB_TRY(distance, read_optional_floats(reader));
    CB_TRY(channel_count, reader.length());
    for (std::uint64_t i = 0; i < *channel_count; ++i) {
        CB_TRY(name, reader.text());
        CB_TRY(unit, reader.optional_text());
        CB_TRY(variant, reader.variant(2));
        // Legacy channels have a free-text name and an optional unit text, which are mapped to a
        // channel name and unit here. Only the kind of unit is kept, and the values are stored as
        // read.
        const LegacyChannelDescriptor descriptor = map_legacy_channel(*name, *unit);
        TelemetryChannel channel;
        channel.name = descriptor.name;
        channel.unit = descriptor.unit.kind();
        if (*variant == 0) {
            CB_TRY(values, read_optional_sequence<std::int64_t>(
                               reader, [](cb::Reader& r) { return r.i64(); }));
            channel.values = ChannelValues::from_optional_ints(*values);
        } else {
            CB_TRY(values, read_optional_floats(reader));
            channel.values = ChannelValues::from_optional_floats(*values);
        }
        content.channels.push_back(std::move(channel));
    }
    CB_TRY(finish_present, reader.optional_tag());
    if (*finish_present) {
        CB_TRY(finish, read_cb_point(reader));
        content.finish_point = *finish;
    }
    CB_TRY(video_present, reader.optional_tag());
    if (*video_present) {
        CB_TRY(video, read_optional_floats(reader));
        content.video_times = std::move(*video);
    }
    CB_TRY(metadata_count, reader.length());
    for (std::uint64_t i = 0; i < *metadata_count; ++i) {
        CB_TRY(key, reader.text());
        CB_TRY(value, reader.text());
        content.metadata.insert_or_assign(std::move(*key), std::move(*value));
    }
    CB_TRY(exact, reader.boolean());
    content.is_exact = *exact;
    // The enumeration in declaration order (CSV 4, Other 5), unlike the tag byte.
    CB_TRY(source, reader.variant(7));
    // Dereferenced without a check, relying on the limit of 7 given to variant() to match the
    // sources that the index lookup knows; the two must change together.
    content.source = *telemetry_source_from_index(*source);
    add_standard_channels(content, *positions, ChannelValues::from_optional_floats(*speed),
                          ChannelValues::from_optional_floats(*heading),
                          ChannelValues::from_optional_floats(*distance));
    return content;
}

}  // namespace

// Tags differ from the enumeration in two places: byte 4 is Other and byte 5 is Csv, so a plain
// cast would swap them. Unknown bytes give an empty result, which read_source turns into an error.
std::optional<TelemetrySource> source_from_tag(std::uint8_t tag) {
    switch (tag) {
        case 0:
            return TelemetrySource::Ibt;
        case 1:
            return TelemetrySource::Vbo;
        case 2:
            return TelemetrySource::Pi;
        case 3:
            return TelemetrySource::Kln;
        case 4:
            return TelemetrySource::Other;
        case 5:
            return TelemetrySource::Csv;
        case 6:
            return TelemetrySource::Lmu;
        default:
            return std::nullopt;
    }
}

// Inverse of source_from_tag. The default branch relies on the remaining enumerators having the
// same number as their tag; a new source also needs a case in source_from_tag, or its tag will not
// read back.
std::uint8_t source_tag(TelemetrySource source) {
    switch (source) {
        case TelemetrySource::Other:
            return 4;
        case TelemetrySource::Csv:
            return 5;
        default:
            return static_cast<std::uint8_t>(source);
    }
}

// The fields every payload version ends its common part with: finish point,
// video times, metadata, exactness and source.
Read<void> read_payload_tail(PayloadCursor& cursor, NativeContent& content) {
    // Fills `content` step by step, so a failure leaves it partly set; both callers then return
    // the error and drop it.
    KLN_TRY(finish, cursor.optional_point());
    content.finish_point = *finish;
    KLN_TRY(video, read_video_times(cursor));
    content.video_times = std::move(*video);
    KLN_TRY(metadata, read_metadata(cursor));
    content.metadata = std::move(*metadata);
    KLN_TRY(exact, cursor.boolean());
    content.is_exact = *exact;
    KLN_TRY(source, read_source(cursor));
    content.source = *source;
    return {};
}

// Here the standard columns are ordinary channels with stored systems, so only the role names say
// which channel is which.
Read<NativeContent> read_common_payload(PayloadCursor& cursor, std::uint8_t version) {
    NativeContent content;
    KLN_TRY(display_name, cursor.optional_string());
    content.display_name = std::move(*display_name);
    KLN_TRY(start, cursor.optional_i64());
    content.start_time_us = *start;
    KLN_TRY(timestamps, cursor.float_list());
    content.timestamps = std::move(*timestamps);
    KLN_TRY(channels, read_channels(cursor, true));
    content.channels = std::move(*channels);
    KLN_TRY(names, read_mandatory_names(cursor, version));
    content.mandatory_names = std::move(*names);
    KLN_TRY(tail, read_payload_tail(cursor, content));
    // Versions 2 and 3 end after the source, so their events stay empty.
    if (version >= 4) {
        KLN_TRY(events, read_events(cursor));
        content.events = std::move(*events);
    }
    return content;
}

Read<NativeContent> read_version1_payload(PayloadCursor& cursor) {
    NativeContent content;
    KLN_TRY(display_name, cursor.optional_string());
    content.display_name = std::move(*display_name);
    KLN_TRY(start, cursor.optional_i64());
    content.start_time_us = *start;
    KLN_TRY(positions, cursor.masked_points());
    KLN_TRY(speed, cursor.masked_floats());
    KLN_TRY(heading, cursor.masked_floats());
    KLN_TRY(timestamps, cursor.float_list());
    content.timestamps = std::move(*timestamps);
    // Distance is stored after the timestamps, apart from the other standard columns, so this read
    // cannot be grouped with speed and heading.
    KLN_TRY(distance, cursor.masked_floats());
    KLN_TRY(channels, read_channels(cursor, false));
    content.channels = std::move(*channels);
    KLN_TRY(tail, read_payload_tail(cursor, content));
    // Runs after the channel assignment above, since it puts the standard columns in front of what
    // `content.channels` holds.
    add_standard_channels(content, *positions, std::move(*speed), std::move(*heading),
                          std::move(*distance));
    return content;
}

// The reader knows nothing of a PayloadSource, so the whole span must be readable before this is
// called.
Read<NativeContent> decode_legacy_payload(std::span<const std::uint8_t> payload) {
    cb::Reader reader(payload, cb::Profile::unbounded());
    return decode_legacy_record(reader);
}

Read<NativeContent> read_payload(std::span<const std::uint8_t> payload, PayloadSource* source) {
    // Keeps the tag comparison below within the span.
    if (payload.size() < 4) {
        return std::unexpected(NativeFileError::invalid_file_format());
    }
    // The tag decides the layout; the legacy record is decoded whole.
    const bool tagged = (source == nullptr || source->make_readable(4)) &&
                        std::memcmp(payload.data(), "KLN2", 4) == 0;
    if (!tagged) {
        if (source != nullptr && !source->make_readable(payload.size())) {
            return std::unexpected(invalid_data("corrupt deflate stream"));
        }
        return decode_legacy_payload(payload);
    }
    // The span starts past the tag while the source counts from the start of the payload, so the
    // cursor is also given the offset 4.
    PayloadCursor cursor(payload.subspan(4), source, 4);
    KLN_TRY(version, cursor.u8());
    if (*version == 1) {
        return read_version1_payload(cursor);
    }
    // Refuses version 0 and anything above `written_version`. Raising that constant lets the new
    // version through to read_common_payload, which must then know its layout.
    if (*version < 2 || *version > written_version) {
        return std::unexpected(NativeFileError::invalid_file_format());
    }
    return read_common_payload(cursor, *version);
}

}  // namespace kelvanor::telemetry::kln
