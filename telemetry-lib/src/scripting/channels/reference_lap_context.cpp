// Outing columns measured against a reference lap, lap by lap.
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"

#include <cmath>

#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Times this close outside the reference's first or last time count as
// inside: they differ only by the rounding of the lap's own time arithmetic.
constexpr double kReferenceTimeTolerance = 1e-9;

// A missing value still writes a "-", so the fields after it in the key keep their places.
std::string optional_text(std::optional<double> value) {
    return value ? session_detail::shortest_number_text(*value) : std::string("-");
}

// The file row of each outing row: the same row for an outing of one whole
// file, else the row whose time is the part's local time.
std::vector<std::optional<std::size_t>> file_rows_of(const OutingView& outing, std::size_t part) {
    std::span<const double> times = outing.times();
    const TelemetryFile& file = outing.parts()[part].file;
    std::vector<std::optional<std::size_t>> rows(times.size());
    bool whole_file = outing.parts().size() == 1 && file.sample_count() == times.size();
    for (std::size_t r = 0; r < times.size(); ++r) {
        if (whole_file) {
            rows[r] = r;
            continue;
        }
        // A row that belongs to another part stays empty here; per_lap_column calls this once for
        // each part and merges the results.
        auto at = outing.part_at(times[r]);
        if (!at || at->part != part)
            continue;
        auto index = file.fractional_index_at_time(at->local_time);
        // A time counts only when it falls on a sample, within 1e-6 of its index. An index of
        // 41.9999999 gives row 42, while 41.5 leaves the row empty instead of picking a neighbour.
        if (index && std::fabs(*index - std::round(*index)) < 1e-6)
            rows[r] = static_cast<std::size_t>(std::round(*index));
    }
    return rows;
}

// The part holding a lap view at one of its positions and that part's time
// there.
std::optional<ReferencePosition> position_in_part(const LapView& view, double position) {
    auto at = view.locate(position);
    if (!at || !at->file)
        return std::nullopt;
    double local_time = at->file->time_at_index(at->index);
    if (!std::isfinite(local_time))
        return std::nullopt;
    // A temporary part is built only to obtain the storage identity, so the number agrees with the
    // one an outing's own part gives for the same storage.
    return ReferencePosition{OutingPart{*at->file, std::nullopt}.storage_identity(), local_time};
}

std::string position_text(const std::optional<ReferencePosition>& position) {
    if (!position)
        return "-";
    return std::to_string(position->part) + "@" +
           session_detail::shortest_number_text(position->local_time);
}

}  // namespace

// Pairs Time with Laptime and is the inverse of lap_axis_of, so converting there and back keeps
// the axis. A new axis needs a case in both, otherwise it falls through to the time axis.
EvaluationAxis evaluation_axis_of(LapAxis axis) {
    switch (axis) {
        case LapAxis::Time:
            return EvaluationAxis::Laptime;
        case LapAxis::Distance:
            return EvaluationAxis::Distance;
        case LapAxis::TrackDistance:
            return EvaluationAxis::TrackDistance;
    }
    return EvaluationAxis::Laptime;
}

LapAxis lap_axis_of(EvaluationAxis axis) {
    switch (axis) {
        case EvaluationAxis::Laptime:
            return LapAxis::Time;
        case EvaluationAxis::Distance:
            return LapAxis::Distance;
        case EvaluationAxis::TrackDistance:
            return LapAxis::TrackDistance;
    }
    return LapAxis::Time;
}

// Gives a context only for a scripted math channel that uses the reference, and only when the
// caller has a reference lap. Smoothing is looked through to find the math channel. The null test
// on math has to stand before the call made through it.
std::optional<LapReferenceContext> lap_script_reference(const Channel& channel,
                                                        const LapComputeArgs& args) {
    const MathChannel* math = channel.unsmoothed().math();
    if (!args.reference || !math || !math->scripted_channel() || !channel.uses_reference())
        return std::nullopt;
    return LapReferenceContext(args.reference->share(), args.axis);
}

Column delta_t_to_reference(const OutingView& outing, const ReferenceContext& reference) {
    return reference.delta_t(outing);
}

Column time_gain_to_reference(const OutingView& outing, const ReferenceContext& reference) {
    return reference.time_gain(outing);
}

Column lateral_offset_to_reference(const OutingView& outing, const ReferenceContext& reference) {
    return reference.lateral_offset(outing);
}

// Carries a lap's values, ordered by lap position, onto the rows of its file. Rows that no
// position reaches keep what they held, and when two positions round to the same row the later one
// wins. If the series and the positions differ in length, the shorter one ends the loop.
void place_lap_series(const LapView& lap, const Column& series, Column& file_rows) {
    SamplePositions positions = lap.all_sample_positions();
    for (std::size_t i = 0; i < positions.size() && i < series.size(); ++i) {
        auto at = lap.locate(positions.at(i));
        // Written as a negation so that a NaN index is dropped along with a negative one before it
        // is converted to an integer.
        if (!at || !(at->index >= 0.0))
            continue;
        // Rounds to the nearest sample, halves upwards: index 10.4 goes to row 10 and 10.5 to row
        // 11.
        auto row = static_cast<std::size_t>(std::llround(at->index));
        if (row < file_rows.size())
            file_rows[row] = series[i];
    }
}

LapReferenceContext::LapReferenceContext(LapHandle reference, LapAxis axis,
                                         std::vector<LapPtr> outing_laps)
    : reference_(std::move(reference)), axis_(axis), outing_laps_(std::move(outing_laps)) {}

Column LapReferenceContext::delta_t(const OutingView& outing) const {
    return per_lap_column(outing, ComputedChannel::DeltaT);
}

Column LapReferenceContext::time_gain(const OutingView& outing) const {
    return per_lap_column(outing, ComputedChannel::TimeGain);
}

Column LapReferenceContext::lateral_offset(const OutingView& outing) const {
    return per_lap_column(outing, ComputedChannel::LateralOffset);
}

std::optional<ReferencePosition> LapReferenceContext::reference_position_at(double time) const {
    // A lap's position lookup clamps a time before its file's first sample
    // onto that sample; the reference's own first and last times bound it.
    auto first = reference_->time_at(0.0);
    // A reference without a known first or last time has no bounds to check against, so the result
    // is then empty.
    auto last = reference_->time_at(reference_->length());
    if (!first || !last || !(time >= *first - kReferenceTimeTolerance) ||
        !(time <= *last + kReferenceTimeTolerance))
        return std::nullopt;
    auto position = reference_->position_at(LapAxis::Time, time);
    if (!position)
        return std::nullopt;
    return position_in_part(*reference_, *position);
}

// The ends are local times of the file part, not lap times. An end that cannot be located is given
// as 0.0, so a caller cannot tell it from a real time of zero.
std::pair<double, double> LapReferenceContext::current_span() const {
    auto start = position_in_part(*reference_, 0.0);
    auto end = position_in_part(*reference_, reference_->length());
    return {start ? start->local_time : 0.0, end ? end->local_time : 0.0};
}

double LapReferenceContext::last_time() const {
    double length = reference_->length();
    // The negated test covers a NaN length as well as zero and negative ones.
    if (!(length > 0.0))
        return 0.0;
    return reference_->time_at(length).value_or(0.0);
}

// Picks the laps whose file shares storage with the part. Comparing storage rather than file
// objects lets separate copies of a file match.
std::vector<LapPtr> LapReferenceContext::laps_of(const OutingPart& part) const {
    std::vector<LapPtr> laps;
    for (const LapPtr& lap : outing_laps_) {
        if (lap && lap->file && lap->file->storage() == part.file.storage())
            laps.push_back(lap);
    }
    // Laps were given for the outing but none lies in this part: the empty list is the answer, and
    // the part's rows stay empty. Only when no laps were given at all is the file itself divided
    // into laps below, on the reference's track.
    if (!laps.empty() || !outing_laps_.empty())
        return laps;
    auto file = std::make_shared<const TelemetryFile>(part.file);
    for (Lap& lap : whole_file_laps(file, reference_->track()))
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return laps;
}

// Works in two stages for each part: the series of its laps are placed on the file's rows, and
// those rows are then carried over to the outing's rows. The step between is needed because laps
// are located by file sample index, which need not equal the outing row. A lap that yields no
// series leaves its rows empty.
Column LapReferenceContext::per_lap_column(const OutingView& outing,
                                           ComputedChannel channel) const {
    Column column(outing.times().size());
    // The arguments hold a plain pointer to the reference lap, which reference_ keeps alive for
    // the length of this call.
    LapComputeArgs args{reference_.view.get(), axis_};
    for (std::size_t p = 0; p < outing.parts().size(); ++p) {
        const OutingPart& part = outing.parts()[p];
        Column file_values(part.file.sample_count());
        for (const LapPtr& lap : laps_of(part)) {
            if (auto series = compute_channel_input(channel, *lap, args))
                place_lap_series(*lap, *series, file_values);
        }
        auto rows = file_rows_of(outing, p);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Only filled values are copied, so a later part cannot blank a row that an earlier
            // one has filled.
            if (rows[r] && *rows[r] < file_values.size() && file_values[*rows[r]])
                column[r] = file_values[*rows[r]];
        }
    }
    return column;
}

// Joins the properties that tell one reference from another, separated by colons. Two references
// that differ only in something not written here give the same text, so a new property that
// affects the columns belongs in it. The storage identity is an address, which makes the text
// meaningful only within the running process. The axis comes from the parameter, not from axis_.
std::string LapReferenceContext::key_text(EvaluationAxis axis) const {
    std::string text = "reference:" + std::to_string(static_cast<int>(reference_.kind));
    // When the start of the lap cannot be located this field is left out altogether, unlike the
    // later fields, which write a "-" or a zero.
    if (auto at = reference_->locate(0.0); at && at->file) {
        text += ":" + std::to_string(OutingPart{*at->file, std::nullopt}.storage_identity()) + "@" +
                session_detail::shortest_number_text(at->index);
    }
    text += ":" + position_text(reference_position_at(0.0));
    auto [span_start, span_end] = current_span();
    text += ":" + session_detail::shortest_number_text(span_start) + "," +
            session_detail::shortest_number_text(span_end);
    text += ":" + session_detail::shortest_number_text(last_time());
    text += ":" + session_detail::shortest_number_text(reference_->length());
    text += ":" + optional_text(reference_->time_at(0.0));
    text += ":" + optional_text(reference_->distance_at(0.0));
    text += ":" + optional_text(reference_->track_distance_at(0.0));
    text += ":" + std::string(evaluation_axis_name(axis));
    return text;
}

}  // namespace kelvanor::telemetry::scripting
