// How a lap of one telemetry file answers the lap view questions.

#include <algorithm>
#include <cmath>
#include <limits>

#include "laps/file_reads.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::telemetry {

namespace {

// A refined sector boundary must sit this close to where the track puts it.
constexpr double kBoundaryAgreementMetres = 30.0;

// A value missing on either side makes the difference missing, so callers can pass optional
// distance reads straight in.
std::optional<double> difference(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) {
        return std::nullopt;
    }
    return *a - *b;
}

// Only NaN becomes nullopt here; an infinite value passes through unchanged.
std::optional<double> finite(double value) {
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

// Rounds half away from zero; negative results count as 0.
std::int64_t round_to_sample(double value) {
    const double r = std::round(value);
    return r < 0.0 ? 0 : static_cast<std::int64_t>(r);
}

}  // namespace

// Turns a position counted from the lap start into a fractional index of the file. The value
// accept_lap_position hands back is added, not the raw input, and a refused position gives
// nullopt. With start 100.4, an accepted 2.0 becomes 102.4.
std::optional<double> Lap::absolute(double position) const {
    const auto q = accept_lap_position(position, length());
    if (!q) {
        return std::nullopt;
    }
    return start + *q;
}

// Needs a projection, its track and a geometry with at least one cumulative entry; otherwise the
// length is unknown rather than zero.
std::optional<double> Lap::track_length() const {
    if (!projection || !projection->track || !projection->track->geometry() ||
        projection->track->geometry()->cumulative.empty()) {
        return std::nullopt;
    }
    return projection->track->geometry()->length();
}

// The handle owns a copy of this lap, so it stays usable after the original is gone, and later
// changes to the original do not reach it.
LapHandle Lap::share() const {
    return LapHandle{LapHandleKind::Lap, std::make_shared<Lap>(*this)};
}

// Unlike time_at(), this does not filter NaN: if either end has a NaN time, the result is NaN.
double Lap::duration() const {
    return file_reads::time_at_index(*file, end) - file_reads::time_at_index(*file, start);
}

std::optional<double> Lap::distance_span() const {
    return difference(file_reads::distance_at_index(*file, end),
                      file_reads::distance_at_index(*file, start));
}

TrackHandle Lap::track() const {
    return projection ? projection->track : nullptr;
}

// The inverse of the time_at() family: finds the lap position at which an axis reads the given
// value. Time and distance are counted from the lap start, so the start reading is added before
// the file is searched.
std::optional<double> Lap::position_at(LapAxis axis, double value) const {
    std::optional<double> index;
    if (axis == LapAxis::Time) {
        const double t0 = file_reads::time_at_index(*file, start);
        index = file_reads::fractional_index_at_time(*file, t0 + value);
    } else if (axis == LapAxis::Distance) {
        const auto d0 = file_reads::distance_at_index(*file, start);
        if (!d0) {
            return std::nullopt;
        }
        index = file_reads::fractional_index_at_distance(*file, *d0 + value);
    } else {
        if (!projection) {
            return std::nullopt;
        }
        const auto total = track_length();
        // Matches the special case in track_distance_at(): on a lap closed at the finish, the full
        // track length means the lap's end, even if the projection of the last samples stops short
        // of it.
        if (ends_at_finish && total && std::abs(value - *total) <= 1e-6) {
            return length();
        }
        const auto p = projection->reverse_lookup(value);
        if (!p || *p < -kLapPositionTolerance || *p > length() + kLapPositionTolerance) {
            return std::nullopt;
        }
        return p;
    }
    // An index slightly outside the lap is accepted within the tolerance and then clamped, so
    // rounding at the edges neither loses the value nor yields a position outside the lap.
    if (!index || *index < start - kLapPositionTolerance || *index > end + kLapPositionTolerance) {
        return std::nullopt;
    }
    return std::clamp(*index, start, end) - start;
}

// Finds the whole file samples between two axis values and returns them as lap positions. With
// start 10.4 and end 15.2, the whole samples are 11 to 15 and lead is 0.6, so the full run begins
// at 0.6 and counts 5.
SamplePositions Lap::sample_positions(LapAxis axis, double from, double to) const {
    const double first_whole = std::ceil(start);
    const auto first = static_cast<std::int64_t>(first_whole);
    const auto last = static_cast<std::int64_t>(std::floor(end));
    const double lead = first_whole - start;
    // A lap lying between two neighbouring samples, such as 10.2 to 10.8, contains no whole
    // sample: first is 11 and last is 10.
    if (last < first) {
        return SamplePositions::run(0.0, 0);
    }
    // Takes offsets counted from the first whole sample, both inclusive, and cuts the upper one at
    // the lap's last whole sample. Reversed offsets, or a start past the lap, give an empty run.
    auto window = [&](std::int64_t f, std::int64_t w) {
        if (w < f || f > last - first) {
            return SamplePositions::run(0.0, 0);
        }
        const std::int64_t b = std::min(last - first, w);
        return SamplePositions::run(static_cast<double>(f) + lead,
                                    static_cast<std::uint64_t>(b - f + 1));
    };
    constexpr double inf = std::numeric_limits<double>::infinity();

    if (axis == LapAxis::TrackDistance) {
        if (!projection || !projection->has_read_samples()) {
            return SamplePositions::run(0.0, 0);
        }
        // Keeps the search to the part of the lap whose samples the projection has read; the small
        // margin absorbs rounding at the last one.
        const double limit = projection->last_read_position() + 1e-6;
        const SharedEntryLog& reverse = projection->reverse;
        const auto up = projection->reverse_at_or_above(from, limit);
        const auto down = projection->reverse_at_or_below(to, limit);
        if (!up || !down) {
            return SamplePositions::run(0.0, 0);
        }
        // Values of the reverse log are lap positions, so taking off lead gives the offset from
        // the first whole sample. With lead 0.6, position 2.6 becomes offset 2.
        return window(round_to_sample(reverse[*up].value - lead),
                      round_to_sample(reverse[*down].value - lead));
    }

    std::optional<std::uint64_t> u;
    std::optional<std::uint64_t> v;
    if (axis == LapAxis::Time) {
        const double base = file_reads::time_at_index(*file, start);
        // Each search is left open at its far end, so u comes from the lower bound alone and v
        // from the upper bound alone. The hits can lie outside the lap, and are therefore checked
        // against first and last below.
        u = file_reads::first_sample_at_time(*file, base + from, inf);
        v = file_reads::last_sample_at_time(*file, -inf, base + to);
    } else {
        const auto base = file_reads::distance_at_index(*file, start);
        if (!base) {
            return SamplePositions::run(0.0, 0);
        }
        u = file_reads::first_sample_at_distance(*file, *base + from, inf);
        v = file_reads::last_sample_at_distance(*file, -inf, *base + to);
    }
    if (!u || !v) {
        return SamplePositions::run(0.0, 0);
    }
    const auto ui = static_cast<std::int64_t>(*u);
    const auto vi = static_cast<std::int64_t>(*v);
    if (ui > last || vi < first) {
        return SamplePositions::run(0.0, 0);
    }
    // A hit before the lap is raised to offset 0 and a hit after it is cut to the last whole
    // sample, so only samples of this lap remain.
    return window(ui > first ? ui - first : 0, std::min(last, vi) - first);
}

std::optional<FileLocation> Lap::locate(double position) const {
    const auto at = absolute(position);
    if (!at) {
        return std::nullopt;
    }
    return FileLocation{file, *at};
}

std::optional<double> Lap::time_at(double position) const {
    const auto at = absolute(position);
    if (!at) {
        return std::nullopt;
    }
    return finite(file_reads::time_at_index(*file, *at) - file_reads::time_at_index(*file, start));
}

std::optional<double> Lap::distance_at(double position) const {
    const auto at = absolute(position);
    if (!at) {
        return std::nullopt;
    }
    return difference(file_reads::distance_at_index(*file, *at),
                      file_reads::distance_at_index(*file, start));
}

// Answers from the projection's forward log, except at the end of a lap closed at the finish,
// where the track length is used and may itself be missing.
std::optional<double> Lap::track_distance_at(double position) const {
    const auto q = accept_lap_position(position, length());
    if (!q) {
        return std::nullopt;
    }
    if (ends_at_finish && std::abs(*q - length()) <= 1e-6) {
        // A lap closed at the finish ends at the full track length, wherever
        // its last samples happened to project.
        return track_length();
    }
    if (!projection) {
        return std::nullopt;
    }
    return projection->forward_lookup(*q);
}

// Slots store file indexes, while the returned span is relative to the lap start. An index out of
// range and an empty slot, as left by a missed sector line, both give nullopt.
std::optional<LapSectorSpan> Lap::sector(std::size_t index) const {
    if (index >= sector_slots.size() || !sector_slots[index]) {
        return std::nullopt;
    }
    const LapSector& slot = *sector_slots[index];
    const LapSectorSpan recorded{this, slot.start - start, slot.end - start, index, slot.status};
    // Only a complete sector of a regular lap is moved to the track's boundaries; other sectors
    // keep the bounds the detector recorded.
    if (slot.status != SectorStatus::Complete || !kind.is_regular() || !projection) {
        return recorded;
    }
    return refined_sector(index, recorded);
}

// Places the sector of a regular lap where the track's own boundaries fall on
// the lap, when the lap's projection agrees with the track about all of them.
std::optional<LapSectorSpan> Lap::refined_sector(std::size_t index, LapSectorSpan recorded) const {
    const Track& lap_track = *projection->track;
    const std::size_t count = lap_track.sectors().size();
    const auto boundaries = lap_track.sector_distances();
    // N sectors need N + 1 boundary distances, including the start and the finish.
    if (count <= index || !boundaries || boundaries->size() < count + 1) {
        return recorded;
    }
    // Each inner boundary is looked up as a lap position and back again, and must return within
    // the allowed distance. All of them are tested, whichever sector was asked for, so one
    // disagreement keeps every sector at its recorded bounds and refined and recorded edges are
    // not mixed.
    for (std::size_t i = 1; i < count; ++i) {
        const double boundary = (*boundaries)[i];
        const auto r = projection->reverse_lookup(boundary);
        const auto f = r ? projection->forward_lookup(*r) : std::nullopt;
        if (!f || std::abs(*f - boundary) > kBoundaryAgreementMetres) {
            return recorded;
        }
    }
    // The first sector starts at position 0 and the last ends at length(), without a lookup. Inner
    // edges use the same lookup for the sector before and the one after, so neighbours meet
    // without a gap.
    const auto s =
        index == 0 ? std::optional<double>(0.0) : projection->reverse_lookup((*boundaries)[index]);
    const auto e = index + 1 == count ? std::optional<double>(length())
                                      : projection->reverse_lookup((*boundaries)[index + 1]);
    // Written as a negated comparison so that a NaN bound also falls back to the recorded span.
    if (!s || !e || !(*s <= *e + 1e-6)) {
        return recorded;
    }
    recorded.start = *s;
    recorded.end = *e;
    return recorded;
}

// Works on the recorded bounds, without the refinement of sector(). Both ends are inclusive and
// the search runs upwards, so a position on a shared edge belongs to the earlier sector.
std::optional<LapSectorSpan> Lap::sector_at(double position) const {
    for (std::size_t k = 0; k < sector_slots.size(); ++k) {
        const auto& slot = sector_slots[k];
        if (slot && slot->start - start <= position && position <= slot->end - start) {
            return LapSectorSpan{this, slot->start - start, slot->end - start, k, slot->status};
        }
    }
    return std::nullopt;
}

std::optional<FileSample> Lap::previous_sample() const {
    if (!(start > 0.0)) {
        return std::nullopt;
    }
    // The last whole sample strictly before the lap: start 10.4 gives 10, and start 10.0 gives 9.
    // The check above keeps the unsigned index from going below zero.
    return FileSample{file, static_cast<std::uint64_t>(std::ceil(start)) - 1};
}

std::optional<FileSample> Lap::next_sample() const {
    // A lap closed at a crossing may carry the sample at which the detector noticed it; that
    // sample takes precedence over one worked out from the end.
    if (confirmation) {
        return FileSample{file, *confirmation};
    }
    const std::uint64_t count = file_reads::sample_count(*file);
    // The count is tested for zero first, because count - 1 would wrap around. An end on the
    // file's last sample has nothing after it.
    if (count == 0 || end == static_cast<double>(count - 1)) {
        return std::nullopt;
    }
    return FileSample{file, static_cast<std::uint64_t>(std::ceil(end))};
}

// Measured from the lap start like distance_at(), so a sample before the lap normally gives a
// negative value.
std::optional<double> Lap::previous_sample_distance() const {
    const auto sample = previous_sample();
    if (!sample) {
        return std::nullopt;
    }
    return difference(file_reads::distance_at_index(*file, static_cast<double>(sample->index)),
                      file_reads::distance_at_index(*file, start));
}

std::optional<double> Lap::next_sample_distance() const {
    const auto sample = next_sample();
    if (!sample) {
        return std::nullopt;
    }
    return difference(file_reads::distance_at_index(*file, static_cast<double>(sample->index)),
                      file_reads::distance_at_index(*file, start));
}

std::optional<double> Lap::previous_sample_time() const {
    const auto sample = previous_sample();
    if (!sample) {
        return std::nullopt;
    }
    return finite(file_reads::time_at_index(*file, static_cast<double>(sample->index)) -
                  file_reads::time_at_index(*file, start));
}

std::optional<double> Lap::next_sample_time() const {
    const auto sample = next_sample();
    if (!sample) {
        return std::nullopt;
    }
    return finite(file_reads::time_at_index(*file, static_cast<double>(sample->index)) -
                  file_reads::time_at_index(*file, start));
}

// Gives distance values only for positions on a whole sample, so that no interpolated distance
// passes as exact. Time has no such limit and goes through axis_value_at().
std::optional<AxisValue> Lap::exact_axis_value_at(LapAxis axis, double position) const {
    if (axis == LapAxis::Time) {
        return axis_value_at(axis, position);
    }
    const double at = position + start;
    const double k = std::round(at);
    // The position must land within 1e-6 of a sample inside the lap. With start 10.4, position 0.6
    // is sample 11, while 0.8 is refused. The negated test also refuses NaN.
    if (!(std::abs(at - k) <= 1e-6) || k < std::ceil(start) || k > std::floor(end)) {
        return std::nullopt;
    }
    if (axis == LapAxis::Distance) {
        const auto value =
            difference(file_reads::distance_at_sample(*file, static_cast<std::uint64_t>(k)),
                       file_reads::distance_at_index(*file, start));
        if (!value) {
            return std::nullopt;
        }
        return AxisValue{axis, *value};
    }
    if (ends_at_finish && std::abs(position - length()) <= 1e-6) {
        const auto total = track_length();
        return total ? std::optional<AxisValue>(AxisValue{axis, *total}) : std::nullopt;
    }
    if (!projection || !projection->has_read_samples()) {
        return std::nullopt;
    }
    // Only a sample the projection actually placed has an exact track distance: its entry's key
    // is the sample's lap position, computed as the position of a whole sample is.
    const SharedEntryLog& forward = projection->forward;
    const std::size_t i = forward.lower_bound(position);
    if (i >= forward.size() || forward[i].key != position ||
        forward[i].key > projection->last_read_position() + 1e-9) {
        return std::nullopt;
    }
    const double distance = forward[i].value;
    const SharedEntryLog& reverse = projection->reverse;
    // The distance must also lead back to this position in the reverse log; a sample whose
    // distance is missing there, or belongs to another position, has no exact value.
    const std::size_t j = reverse.lower_bound(distance);
    if (j >= reverse.size() || reverse[j].key != distance ||
        std::abs(reverse[j].value - position) > 1e-6) {
        return std::nullopt;
    }
    return AxisValue{axis, distance};
}

}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {

// This and the channel and source accessors below answer for the whole file; the bounds of the lap
// play no part.
bool Lap::has_channel(const ChannelName& name) const {
    return file->has_channel(name);
}

std::optional<CanonicalUnit> Lap::channel_unit(const ChannelName& name) const {
    return file->channel_unit(name);
}

std::vector<ChannelCatalogEntry> Lap::channels() const {
    return file->channel_catalog();
}

bool Lap::has_labeled_channel(OptionalRole role) const {
    return file->has_labeled_channel(role);
}

std::optional<CanonicalUnit> Lap::labeled_channel_unit(OptionalRole role) const {
    return file->labeled_channel_unit(role);
}

std::optional<std::string> Lap::source_name() const {
    return file->display_name();
}

bool Lap::source_flag() const {
    return file->is_exact();
}

TelemetrySource Lap::source_kind() const {
    return file->source();
}

Metadata Lap::properties() const {
    return file->metadata();
}

// Adds the time between the file's first sample and the lap start to the file's start time. The
// count check comes before sample 0 is read.
std::optional<DateTime> Lap::start_datetime() const {
    const auto first = file->start_time();
    if (!first || file->sample_count() == 0) {
        return std::nullopt;
    }
    const double offset = file_reads::time_at_index(*file, start) - file->time_at_sample(0);
    // The limit also keeps the later multiplication by 1000 inside a signed 64-bit integer: 9.2e15
    // seconds become 9.2e18 milliseconds.
    if (!std::isfinite(offset) || std::abs(offset) > 9.2e15) {
        return std::nullopt;  // beyond any representable duration
    }
    const double whole = std::trunc(offset);
    // The fraction is cut to whole nanoseconds and kept below one second; a negative fraction
    // counts as 0. An offset of 2.000244140625 gives 2 seconds and 244140 nanoseconds.
    double nanos = (offset - whole) * 1e9;
    nanos = nanos < 0.0 ? 0.0 : std::min(nanos, 999999999.0);
    const auto seconds = static_cast<std::int64_t>(whole);
    const auto ns = static_cast<std::int64_t>(nanos);
    // Whole milliseconds go through the date arithmetic, and the remaining nanoseconds, always
    // below one million, are added by hand.
    DateTime at = first->plus_milliseconds(seconds * 1000 + ns / 1000000);
    const auto rest = static_cast<std::uint32_t>(ns % 1000000);
    // If the remainder fills up the second, one second is carried into the date and taken off the
    // nanoseconds, so that the field stays below one billion.
    if (at.nanoseconds + rest >= 1000000000u) {
        at = at.plus_milliseconds(1000);
        at.nanoseconds = at.nanoseconds + rest - 1000000000u;
    } else {
        at.nanoseconds += rest;
    }
    return at;
}

}  // namespace kelvanor::telemetry
