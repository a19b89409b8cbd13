// Cutting one lap view into a telemetry file of its own.

#include "telemetry-lib/laps/lap_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "telemetry-lib/laps/lap_point.hpp"
#include "telemetry-lib/laps/lap_sample_columns.hpp"

namespace kelvanor::telemetry {

namespace {

// One row of the new file before rebasing.
struct Row {
    LapPoint point;
    // Where the row's further channel values are read; nothing for none.
    std::optional<FileLocation> source;
};

// A run of rows from one source file with one time shift.
struct SourceSegment {
    FileHandle file;
    // First and last times are on the source file's clock, not the lap's.
    double first_time = 0.0;
    double last_time = 0.0;
    // Added to a source time, this gives the time in the new file.
    double shift = 0.0;
};

// NaN and infinite values count as missing, so neither can reach the time order of the new file.
std::optional<double> finite(std::optional<double> value) {
    if (value && std::isfinite(*value)) {
        return value;
    }
    return std::nullopt;
}

// The previous or next source sample as a row of its own.
Row context_row(const FileSample& sample, double time, std::optional<double> distance) {
    // Time and distance come from the caller, already counted from the lap start; everything else
    // is read from the file at the sample.
    const FileLocation at{sample.file, static_cast<double>(sample.index)};
    Row row;
    row.point.time = time;
    row.point.distance = distance;
    row.point.position = sample.file->position_at_sample(sample.index);
    row.point.speed = sample.file->speed_at_index(at.index);
    row.point.heading = sample.file->heading_at_index(at.index);
    row.point.discontinuity = is_discontinuity_at(at);
    row.source = at;
    return row;
}

// The lap's own values at a position, kept only with a usable time.
std::optional<Row> boundary_row(const LapView& view, double position) {
    const auto time = finite(view.time_at(position));
    if (!time) {
        return std::nullopt;
    }
    return Row{lap_point_at(view, position), view.locate(position)};
}

// The marker of an optimal lap at the finish line (or where the lap is).
std::optional<Row> marker_row(const LapView& view, double position, double time,
                              std::optional<double> distance) {
    // A view with a track uses the track's finish point; only without a track does the located
    // position stand in. With no position at all there is no marker.
    const auto at = view.locate(position);
    std::optional<Point> where;
    if (const TrackHandle track = view.track()) {
        where = track->finish_point();
    } else if (at) {
        where = at->file->position_at_index(at->index);
    }
    if (!where) {
        return std::nullopt;
    }
    Row row;
    row.point.time = time;
    row.point.position = where;
    row.point.distance = distance;
    if (at) {
        row.point.speed = at->file->speed_at_index(at->index);
        row.point.heading = at->file->heading_at_index(at->index);
    }
    row.source = at;
    return row;
}

// These five channels are written separately from the row points, so they must be left out of the
// further columns or the new file would hold them twice.
bool is_standard(const ChannelName& name, const MandatoryChannelNames& names) {
    return name == names.speed() || name == names.heading() || name == names.latitude() ||
           name == names.longitude() || name == names.distance();
}

// The value of an added row in a further channel column, in the column's kind.
void append_channel_value(LapChannelColumn& column, const std::optional<FileLocation>& at,
                          bool front) {
    // A missing source or value still adds an empty entry, because every column must stay as long
    // as the list of rows.
    std::optional<SampleValue> value;
    if (at) {
        value = at->file->channel_value_by_name_at(column.name, at->index);
    }
    if (column.kind == ChannelType::Int) {
        const auto v = value ? sample_as_int(*value) : std::nullopt;
        column.ints.insert(front ? column.ints.begin() : column.ints.end(), v);
    } else {
        const auto v = value ? sample_as_float(*value) : std::nullopt;
        column.floats.insert(front ? column.floats.begin() : column.floats.end(), v);
    }
}

// Groups the lap's samples into stretches of one source file with one time shift, so that events
// can be cut from each stretch. A lap put together from several pieces yields several segments.
std::vector<SourceSegment> source_segments(const LapView& view, const SamplePositions& positions,
                                           double t0) {
    std::vector<SourceSegment> segments;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double x = positions.at(i);
        const auto at = view.locate(x);
        const auto t = finite(view.time_at(x));
        if (!at || !t) {
            continue;
        }
        const double ts = at->file->time_at_index(at->index);
        // With source time 100, lap time 5 and t0 of -0.5, the shift is -94.5, and the sample
        // lands at 5.5 in the new file.
        const double shift = (*t - ts) - t0;
        // Files are compared by content, not by handle. A change of shift within the same file
        // also starts a new segment, while differences below 1e-8 count as rounding.
        if (segments.empty() || !(*segments.back().file == *at->file) ||
            std::abs(segments.back().shift - shift) >= 1e-8) {
            segments.push_back(SourceSegment{at->file, ts, ts, shift});
        } else {
            segments.back().last_time = ts;
        }
    }
    return segments;
}

std::expected<TelemetryEvents, std::string> clipped_events(
    const std::vector<SourceSegment>& segments, bool optimal) {
    TelemetryEvents events;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const SourceSegment& segment = segments[n];
        if (!(segment.first_time <= segment.last_time)) {
            continue;
        }
        const TelemetryEvents source = segment.file->events();
        for (const EventHandle& event : source.events_in(segment.first_time, segment.last_time)) {
            // The shift is passed negated: in the example of shift -94.5 this is 94.5, the source
            // time at which the new file's clock reads 0.
            std::optional<TelemetryEvent> clipped =
                event->clip_to_window(segment.first_time, segment.last_time, -segment.shift);
            if (!clipped) {
                continue;
            }
            TelemetryEvent& copy = *clipped;
            // The number in the prefix is that of the segment, not of a track sector.
            if (optimal) {
                // Pieces of one file may share an event: each gets its own identity.
                copy.id = projected_event_identity("sector:" + std::to_string(n), event->id);
            }
            // A refused insert, such as for an identity already present, ends the whole clipping
            // with an error instead of dropping the event.
            if (!events.insert(copy)) {
                return std::unexpected("clipping preserves valid event identities");
            }
        }
    }
    return events;
}

}  // namespace

// Collects the lap's usable samples, adds rows in front and behind for the lap's edges and
// neighbours, moves time and distance to start at 0, and builds a new file from the result. Rows,
// channel columns and video positions must grow together at every step. Errors from events or from
// building the file are returned as text.
std::expected<FileHandle, std::string> clip_to_file(const LapView& view, std::string name,
                                                    std::vector<std::string> attached_names,
                                                    std::optional<VideoPositions> video_info) {
    const auto start = view.locate(0.0);
    // If the lap's start cannot be located there is no source file to take channel names from, so
    // a default set is used.
    const MandatoryChannelNames names =
        start ? start->file->mandatory_channel_names() : MandatoryChannelNames::for_system("kln");
    const bool optimal = view.lap_type().kind == LapKind::OptimalLap;
    const double end = view.length();

    // Whole samples with a usable lap time; a time that is not finite would
    // break the new file's time order, so such samples are left out.
    const SamplePositions positions = view.all_sample_positions();
    // The same mask selects the rows here and the channel columns below, which keeps both at the
    // same length.
    const std::vector<bool> mask = present_flags(lap_time_column(view, positions));
    std::vector<Row> rows;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (mask[i]) {
            const double x = positions.at(i);
            rows.push_back(Row{lap_point_at(view, x), view.locate(x)});
        }
    }
    std::vector<LapChannelColumn> columns = view.channel_columns_at(
        positions, mask,
        [&](const ChannelCatalogEntry& c, const LapView&) { return !is_standard(c.name, names); });
    // The positions passed in have to cover the kept samples only; entries for the added rows are
    // put in further down.
    std::optional<VideoPositions> video = std::move(video_info);

    // A lap edge within 1e-9 of a sample already has its row. With no samples at all both flags
    // are false, so both edges are tried as boundary rows.
    const bool starts_on_sample = !positions.empty() && std::abs(positions.at(0)) <= 1e-9;
    const bool ends_on_sample =
        !positions.empty() && std::abs(positions.at(positions.size() - 1) - end) <= 1e-9;

    std::vector<Row> front;  // in final order
    std::vector<Row> back;
    const auto previous = view.previous_sample();
    const auto previous_time = finite(view.previous_sample_time());
    if (optimal) {
        // The start marker lies at time 0 and distance 0 while the lap's own
        // rows carry the shift of a lap moved later; a lap moved earlier puts
        // it at its own start, so that no row comes before it in time.
        const double time = std::min(0.0, finite(view.time_at(0.0)).value_or(0.0));
        const double distance = std::min(0.0, finite(view.distance_at(0.0)).value_or(0.0));
        if (const auto m = marker_row(view, 0.0, time, distance)) {
            front.push_back(*m);
        }
        if (!starts_on_sample) {
            if (auto b = boundary_row(view, 0.0)) {
                front.push_back(*b);
            }
        }
    } else if (previous && previous_time) {
        front.push_back(context_row(*previous, *previous_time, view.previous_sample_distance()));
    } else if (!starts_on_sample) {
        if (auto b = boundary_row(view, 0.0)) {
            front.push_back(*b);
        }
    }

    if (!ends_on_sample) {
        if (auto b = boundary_row(view, end)) {
            back.push_back(*b);
        }
    }
    if (optimal) {
        // The marker needs a time, so the lap's duration steps in when the time at the end is
        // unusable.
        const double time = finite(view.time_at(end)).value_or(view.duration());
        const auto distance = view.distance_at(end) ? view.distance_at(end) : view.distance_span();
        if (const auto m = marker_row(view, end, time, distance)) {
            back.push_back(*m);
        }
    }
    const LapKind kind = view.lap_type().kind;
    // Only regular and optimal laps get the sample after their end as a last row.
    if (kind == LapKind::RegularLap || kind == LapKind::OptimalLap) {
        const auto next = view.next_sample();
        const auto next_time = finite(view.next_sample_time());
        const auto next_distance = view.next_sample_distance();
        // The latest time so far is taken from the last row in final order: back rows first, then
        // samples, then front rows.
        double last_time = -std::numeric_limits<double>::infinity();
        if (!back.empty()) {
            last_time = back.back().point.time;
        } else if (!rows.empty()) {
            last_time = rows.back().point.time;
        } else if (!front.empty()) {
            last_time = front.back().point.time;
        }
        const bool any = !rows.empty() || !front.empty() || !back.empty();
        // The next sample must lie later than the last row by more than 1e-9, so it neither
        // repeats that row nor breaks the time order.
        if (next && next_time && next_distance && (!any || *next_time > last_time + 1e-9)) {
            back.push_back(context_row(*next, *next_time, next_distance));
        }
    }

    // Added rows take their further channel values where they lie.
    for (auto it = front.rbegin(); it != front.rend(); ++it) {
        for (LapChannelColumn& column : columns) {
            append_channel_value(column, it->source, true);
        }
        if (video) {
            video->insert(video->begin(), std::nullopt);
        }
    }
    for (const Row& row : back) {
        for (LapChannelColumn& column : columns) {
            append_channel_value(column, row.source, false);
        }
        if (video) {
            video->push_back(std::nullopt);
        }
    }
    // Rows are joined only now, after the columns and video positions received their matching
    // entries.
    rows.insert(rows.begin(), front.begin(), front.end());
    rows.insert(rows.end(), back.begin(), back.end());

    // Rebase so the new file starts at time 0 and distance 0.
    double t0 = 0.0;
    std::optional<double> d0;
    if (!rows.empty()) {
        // The smallest values are searched over all rows, since a context row can lie before the
        // lap with negative time and distance. Times of -0.5, 0 and 0.5 become 0, 0.5 and 1.
        t0 = rows.front().point.time;
        for (const Row& row : rows) {
            t0 = std::min(t0, row.point.time);
            if (row.point.distance && (!d0 || *row.point.distance < *d0)) {
                d0 = row.point.distance;
            }
        }
    }
    const std::size_t n = rows.size();
    std::vector<double> times(n);
    std::vector<std::optional<double>> lat(n), lon(n), speed(n), heading(n), distance(n);
    std::vector<bool> cuts(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const LapPoint& p = rows[i].point;
        times[i] = p.time - t0;
        if (p.position) {
            lat[i] = p.position->lat;
            lon[i] = p.position->lon;
        }
        speed[i] = p.speed;
        heading[i] = p.heading;
        if (p.distance) {
            // Reading d0 is allowed here because a row with a distance guarantees that the loop
            // above has set it.
            distance[i] = *p.distance - *d0;
        }
        cuts[i] = p.discontinuity;
    }

    // Has to wait for t0, so that events move by the same amount as the rows. Only the lap's own
    // samples form the windows; context rows do not widen them.
    auto events = clipped_events(source_segments(view, positions, t0), optimal);
    if (!events) {
        return std::unexpected(events.error());
    }

    Metadata properties = view.properties();
    // Only regular laps carry a number worth keeping in the new file's metadata.
    if (kind == LapKind::RegularLap) {
        properties[kSourceLapNumberKey] = std::to_string(view.lap_type().number);
    }
    auto floats = [](const ChannelName& channel, const std::vector<std::optional<double>>& values,
                     CanonicalUnit unit) {
        return TelemetryChannel{ChannelValues::from_optional_floats(values), channel, unit};
    };
    std::vector<TelemetryChannel> channels;
    channels.push_back(floats(names.latitude(), lat, CanonicalUnit::Angle));
    channels.push_back(floats(names.longitude(), lon, CanonicalUnit::Angle));
    channels.push_back(floats(names.speed(), speed, CanonicalUnit::Speed));
    channels.push_back(floats(names.heading(), heading, CanonicalUnit::Angle));
    channels.push_back(floats(names.distance(), distance, CanonicalUnit::Distance));
    // Further channels follow the five standard ones and keep their integer or floating kind.
    for (LapChannelColumn& column : columns) {
        ChannelValues values = column.kind == ChannelType::Int
                                   ? ChannelValues::from_optional_ints(column.ints)
                                   : ChannelValues::from_optional_floats(column.floats);
        channels.push_back(TelemetryChannel{std::move(values), column.name, column.unit});
    }

    // Several fields are moved in here, so the local vectors must not be used afterwards. The
    // finish point is where the lap starts, or nothing if that place is unknown.
    TelemetrySamples samples{
        .display_name = std::move(name),
        .start_time = view.start_datetime(),
        .timestamps = std::move(times),
        .channels = std::move(channels),
        .mandatory_channel_names = names,
        .video_files = std::move(attached_names),
        .video_positions = std::move(video),
        .finish_point = start ? start->file->position_at_index(start->index) : std::nullopt,
        .metadata = std::move(properties),
        .is_exact = view.source_flag(),
        .source = view.source_kind(),
    };
    auto file = TelemetryFile::from_samples(std::move(samples));
    if (!file) {
        return std::unexpected(file.error().message);
    }
    // Events and discontinuities are set before the file is wrapped as const, as the returned
    // handle allows no more changes.
    file->set_events(std::move(*events));
    file->set_discontinuities_from_flags(cuts);
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

}  // namespace kelvanor::telemetry
