// The laps of a live outing: a gap-aware tracker follows the samples, a second
// one parked at the sealed count lets corrections and late producer timings
// recompute only the laps after the sealed ones.
#include <algorithm>
#include <cmath>

#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::telemetry {

namespace {

bool appends_only(const SamplesChange& change) {
    return std::all_of(change.rows.begin(), change.rows.end(), [](const ChangedRows& rows) {
        return std::holds_alternative<PositionRange>(rows);
    });
}

}  // namespace

// Folds the outcome of a later frame into this one, so several frames can be reported as one.
// Lists are joined in order, optional parts are replaced only when the newer outcome has them, and
// the counts and flags at the end come from the newer one alone. For a merged lap replacement or
// value change neither side's own first lap is read, so from_lap has to cover both.
void LiveFrameOutcome::merge(LiveFrameOutcome newer, std::uint64_t from_lap) {
    events.insert(events.end(), newer.events.begin(), newer.events.end());
    discontinuities.insert(discontinuities.end(), newer.discontinuities.begin(),
                           newer.discontinuities.end());
    if (samples && newer.samples) {
        samples->merge(*newer.samples);
    } else if (newer.samples) {
        samples = std::move(newer.samples);
    }
    using Kind = LapChange::Kind;
    // The wider change wins whichever side it came from: LapValues followed by Extended stays
    // LapValues, starting at from_lap. A newer kind of None leaves the older change as it was.
    const auto either = [&](Kind kind) {
        return lap_change.kind == kind || newer.lap_change.kind == kind;
    };
    if (either(Kind::LapsReplaced)) {
        lap_change = {Kind::LapsReplaced, from_lap};
    } else if (either(Kind::LapValues)) {
        lap_change = {Kind::LapValues, from_lap};
    } else if (newer.lap_change.kind != Kind::None) {
        lap_change = newer.lap_change;
    }
    if (newer.state_snapshot) {
        state_snapshot = std::move(newer.state_snapshot);
    }
    if (newer.timing_delta) {
        timing_delta = std::move(newer.timing_delta);
    }
    if (newer.gap) {
        gap = newer.gap;
    }
    lap_count = newer.lap_count;
    has_current_lap = newer.has_current_lap;
    ended = newer.ended;
    closed = newer.closed;
}

void LiveOuting::fill_lap_fields(LiveFrameOutcome& outcome) const {
    outcome.lap_count = laps_.size();
    outcome.has_current_lap = current_lap_.has_value();
    outcome.ended = ended_;
    outcome.closed = closed_;
}

// Positions count from zero, so 100 samples give a lap from 0.0 to 99.0. Callers check for at
// least one sample first, as zero would put the end at -1.
Lap LiveOuting::whole_outing_lap(std::uint64_t samples) const {
    Lap lap;
    lap.file = file_;
    lap.start = 0.0;
    lap.end = static_cast<double>(samples) - 1.0;
    lap.attached_name_list = file_->attached_names();
    return lap;
}

// Needs lap_tracker_ to be set. The tracker hands back the laps completed up to the current sample
// count, which are added after those already in laps_.
void LiveOuting::append_tracked_laps() {
    for (Lap& lap : lap_tracker_->advance_to(file_->sample_count())) {
        laps_.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
}

void LiveOuting::refresh_running_lap() {
    current_lap_ = lap_tracker_ ? lap_tracker_->current_lap() : std::nullopt;
}

// Moves the parked tracker up to the start of the mutable tail and counts the laps it completes on
// the way. The sealed count never goes back: at 1000, a tail starting at 900 leaves it at 1000.
void LiveOuting::seal() {
    sealed_count_ = std::max(sealed_count_, mutable_tail_start());
    if (sealed_tracker_) {
        sealed_tracker_->set_producer_laps(producer_laps_);
        sealed_lap_count_ += sealed_tracker_->advance_to(sealed_count_).size();
    }
}

// Plain appends extend the laps, corrections of values away from a discontinuity keep the laps and
// only report which ones are affected, and everything else replays from the parked tracker.
void LiveOuting::update_laps_after_samples(const std::optional<SamplesChange>& change,
                                           LiveFrameOutcome& outcome) {
    if (!change) {
        return;
    }
    LapChange lap_change;
    bool rebuild = false;
    if (appends_only(*change)) {
        if (lap_tracker_) {
            append_tracked_laps();
            refresh_running_lap();
            lap_change.kind = LapChange::Kind::Extended;
        }
    } else if (!change->timestamps && !change->position && !change->segment_starts) {
        for (const ChangedRows& rows : change->rows) {
            if (const auto* corrected = std::get_if<CorrectedSample>(&rows)) {
                if (!file_->discontinuities_in(corrected->position, corrected->position + 2)
                         .empty()) {
                    rebuild = true;
                }
            }
        }
        if (!rebuild) {
            // Corrections always name rows, so the list is never empty here.
            const std::uint64_t smallest = min_required_count(change->rows).value_or(0);
            // Laps ending before the first affected row are untouched, and their number is the
            // index of the first lap to report. With smallest at 250 and laps ending at 100.4,
            // 249.9 and 380.2, two are skipped and the change starts at lap 2.
            const auto before = std::count_if(laps_.begin(), laps_.end(), [&](const LapPtr& lap) {
                return std::floor(lap->end) < static_cast<double>(smallest);
            });
            lap_change = {LapChange::Kind::LapValues, static_cast<std::uint64_t>(before)};
        }
    } else {
        rebuild = true;
    }
    if (rebuild) {
        // A copy, so the parked tracker stays where it is for the next rebuild. With 3 of 5 laps
        // sealed, laps 3 and 4 are dropped and timed again. The min keeps resize from adding null
        // laps.
        lap_tracker_ = sealed_tracker_;
        laps_.resize(std::min<std::size_t>(laps_.size(), sealed_lap_count_));
        if (lap_tracker_) {
            lap_tracker_->set_producer_laps(producer_laps_);
            append_tracked_laps();
            refresh_running_lap();
        }
        lap_change = {LapChange::Kind::LapsReplaced, sealed_lap_count_};
    }
    const std::uint64_t n = file_->sample_count();
    if (!lap_tracker_ && !closed_ && n > 0) {
        current_lap_ = whole_outing_lap(n);
        if (lap_change.kind == LapChange::Kind::None) {
            lap_change.kind = LapChange::Kind::Extended;
        }
    }
    if (lap_tracker_) {
        crossings_ = lap_tracker_->crossings();
    }
    // Comes last because a rebuild needs sealed_lap_count_ to match the laps kept in laps_.
    // Sealing first could count a lap that has yet to be replayed.
    seal();
    outcome.lap_change = lap_change;
}

void LiveOuting::apply_producer_timing(const std::set<std::uint64_t>& instants,
                                       LiveFrameOutcome& outcome) {
    if (sealed_tracker_) {
        sealed_tracker_->set_producer_laps(producer_laps_);
    }
    if (!lap_tracker_) {
        return;
    }
    // An empty result means there is nothing to redo; otherwise it is the number of laps that
    // still stand.
    const std::optional<std::uint64_t> kept = lap_tracker_->reconcile(producer_laps_, instants);
    if (!kept) {
        return;
    }
    // Parked before append_tracked_laps moves the running tracker on, so that its position matches
    // the kept count. This may lower sealed_lap_count_, and seal() below counts the laps up to
    // sealed_count_ again.
    sealed_tracker_ = lap_tracker_;
    sealed_lap_count_ = *kept;
    laps_.resize(std::min<std::size_t>(laps_.size(), *kept));
    append_tracked_laps();
    refresh_running_lap();
    crossings_ = lap_tracker_->crossings();
    outcome.lap_change = {LapChange::Kind::LapsReplaced, *kept};
    seal();
}

void LiveOuting::finish_laps(LiveFrameOutcome& outcome, bool from_end) {
    std::optional<GapLapTracker> tracker = std::move(lap_tracker_);
    // Moving out of an optional leaves it engaged, so the reset is what marks the outing as having
    // no running tracker.
    lap_tracker_.reset();
    bool appended = false;
    if (!tracker) {
        if (current_lap_) {
            laps_.push_back(std::make_shared<const Lap>(std::move(*current_lap_)));
            appended = true;
        }
    } else {
        for (Lap& lap : std::move(*tracker).finish()) {
            laps_.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
        appended = true;
    }
    current_lap_.reset();
    // Having had a tracker counts as appended even if finish() returned no lap. With from_end set,
    // an outing without tracker or running lap keeps its lap change as it was.
    if (appended || !from_end) {
        outcome.lap_change.kind = LapChange::Kind::Finished;
    }
}

LiveFrameOutcome LiveOuting::set_finish_track(TrackHandle track) {
    std::optional<GapLapTracker> tracker =
        GapLapTracker::create(storage_, track, std::nullopt, producer_laps_);
    if (!tracker) {
        // Going on without a track: the stream's own finish point times the laps, and without
        // one the whole outing is the running lap.
        return install_lap_state(prepare_lap_state(std::move(track)));
    }
    sealed_tracker_ = tracker;
    // The parked copy has not been advanced yet, so it has no laps; seal() below takes it up to
    // the sealed count and counts them.
    sealed_lap_count_ = 0;
    lap_tracker_ = std::move(tracker);
    laps_.clear();
    append_tracked_laps();
    refresh_running_lap();
    crossings_ = lap_tracker_->crossings();
    seal();
    LiveFrameOutcome result = outcome();
    result.lap_change = {LapChange::Kind::LapsReplaced, 0};
    return result;
}

// Changes nothing in the outing: the tracker comes back without laps, and install_lap_state
// advances it over the samples. The header's finish point is used only when no track is given.
LiveLapState LiveOuting::prepare_lap_state(TrackHandle track) const {
    std::optional<Point> finish;
    if (!track && header_.finish_point) {
        finish = Point{header_.finish_point->lat, header_.finish_point->lon};
    }
    return LiveLapState{
        GapLapTracker::create(storage_, std::move(track), finish, producer_laps_), {}, 0};
}

LiveFrameOutcome LiveOuting::install_lap_state(LiveLapState state) {
    // Copied before the move below empties state.tracker.
    sealed_tracker_ = state.tracker;
    sealed_lap_count_ = state.sealed_lap_count;
    lap_tracker_ = std::move(state.tracker);
    laps_ = std::move(state.laps);
    current_lap_.reset();
    crossings_ = {};
    const std::uint64_t n = file_->sample_count();
    if (!lap_tracker_) {
        if (n > 0) {
            current_lap_ = whole_outing_lap(n);
        }
    } else {
        // The state may have been prepared with other producer laps than the outing has now. The
        // differing instants are reconciled before the tracker advances, so the laps added next
        // use the current timing.
        const auto instants =
            changed_boundary_instants(lap_tracker_->producer_laps(), producer_laps_);
        if (const auto kept = lap_tracker_->reconcile(producer_laps_, instants)) {
            laps_.resize(std::min<std::size_t>(laps_.size(), *kept));
            sealed_tracker_ = lap_tracker_;
            sealed_lap_count_ = *kept;
        }
        append_tracked_laps();
        refresh_running_lap();
        crossings_ = lap_tracker_->crossings();
    }
    seal();
    LiveFrameOutcome result;
    if (closed_) {
        finish_laps(result, false);
    }
    // Set after finish_laps, whose Finished kind it overrides: the whole list is new. The lap
    // fields are filled last so that they include a lap added by finishing.
    result.lap_change = {LapChange::Kind::LapsReplaced, 0};
    fill_lap_fields(result);
    return result;
}

}  // namespace kelvanor::telemetry
