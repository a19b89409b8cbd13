// How an optimal lap answers the lap view questions, by mapping them onto the
// source lap of each sector.

#include <algorithm>
#include <cmath>

#include "laps/file_reads.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

namespace {

// Sector k of piece k, which every way of making an optimal lap keeps: the assembly takes only
// sectors a lap has, the transfer refuses a missing one, and the pieces never change after.
LapSectorSpan piece_sector(const OptimalLap& lap, std::size_t k) {
    const auto span = lap.pieces[k]->sector(k);
    if (!span) {
        fail_invariant("optimal lap piece lacks its sector");
    }
    return *span;
}

}  // namespace

// Takes the bounds of n pieces as n + 1 running totals and gives the piece that holds the value. A
// shared bound belongs to the later piece: with 0, 30, 55, 90 the value 30 lies in piece 1, and
// 90, the end, in piece 2. A piece of zero length is skipped, so with 0, 30, 30, 90 the value 30
// lies in piece 2.
std::optional<std::size_t> piece_of(const std::vector<double>& cumulative, double value) {
    if (cumulative.size() < 2) {
        return std::nullopt;
    }
    const double last = cumulative.back();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= -kLapPositionTolerance && value <= last + kLapPositionTolerance)) {
        return std::nullopt;
    }
    // std::clamp needs its upper limit not to be below the lower one, so a negative last total is
    // raised to 0 here.
    const double v = std::clamp(value, 0.0, std::max(last, 0.0));
    const std::size_t pieces = cumulative.size() - 1;
    if (v == last) {
        return pieces - 1;
    }
    const auto above = std::upper_bound(cumulative.begin(), cumulative.end(), v);
    if (above == cumulative.begin()) {
        return std::nullopt;
    }
    const auto k = static_cast<std::size_t>(above - cumulative.begin()) - 1;
    return std::min(k, pieces - 1);
}

// Entry k of each list is the value at the start of piece k on that axis. Axes other than time and
// distance use the sector boundaries of the track.
const std::vector<double>& OptimalLap::axis_list(LapAxis axis) const {
    switch (axis) {
        case LapAxis::Time:
            return times;
        case LapAxis::Distance:
            return distances;
        default:
            return boundaries;
    }
}

// Turns a position on this lap into one on the source lap of its piece. With positions 0, 100, 250
// and sector 1 starting at 480 on its source lap, position 130 becomes 130 - 100 + 480 = 510 in
// piece 1.
std::optional<OptimalPiecePosition> OptimalLap::locate_piece(double position) const {
    const auto k = piece_of(positions, position);
    if (!k || *k >= pieces.size()) {
        return std::nullopt;
    }
    const LapSectorSpan span = piece_sector(*this, *k);
    // piece_of also accepts a position slightly outside the lap, which is pulled back here so that
    // it doesn't map to a point before or after the sector.
    const double x = std::clamp(position, 0.0, length());
    return OptimalPiecePosition{*k, x - positions[*k] + span.start};
}

// The source lap counts from its own start, so only the progress since the start of the sector is
// taken from it and added to this lap's total. A source time of 75 in a sector that began at 62,
// in a piece starting at 30 here, gives 75 - 62 + 30 = 43.
std::optional<double> OptimalLap::axis_value(LapAxis axis, double position) const {
    const auto at = locate_piece(position);
    if (!at) {
        return std::nullopt;
    }
    const Lap& piece = *pieces[at->piece];
    const LapSectorSpan span = piece_sector(*this, at->piece);
    const auto a = piece.axis_value_at(axis, at->source_position);
    const auto b = piece.axis_value_at(axis, span.start);
    const std::vector<double>& base = axis_list(axis);
    if (!a || !b || at->piece >= base.size()) {
        return std::nullopt;
    }
    return a->value - b->value + base[at->piece];
}

LapHandle OptimalLap::share() const {
    return LapHandle{LapHandleKind::OptimalLap, std::make_shared<OptimalLap>(*this)};
}

std::optional<double> OptimalLap::distance_span() const {
    if (distances.empty()) {
        return std::nullopt;
    }
    return distances.back();
}

// from_laps accepts only laps that hold the very same track, so the first piece answers for the
// others.
TrackHandle OptimalLap::track() const {
    return pieces.empty() ? nullptr : pieces.front()->track();
}

namespace {

// Where a value on one axis lies on the source lap of piece k: the source position, kept within
// the piece's sector, and where that sector starts on the source lap.
struct PieceReading {
    double source_position = 0.0;
    double sector_start = 0.0;
};

// The reverse of axis_value. Time 43 in a piece starting at 30, whose sector began at 62 on the
// source lap, is looked up there as 43 - 30 + 62 = 75.
std::optional<PieceReading> read_in_piece(const OptimalLap& lap, LapAxis axis, std::size_t k,
                                          double value) {
    const std::vector<double>& list = lap.axis_list(axis);
    if (k >= lap.pieces.size() || k >= list.size()) {
        return std::nullopt;
    }
    const Lap& piece = *lap.pieces[k];
    const LapSectorSpan span = piece_sector(lap, k);
    const auto w = piece.axis_value_at(axis, span.start);
    if (!w) {
        return std::nullopt;
    }
    const auto y = piece.position_at(axis, value - list[k] + w->value);
    if (!y) {
        return std::nullopt;
    }
    // The source lap goes on beyond this sector, and a lookup near a bound can land there.
    // Clamping keeps the result in the part this lap really uses.
    return PieceReading{std::clamp(*y, span.start, span.end), span.start};
}

// A piece of the optimal lap and the value on one axis to read in it.
struct PieceValue {
    std::size_t piece = 0;
    double value = 0.0;
};

// Times go through the lap's time lookup, which keeps them within their piece.
std::optional<PieceValue> piece_on_axis(const OptimalLap& lap, LapAxis axis, double value) {
    if (axis == LapAxis::Time) {
        const auto at = segment_at_time(lap, value);
        return at ? std::optional(PieceValue{at->piece, at->time}) : std::nullopt;
    }
    const auto k = piece_of(lap.axis_list(axis), value);
    return k ? std::optional(PieceValue{*k, value}) : std::nullopt;
}

}  // namespace

// piece_of gives at most times.size() - 2, so the entry after *k, the end of the piece, exists
// too.
std::optional<OptimalPieceTime> segment_at_time(const OptimalLap& lap, double time) {
    const auto k = piece_of(lap.times, time);
    if (!k || *k >= lap.pieces.size()) {
        return std::nullopt;
    }
    // Inside the lap the piece's interval holds the time already; only a time within the
    // tolerance before the lap's start or after its end moves.
    const double clamped = std::max(lap.times[*k], std::min(time, lap.times[*k + 1]));
    return OptimalPieceTime{*k, clamped};
}

// Unlike position_at, this answers with the position on the source lap, not on the optimal lap.
std::optional<OptimalPiecePosition> OptimalLap::locate_piece_at_time(double time) const {
    const auto at = segment_at_time(*this, time);
    if (!at) {
        return std::nullopt;
    }
    const auto reading = read_in_piece(*this, LapAxis::Time, at->piece, at->time);
    if (!reading) {
        return std::nullopt;
    }
    return OptimalPiecePosition{at->piece, reading->source_position};
}

std::optional<double> OptimalLap::position_at(LapAxis axis, double value) const {
    const auto at = piece_on_axis(*this, axis, value);
    if (!at || at->piece >= positions.size()) {
        return std::nullopt;
    }
    const auto reading = read_in_piece(*this, axis, at->piece, at->value);
    if (!reading) {
        return std::nullopt;
    }
    // Moves the source position back onto this lap: 510 in a sector starting at 480, in a piece
    // starting at 100, gives 130.
    return positions[at->piece] + reading->source_position - reading->sector_start;
}

// The parameter hides the member of the same name: these are sample positions, not piece bounds.
// The lookup has to be built first, because the second line moves the list away. Both are replaced
// together, since the lookup's indexes are valid only for this list, and copies of the lap share
// them.
void OptimalLap::set_samples(std::vector<double> positions) {
    sample_lookup = std::make_shared<const FirstIndexMap>(first_index_by_value(positions));
    samples = std::make_shared<const std::vector<double>>(std::move(positions));
}

// Gives the samples between two axis values, both ends included, by turning the values into
// positions and cutting that range out of the sorted samples.
SamplePositions OptimalLap::sample_positions(LapAxis axis, double from, double to) const {
    const std::vector<double>& list = axis_list(axis);
    if (list.empty() || !samples) {
        return SamplePositions::of_list({});
    }
    // A NaN end means the end of the lap. A NaN start passes through std::max below unchanged,
    // finds no position and gives an empty list.
    if (std::isnan(to) || to > list.back()) {
        to = list.back();
    }
    const auto p1 = position_at(axis, std::max(from, 0.0));
    const auto p2 = position_at(axis, to);
    if (!p1 || !p2) {
        return SamplePositions::of_list({});
    }
    const std::vector<double>& all = *samples;
    const auto i1 = std::lower_bound(all.begin(), all.end(), *p1);
    auto above = std::upper_bound(all.begin(), all.end(), *p2);
    if (i1 == all.end() || above == all.begin()) {
        return SamplePositions::of_list({});
    }
    // The last key not above p2 stands for its first occurrence.
    const double last_key = *(above - 1);
    const auto first = sample_lookup ? sample_lookup->find(last_key) : std::nullopt;
    if (first && *first >= all.size()) {
        fail_invariant("optimal lap sample lookup is outside its samples");
    }
    // With samples 0, 5, 5, 9 and p2 at 6, the last key is 5 and the range ends at index 1, so the
    // repeated 5 is left out. Without a lookup entry a binary search finds the same first
    // occurrence.
    const auto i2 = first ? all.begin() + static_cast<std::ptrdiff_t>(*first)
                          : std::lower_bound(all.begin(), all.end(), last_key);
    // Happens when no sample lies between the two positions: with samples 0 and 10 and a range
    // from 3 to 7, i1 points at 10 and i2 at 0.
    if (i2 < i1) {
        return SamplePositions::of_list({});
    }
    return SamplePositions::of_list(std::vector<double>(i1, i2 + 1));
}

std::optional<FileLocation> OptimalLap::locate(double position) const {
    const auto at = locate_piece(position);
    if (!at) {
        return std::nullopt;
    }
    return pieces[at->piece]->locate(at->source_position);
}

std::optional<double> OptimalLap::time_at(double position) const {
    return axis_value(LapAxis::Time, position);
}

std::optional<double> OptimalLap::distance_at(double position) const {
    return axis_value(LapAxis::Distance, position);
}

std::optional<double> OptimalLap::track_distance_at(double position) const {
    return axis_value(LapAxis::TrackDistance, position);
}

std::optional<LapSectorSpan> OptimalLap::sector(std::size_t index) const {
    if (index >= pieces.size() || index + 1 >= positions.size()) {
        return std::nullopt;
    }
    const LapSectorSpan source = piece_sector(*this, index);
    // The span uses this lap's own positions but the source sector's status. It refers to this
    // object, so it must not be used after the lap is gone.
    return LapSectorSpan{this, positions[index], positions[index + 1], index, source.status};
}

// A position on a bound belongs to the sector that starts there, and the end of the lap to the
// last sector, as piece_of decides.
std::optional<LapSectorSpan> OptimalLap::sector_at(double position) const {
    const auto k = piece_of(positions, position);
    if (!k) {
        return std::nullopt;
    }
    return sector(*k);
}

std::optional<FileSample> OptimalLap::previous_sample() const {
    return pieces.empty() ? std::nullopt : pieces.front()->previous_sample();
}

std::optional<FileSample> OptimalLap::next_sample() const {
    return pieces.empty() ? std::nullopt : pieces.back()->next_sample();
}

std::optional<double> OptimalLap::previous_sample_distance() const {
    return pieces.empty() ? std::nullopt : pieces.front()->previous_sample_distance();
}

std::optional<double> OptimalLap::previous_sample_time() const {
    return pieces.empty() ? std::nullopt : pieces.front()->previous_sample_time();
}

// The gap between the end of the last source lap and its next sample is measured in the file and
// added to this lap's total. With 5012 at the sample, 5004 at the lap's end and a total of 4990,
// the result is 4998.
std::optional<double> OptimalLap::next_sample_distance() const {
    const auto next = next_sample();
    if (!next || distances.empty()) {
        return std::nullopt;
    }
    // next_sample gives a value only when there are pieces, so back() is valid here.
    const Lap& last = *pieces.back();
    const auto at_next =
        file_reads::distance_at_index(*last.file, static_cast<double>(next->index));
    const auto at_end = file_reads::distance_at_index(*last.file, last.end);
    if (!at_next || !at_end) {
        return std::nullopt;
    }
    return *at_next - *at_end + distances.back();
}

std::optional<double> OptimalLap::next_sample_time() const {
    const auto next = next_sample();
    if (!next || times.empty()) {
        return std::nullopt;
    }
    const Lap& last = *pieces.back();
    const double value = file_reads::time_at_index(*last.file, static_cast<double>(next->index)) -
                         file_reads::time_at_index(*last.file, last.end) + times.back();
    // A NaN from either file reading carries through the sum, so one test covers both.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<AxisValue> OptimalLap::axis_value_at(LapAxis axis, double position) const {
    const auto value = axis_value(axis, position);
    if (!value) {
        return std::nullopt;
    }
    return AxisValue{axis, *value};
}

// There is no separate exact reading for an optimal lap; both calls give the same value.
std::optional<AxisValue> OptimalLap::exact_axis_value_at(LapAxis axis, double position) const {
    return axis_value_at(axis, position);
}

}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {

// One piece with the channel is enough, so a channel reported here can still be absent in other
// sectors.
bool OptimalLap::has_channel(const ChannelName& name) const {
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const LapPtr& piece) { return piece->has_channel(name); });
}

// The first piece in sector order that has a unit for the channel decides.
std::optional<CanonicalUnit> OptimalLap::channel_unit(const ChannelName& name) const {
    for (const LapPtr& piece : pieces) {
        if (auto unit = piece->channel_unit(name)) {
            return unit;
        }
    }
    return std::nullopt;
}

// Merges the catalogs by name. When several pieces have a channel, the entry of the earliest piece
// is kept, the opposite of properties, where the latest wins.
std::vector<ChannelCatalogEntry> OptimalLap::channels() const {
    std::vector<ChannelCatalogEntry> all;
    for (const LapPtr& piece : pieces) {
        for (ChannelCatalogEntry& entry : piece->channels()) {
            const bool known = std::any_of(all.begin(), all.end(),
                                           [&](const auto& e) { return e.name == entry.name; });
            if (!known) {
                all.push_back(std::move(entry));
            }
        }
    }
    return all;
}

bool OptimalLap::has_labeled_channel(OptionalRole role) const {
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const LapPtr& piece) { return piece->has_labeled_channel(role); });
}

std::optional<CanonicalUnit> OptimalLap::labeled_channel_unit(OptionalRole role) const {
    for (const LapPtr& piece : pieces) {
        if (auto unit = piece->labeled_channel_unit(role)) {
            return unit;
        }
    }
    return std::nullopt;
}

bool OptimalLap::source_flag() const {
    // std::all_of is true for an empty range, so a lap without pieces is ruled out first.
    return !pieces.empty() && std::all_of(pieces.begin(), pieces.end(),
                                          [](const LapPtr& piece) { return piece->source_flag(); });
}

// Pieces from different kinds of source have no common kind, so a single differing piece makes the
// answer Other.
TelemetrySource OptimalLap::source_kind() const {
    if (pieces.empty()) {
        return TelemetrySource::Other;
    }
    const TelemetrySource first = pieces.front()->source_kind();
    for (const LapPtr& piece : pieces) {
        if (piece->source_kind() != first) {
            return TelemetrySource::Other;
        }
    }
    return first;
}

Metadata OptimalLap::properties() const {
    Metadata all;
    for (const LapPtr& piece : pieces) {
        for (auto& [key, value] : piece->properties()) {
            all[key] = value;  // a later piece wins
        }
    }
    return all;
}

// The source lap numbers attached files by its own list, which needn't match the order of labels
// here. If a piece lists a and b while labels holds b and a, its file 1 is b and becomes label 0.
std::optional<VideoAt> OptimalLap::attachment_at(double position) const {
    const auto at = locate_piece(position);
    if (!at) {
        return std::nullopt;
    }
    const Lap& piece = *pieces[at->piece];
    auto answer = piece.attachment_at(at->source_position);
    if (!answer) {
        return std::nullopt;
    }
    // Name the attached file by its place among this lap's own labels.
    std::optional<std::uint64_t> label;
    if (answer->file && *answer->file < piece.attached_name_list.size()) {
        const std::string& name = piece.attached_name_list[*answer->file];
        const auto found = std::find(labels.begin(), labels.end(), name);
        if (found != labels.end()) {
            label = static_cast<std::uint64_t>(found - labels.begin());
        }
    }
    // Also overwritten when no name matched, so that an index into the piece's list is never
    // returned as if it were one into labels.
    answer->file = label;
    return answer;
}

}  // namespace kelvanor::telemetry
