/*
 * Tells a run which lap a row belongs to, and gives the lap, start time, reference and computed
 * inputs for that lap's key. begin_pass must come first: it rebuilds the lap list, from detection
 * for a math script or from the given laps otherwise. A key is an index into that list, and other
 * keys stand for the whole outing.
 */
#include "scripting/execution/run_laps.hpp"

#include <algorithm>
#include <bit>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"

namespace kelvanor::telemetry::scripting {

void RunLaps::detect(const TelemetryFile& file, std::size_t end) {
    // The detector is set up once and kept across passes, so later calls only advance it and add
    // to detected_.
    if (!detection_set_up_) {
        detection_set_up_ = true;
        auto handle = std::make_shared<const TelemetryFile>(file);
        if (TrackHandle track = pass_.first_lap_track())
            detector_ = LapDetector::from_track(handle, track);
        else if (auto finish = file.finish_point())
            detector_ = LapDetector::from_points(handle, *finish, {*finish});
    }
    if (!detector_)
        return;
    for (Lap& lap : detector_->advance_to(end))
        detected_.push_back(std::move(lap));
    current_ = detector_->current_lap();
    // Pointers are taken after detected_ and current_ have their contents for this pass;
    // begin_pass has already emptied laps_ of older ones.
    for (const Lap& lap : detected_)
        laps_.push_back(&lap);
    if (current_)
        laps_.push_back(&*current_);
}

void RunLaps::begin_pass(const TelemetryFile& file, std::size_t end, const ExecutionLaps& pass,
                         bool math) {
    math_ = math;
    // Must be set before detect, which asks pass_ for the track.
    pass_ = pass;
    shifted_references_.clear();
    file_columns_.clear();
    laps_.clear();
    start_times_.clear();
    if (math) {
        detect(file, end);
    } else {
        for (const LapPtr& lap : pass_.laps) {
            if (lap)
                laps_.push_back(lap.get());
        }
    }
    for (const Lap* lap : laps_)
        start_times_.push_back(file.time_at_index(lap->start));
    whole_ = Lap();
    whole_.file = std::make_shared<const TelemetryFile>(file);
    whole_.start = 0.0;
    // The last row is inclusive: an end of 100 gives rows 0 to 99.
    whole_.end = end > 0 ? static_cast<double>(end - 1) : 0.0;
    whole_start_time_ = end > 0 ? file.time_at_index(0.0) : 0.0;
}

std::uint64_t RunLaps::key_of_row(std::size_t r) const {
    double row = static_cast<double>(r);
    // Finds the first lap ending at or after the row, which needs laps in ascending order. For
    // laps 10 to 50 and 50 to 90, row 50 belongs to the first, while row 5 lies before its start
    // and gets the whole-outing key.
    auto it = std::lower_bound(laps_.begin(), laps_.end(), row,
                               [](const Lap* lap, double value) { return lap->end < value; });
    if (it == laps_.end() || (*it)->start > row)
        return kWholeOutingLapKey;
    return static_cast<std::uint64_t>(it - laps_.begin());
}

const Lap& RunLaps::lap(std::uint64_t key) const {
    return key < laps_.size() ? *laps_[key] : whole_;
}

double RunLaps::start_time(std::uint64_t key) const {
    return key < start_times_.size() ? start_times_[key] : whole_start_time_;
}

const LapView* RunLaps::reference_for(std::uint64_t key) {
    if (!pass_.reference.reference_lap)
        return nullptr;
    // A math script compares every lap with the reference as it is; an events
    // script shifts it by the offset of the lap's position.
    double offset = 0.0;
    if (!math_)
        offset = pass_.reference.offset_at(key < laps_.size() ? key : laps_.size());
    // Keyed by the offset's exact bits, so laps with an equal offset share one shifted reference.
    // The returned view stays owned by the map until the next begin_pass clears it.
    auto bits = std::bit_cast<std::uint64_t>(offset);
    auto found = shifted_references_.find(bits);
    if (found == shifted_references_.end()) {
        found = shifted_references_
                    .emplace(bits, offset_lap(*pass_.reference.reference_lap, pass_.axis, offset))
                    .first;
    }
    return found->second.view.get();
}

std::expected<const Column*, ScriptError> RunComputedInputs::values(std::uint64_t lap_key,
                                                                    std::string_view name,
                                                                    std::size_t row_count) {
    std::optional<Channel> channel = Channel::from_predefined_name(name, names_);
    // An unknown name yields the none_ column, not an error, and leaves the cache untouched.
    if (!channel)
        return &none_;
    return cache_.get_or_compute(
        lap_key, name, row_count, [&]() -> std::expected<std::optional<Column>, ScriptError> {
            return compute_channel_input(*channel, laps_.lap(lap_key), laps_.compute_args(lap_key));
        });
}

}  // namespace kelvanor::telemetry::scripting
