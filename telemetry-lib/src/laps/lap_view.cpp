#include "telemetry-lib/laps/lap_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "laps/file_reads.hpp"

namespace kelvanor::telemetry {

std::optional<double> accept_lap_position(double position, double length) {
    if (!(position >= -kLapPositionTolerance && position <= length + kLapPositionTolerance)) {
        return std::nullopt;
    }
    return std::clamp(position, 0.0, std::max(length, 0.0));
}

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
        default:
            value = track_distance_at(position);
            break;
    }
    if (!value) {
        return std::nullopt;
    }
    return AxisValue{axis, *value};
}

std::size_t LapView::track_sector_count() const {
    const TrackHandle lap_track = track();
    return lap_track ? lap_track->sectors().size() : 0;
}

std::vector<std::optional<LapSectorSpan>> LapView::sectors() const {
    std::vector<std::optional<LapSectorSpan>> spans;
    const std::size_t count = track_sector_count();
    spans.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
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

// Where each wanted channel sits in one source file (nothing when absent).
struct FileRows {
    FileHandle file;
    std::vector<std::optional<std::size_t>> rows;
    std::vector<std::size_t> found;  // the rows read at each sample, in channel order
    // Per wanted channel, the value of a channel without data in this file: it is used as it
    // is at every sample rather than read and interpolated again.
    std::vector<std::optional<SampleValue>> unpopulated;
};

FileRows resolve_rows(const FileHandle& file, const std::vector<ChannelCatalogEntry>& wanted) {
    FileRows resolved{file, {}, {}, {}};
    const std::vector<ChannelCatalogEntry> catalog = file->channel_catalog();
    std::vector<std::size_t> held;
    for (const ChannelCatalogEntry& channel : wanted) {
        std::optional<std::size_t> row;
        for (const ChannelCatalogEntry& entry : catalog) {
            if (entry.name == channel.name) {
                row = static_cast<std::size_t>(entry.position);
                break;
            }
        }
        resolved.rows.push_back(row);
        if (row) {
            held.push_back(*row);
        }
    }
    const auto unpopulated = file->unpopulated_values(held);
    std::size_t next = 0;
    for (const auto& row : resolved.rows) {
        std::optional<SampleValue> fill;
        if (row) {
            fill = unpopulated[next++];
            if (!fill) {
                resolved.found.push_back(*row);
            }
        }
        resolved.unpopulated.push_back(fill);
    }
    return resolved;
}

std::int64_t saturating_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<double> sample_as_float(const SampleValue& value) {
    if (value.float_value) {
        return value.float_value;
    }
    if (value.int_value) {
        return static_cast<double>(*value.int_value);
    }
    return std::nullopt;
}

std::optional<std::int64_t> sample_as_int(const SampleValue& value) {
    if (value.int_value) {
        return value.int_value;
    }
    if (value.float_value) {
        return saturating_int(*value.float_value);
    }
    return std::nullopt;
}

std::vector<LapChannelColumn> LapView::channel_columns_at(const SamplePositions& positions,
                                                          const std::vector<bool>& mask,
                                                          const LapChannelFilter& filter) const {
    std::vector<ChannelCatalogEntry> wanted;
    for (const ChannelCatalogEntry& channel : channels()) {
        if (!filter || filter(channel, *this)) {
            wanted.push_back(channel);
        }
    }
    std::vector<std::vector<SampleValue>> values(wanted.size());
    // The kind of each column's first present value decides the column's kind; a channel
    // without any value over the positions gets no column.
    std::vector<std::optional<ChannelType>> first_kinds(wanted.size());
    std::vector<FileRows> files;  // resolved once per source file
    const std::size_t count = std::min(positions.size(), mask.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!mask[i]) {
            continue;
        }
        const auto at = locate(positions.at(i));
        if (!at) {
            for (auto& column : values) {
                column.push_back(SampleValue::absent(ChannelType::Float));
            }
            continue;
        }
        auto rows = std::find_if(files.begin(), files.end(),
                                 [&](const FileRows& f) { return *f.file == *at->file; });
        if (rows == files.end()) {
            files.push_back(resolve_rows(at->file, wanted));
            rows = files.end() - 1;
        }
        const std::vector<SampleValue> read =
            at->file->channel_row_values_at(rows->found, at->index);
        std::size_t next = 0;
        for (std::size_t c = 0; c < wanted.size(); ++c) {
            const std::optional<SampleValue>& fill = rows->unpopulated[c];
            if (rows->rows[c] && (fill || next < read.size())) {
                const SampleValue& value = fill ? *fill : read[next++];
                if (!first_kinds[c] && value.is_present())
                    first_kinds[c] = value.kind;
                values[c].push_back(value);
            } else {
                values[c].push_back(SampleValue::absent(ChannelType::Float));
            }
        }
    }

    std::vector<LapChannelColumn> columns;
    for (std::size_t c = 0; c < wanted.size(); ++c) {
        const auto unit = channel_unit(wanted[c].name);
        if (!unit || !first_kinds[c]) {
            continue;
        }
        LapChannelColumn column{wanted[c].name, *unit, *first_kinds[c], {}, {}};
        for (const SampleValue& v : values[c]) {
            if (column.kind == ChannelType::Int) {
                column.ints.push_back(sample_as_int(v));
            } else {
                column.floats.push_back(sample_as_float(v));
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace kelvanor::telemetry
