/*
 * Reads values of a lap at a position along it, and builds whole channel columns over many
 * positions. The readers of file data first ask locate for a file and a fractional index, read
 * that file there, and return null when the position has no location. channel_columns_at instead
 * keeps a table of segments, so that how the wanted channels are read is worked out once per
 * segment and reused for its later samples.
 */
#include "telemetry-lib/laps/lap_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "laps/file_reads.hpp"
#include "telemetry-lib/laps/segment_channels.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

// Maps a position within tolerance of the lap onto the lap itself, so a value slightly past length
// comes back as length and one slightly below 0 as 0. NaN fails the negated test and gives null.
std::optional<double> accept_lap_position(double position, double length) {
    if (!(position >= -kLapPositionTolerance && position <= length + kLapPositionTolerance)) {
        return std::nullopt;
    }
    // The upper bound is kept at 0 or more because std::clamp requires ordered bounds.
    return std::clamp(position, 0.0, std::max(length, 0.0));
}

// Applies the same tolerance as accept_lap_position but does not clamp, so a position that passes
// may still lie just outside the lap.
bool LapView::contains(double position) const {
    return position >= -kLapPositionTolerance && position <= length() + kLapPositionTolerance;
}

SamplePositions LapView::all_sample_positions() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return sample_positions(LapAxis::Time, -inf, inf);
}

std::optional<Point> LapView::geo_position_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::position_at_index(*at->file, at->index);
}

// Geographic coordinates become local ones in the frame of the lap's own track, so a lap without a
// track has no result even where its position is known.
std::optional<Vec2> LapView::track_frame_position_at(double position) const {
    const TrackHandle lap_track = track();
    if (!lap_track) {
        return std::nullopt;
    }
    const auto geo = geo_position_at(position);
    if (!geo) {
        return std::nullopt;
    }
    return track_frame(*lap_track).to_local(*geo);
}

std::optional<double> LapView::speed_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::speed_at_index(*at->file, at->index);
}

std::optional<double> LapView::heading_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::heading_at_index(*at->file, at->index);
}

std::optional<AxisValue> LapView::axis_value_at(LapAxis axis, double position) const {
    std::optional<double> value;
    switch (axis) {
        case LapAxis::Time:
            value = time_at(position);
            break;
        case LapAxis::Distance:
            value = distance_at(position);
            break;
        // Stands for track distance; an axis added later would also land here.
        default:
            value = track_distance_at(position);
            break;
    }
    if (!value) {
        return std::nullopt;
    }
    return AxisValue{axis, *value};
}

// Zero without a track, which makes sectors() empty for such a lap.
std::size_t LapView::track_sector_count() const {
    const TrackHandle lap_track = track();
    return lap_track ? lap_track->sectors().size() : 0;
}

std::vector<std::optional<LapSectorSpan>> LapView::sectors() const {
    std::vector<std::optional<LapSectorSpan>> spans;
    const std::size_t count = track_sector_count();
    spans.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        // A null sector is kept, so spans[k] is always sector k.
        spans.push_back(sector(k));
    }
    return spans;
}

bool LapView::is_timed() const {
    const LapKind kind = lap_type().kind;
    return kind == LapKind::RegularLap || kind == LapKind::OptimalLap;
}

}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {

std::optional<SampleValue> LapView::channel_value_at(double position,
                                                     const ChannelName& name) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return at->file->channel_value_by_name_at(name, at->index);
}

std::optional<SampleValue> LapView::labeled_channel_value_at(double position,
                                                             OptionalRole role) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return at->file->labeled_channel_value_at(role, at->index);
}

std::optional<VideoAt> LapView::attachment_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return at->file->video_position_at(at->index);
}

namespace {

// How the wanted channels are read in one segment, from where the resolver found them: the
// rows read at each sample (in channel order) and, per wanted channel, the value of a channel
// without data in this segment, used as it is at every sample rather than read again.
struct SegmentReads {
    std::vector<std::size_t> found;
    std::vector<std::optional<SampleValue>> unpopulated;
};

// Splits a segment's channels into those read at each sample and those with one fixed value. For
// channels A at index 4 with data, B absent and C at index 9 without data, held is {4, 9}, found
// becomes {4}, and unpopulated becomes {null, null, C's value}.
SegmentReads segment_reads(const SegmentEntry& entry) {
    std::vector<std::size_t> held;
    for (const SegmentChannel& channel : entry.channels) {
        if (channel.present) {
            held.push_back(channel.index);
        }
    }
    const auto unpopulated = entry.segment->unpopulated_values(held);
    SegmentReads reads;
    std::size_t next = 0;
    for (const SegmentChannel& channel : entry.channels) {
        std::optional<SampleValue> fill;
        if (channel.present) {
            // The local list has entries only for held channels, so it is walked with a counter of
            // its own.
            fill = unpopulated[next++];
            if (!fill) {
                reads.found.push_back(channel.index);
            }
        }
        // Pushed for absent channels too, so that this list is indexed like entry.channels.
        reads.unpopulated.push_back(fill);
    }
    return reads;
}

// A value read without its own value counts as absent here: a channel that holds no value over
// the positions gets no column, and the first value present decides the column's kind.
TypedValue present_or_absent(const SampleValue& value) {
    return value.is_present() ? TypedValue(value) : std::nullopt;
}

}  // namespace

// Builds one column per wanted channel, in catalogue order. Values are collected first and the
// columns typed afterwards, because a column's kind is known only from its values; channels with
// no unit or no value are dropped at the end.
std::vector<LapChannelColumn> LapView::channel_columns_at(const SamplePositions& positions,
                                                          const std::vector<bool>& mask,
                                                          const LapChannelFilter& filter) const {
    std::vector<ChannelCatalogEntry> wanted;
    for (const ChannelCatalogEntry& channel : channels()) {
        if (!filter || filter(channel, *this)) {
            wanted.push_back(channel);
        }
    }
    std::vector<std::vector<TypedValue>> values(wanted.size());
    std::vector<ChannelName> names;
    for (const ChannelCatalogEntry& channel : wanted) {
        names.push_back(channel.name);
    }
    SegmentTable table;
    std::vector<SegmentReads> reads;  // one per table entry
    // The names keep the order of wanted, which lets entry.channels[c] stand for wanted[c] below.
    // The table is filled as segments are met.
    SegmentChannelResolver resolver(std::move(names), positions, mask, lap_segment_lookup(*this),
                                    table);
    while (const auto item = resolver.next_segment_item()) {
        // Each item adds one value to every column, null where nothing was found, so the columns
        // stay equal in length and aligned by row.
        if (!item->found) {
            for (auto& column : values) {
                column.emplace_back(std::nullopt);
            }
            continue;
        }
        // An entry number equal to the size marks a segment met for the first time; later samples
        // in it reuse the stored reads.
        if (item->entry == reads.size()) {
            reads.push_back(segment_reads(table[item->entry]));
        }
        // These references are taken only after the push, which may move the elements of reads.
        const SegmentEntry& entry = table[item->entry];
        const SegmentReads& segment = reads[item->entry];
        const std::vector<SampleValue> read =
            entry.segment->channel_row_values_at(segment.found, item->position);
        if (read.size() != segment.found.size()) {
            fail_invariant("interpolated value for every populated channel");
        }
        std::size_t next = 0;
        for (std::size_t c = 0; c < wanted.size(); ++c) {
            const std::optional<SampleValue>& fill = segment.unpopulated[c];
            if (entry.channels[c].present) {
                // The counter advances only for channels read at this sample: a fixed value has no
                // slot in read, so counting it would shift the following channels.
                values[c].push_back(present_or_absent(fill ? *fill : read[next++]));
            } else {
                values[c].emplace_back(std::nullopt);
            }
        }
    }

    std::vector<LapChannelColumn> columns;
    for (std::size_t c = 0; c < wanted.size(); ++c) {
        const auto unit = channel_unit(wanted[c].name);
        if (!unit) {
            continue;
        }
        std::optional<TypedColumn> column = typed_column(values[c]);
        if (!column) {
            continue;
        }
        // The column's kind is that of its values, and the clip's file gives the channel that
        // kind: a file holds each channel's values in the channel's kind. The first source's
        // kind could differ from the values (sources that disagree, or a first source without a
        // value here), and writing them in it would cut floats to integers.
        columns.push_back(LapChannelColumn{.name = wanted[c].name,
                                           .unit = *unit,
                                           .kind = column->kind,
                                           .floats = std::move(column->floats),
                                           .ints = std::move(column->ints)});
    }
    return columns;
}

}  // namespace kelvanor::telemetry
