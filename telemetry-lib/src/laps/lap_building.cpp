// Closing, classifying and building the laps that the detector finds.

#include <algorithm>
#include <cmath>

#include "laps/file_reads.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry {

namespace {
// Regular laps and in-laps must last longer than this.
constexpr double kMinLapSeconds = 30.0;
}  // namespace

// Entry 0 of the crossings stands for the finish line that opens the lap. It counts only when
// recorded and within 1e-6 of a sample from the lap start.
bool LapDetector::starts_at_recorded_finish() const {
    return !crossings_.empty() && crossings_.front().present &&
           std::abs(crossings_.front().index - lap_start_) <= 1e-6;
}

// Classifies the lap that ends at index x, tries to build it, then opens the next lap at the same
// index. The detector moves on even when no lap comes out, so a dropped lap does not run into the
// next one.
std::optional<Lap> LapDetector::close_lap_at_crossing(double x, std::uint64_t current_sample) {
    laps_log().trace("finish crossing detected");
    const std::size_t n = sector_count();
    const std::size_t c = crossings_.size();
    // The size test must come first: it keeps begin() + n inside the list. With three sectors, the
    // finish and both inner lines must be present.
    const bool complete =
        c >= n && std::all_of(crossings_.begin(), crossings_.begin() + static_cast<long>(n),
                              [](const SectorCrossing& e) { return e.present; });
    LapType type = LapType::of(LapKind::InLap);
    // Out-lap mode wins over completeness, so an out-lap that crossed every line still takes no
    // lap number.
    if (out_lap_mode_) {
        type = LapType::of(LapKind::OutLap);
    } else if (complete) {
        // A lap dropped as too short still uses up its number.
        ++regular_count_;
        type = LapType::regular(regular_count_);
    } else {
        laps_log().info(
            "finish crossing did not complete every sector in order; classifying lap as in-lap");
    }

    // Only an out-lap longer than one sample skips the minimum duration. With a start of 10, an
    // end of 10.8 still has to pass the duration check.
    const bool skip_min = type.kind == LapKind::OutLap && x > lap_start_ + 1.0;
    std::optional<Lap> lap = build_lap(BuildRequest{x, type, true, skip_min, false});
    if (lap) {
        // The confirming sample is stored only when the file really holds it; Lap::next_sample()
        // later returns it unchecked.
        if (current_sample < file_reads::sample_count(*file_)) {
            lap->confirmation = current_sample;
        }
        laps_log().trace("lap built");
        lap_emitted_ = true;
    }
    // This reset has to follow build_lap(), which reads the start, the crossings and the gap flags
    // of the old lap. The finish crossing then becomes the new lap's recorded start.
    out_lap_mode_ = false;
    start_new_lap(x, false);
    crossings_.push_back(SectorCrossing{true, x});
    start_sector_ = 0;
    previous_sample_.reset();
    return lap;
}

std::optional<Lap> LapDetector::build_lap(const BuildRequest& request) {
    const TelemetryFile& file = *file_;
    if (request.end < lap_start_) {
        return std::nullopt;
    }
    if (!request.skip_min_duration) {
        const double t0 = file_reads::time_at_index(file, lap_start_);
        const double t1 = file_reads::time_at_index(file, request.end);
        // Exactly 30 seconds is still too short: from 100.0, an end at 130.0 is dropped and one at
        // 130.5 is kept. A NaN time drops the lap too.
        if (std::isnan(t0) || std::isnan(t1) || t1 <= t0 + kMinLapSeconds) {
            laps_log().trace("lap too short");
            return std::nullopt;
        }
    }
    LapType type = request.type;
    // A gap overrides the requested type, except for the current lap, which keeps it.
    if (!request.is_current && (started_at_discontinuity_ || contains_bridged_gap_)) {
        type = LapType::of(LapKind::DiscontinuousLap);
    }

    Lap lap;
    // Sectors get the request as well as the final kind, because an out-lap turned discontinuous
    // is still treated as an out-lap for its first sector. Gap marking comes second, as it
    // overwrites statuses.
    lap.sector_slots = build_lap_sectors(request, type.kind);
    mark_bridged_sectors(lap.sector_slots);
    lap.starts_at_finish = starts_at_recorded_finish();
    lap.projection = Projection::refresh(projection_, file, lap_start_, request.end, track_,
                                         lap.starts_at_finish, ahead_.get());
    lap.kind = type;
    lap.attached_name_list = file_reads::attached_names(file);
    lap.file = file_;
    lap.start = lap_start_;
    lap.end = request.end;
    lap.ends_at_finish = request.closed_by_crossing;
    return lap;
}

// Fills one slot for each track sector. Crossing k opens sector k and closes sector k - 1; a
// sector without a recorded line of its own stays empty.
std::vector<std::optional<LapSector>> LapDetector::build_lap_sectors(const BuildRequest& request,
                                                                     LapKind built_kind) const {
    const std::size_t n = sector_count();
    const double start = lap_start_;
    const double end = request.end;
    const bool requested_out = request.type.kind == LapKind::OutLap;
    // Relies on build_lap() having refused an end before the start, since std::clamp needs ordered
    // limits.
    auto clamp_in = [&](double v) { return std::clamp(v, start, end); };

    std::vector<std::optional<LapSector>> slots;
    slots.reserve(n);

    if (crossings_.empty() && request.closed_by_crossing) {
        // No line recorded at all: the whole lap is the last sector.
        SectorStatus status = SectorStatus::Complete;
        if (requested_out) {
            status = SectorStatus::OutLapStart;
        } else if (started_at_discontinuity_ && !request.is_current) {
            status = SectorStatus::Discontinuous;
        }
        slots.resize(n - 1);
        slots.push_back(LapSector{start, end, status});
        return slots;
    }

    std::optional<double> previous;
    std::size_t lead = 0;
    if (!crossings_.empty() && crossings_.front().present) {
        previous = crossings_.front().index;
    } else if (start_sector_) {
        std::size_t first_present = n;
        for (std::size_t k = 0; k < crossings_.size(); ++k) {
            if (crossings_[k].present) {
                first_present = k;
                break;
            }
        }
        // The first recorded crossing closes the sector before it, so at most that many sectors
        // can be empty in front. With the first crossing at 2 and start sector 1, slot 0 stays
        // empty and sector 1 runs from the lap start to crossing 2.
        const std::size_t before_first = first_present == 0 ? 0 : first_present - 1;
        lead = std::min(before_first, *start_sector_);
    }
    slots.resize(lead);

    // A missed sector line extends the earlier sector to the next recorded
    // crossing and leaves the missed sector empty.
    std::size_t skipped = 0;
    for (std::size_t k = lead + 1; k < crossings_.size(); ++k) {
        const SectorCrossing& entry = crossings_[k];
        if (!entry.present) {
            ++skipped;
            continue;
        }
        const SectorStatus status =
            requested_out && !previous ? SectorStatus::OutLapStart : SectorStatus::Complete;
        slots.push_back(
            LapSector{previous ? clamp_in(*previous) : start, clamp_in(entry.index), status});
        // If crossing 1 is at 100, crossing 2 is missed and crossing 3 is at 300, sector 1 covers
        // 100 to 300 and slot 2 is left empty.
        slots.resize(slots.size() + skipped);
        previous = entry.index;
        skipped = 0;
    }

    // The order of these cases matters. A closed lap with a gap and a known line before its last
    // sector starts out Complete here; mark_bridged_sectors() then changes it only if the gap lies
    // inside that sector.
    SectorStatus last_status = SectorStatus::Complete;
    if (request.is_current) {
        last_status = SectorStatus::InProgress;
    } else if (request.closed_by_crossing && previous && contains_bridged_gap_) {
        last_status = SectorStatus::Complete;
    } else if (request.type.kind == LapKind::InLap) {
        last_status = SectorStatus::InLapEnd;
    } else if (built_kind == LapKind::DiscontinuousLap) {
        last_status = SectorStatus::Discontinuous;
    } else if (!request.closed_by_crossing) {
        // The recording ended before the car reached the sector's line: its time is no sector
        // time, however short.
        last_status = SectorStatus::InLapEnd;
    }
    slots.push_back(
        LapSector{std::min(end, std::max(previous.value_or(start), start)), end, last_status});
    // Lines missed after the last recorded crossing leave their sectors empty at the end.
    slots.resize(std::max(slots.size(), n));
    if (slots.size() != n) {
        // More recorded crossings than sectors cannot happen; refuse to build
        // a lap whose sector slots do not line up with the track.
        slots.resize(n);
    }
    return slots;
}

void LapDetector::mark_bridged_sectors(std::vector<std::optional<LapSector>>& slots) const {
    if (!contains_bridged_gap_) {
        return;
    }
    for (auto& slot : slots) {
        if (!slot) {
            continue;
        }
        // Turns the fractional bounds into sample numbers, beginning after the start: a sector
        // from 10.4 to 15.2 asks for 11 to 17. A hit replaces whatever status the sector had.
        const auto from = static_cast<std::uint64_t>(std::floor(slot->start)) + 1;
        const auto to = static_cast<std::uint64_t>(std::ceil(slot->end)) + 1;
        if (!file_reads::discontinuities_in_range(*file_, from, to).empty()) {
            slot->status = SectorStatus::Discontinuous;
        }
    }
}

// Uses up the detector and returns the unfinished rest of the recording as at most one lap.
std::vector<Lap> LapDetector::finish() && {
    std::vector<Lap> laps;
    const std::uint64_t count = file_reads::sample_count(*file_);
    // Zero samples are ruled out before count - 1 can wrap. A lap starting on the last sample has
    // no extent and is not built.
    if (count == 0 || !(lap_start_ < static_cast<double>(count - 1) - 1e-6)) {
        return laps;
    }
    // Before the first built lap, or in out-lap mode, the rest is an out-lap; otherwise it is an
    // in-lap. It skips the minimum duration, so a short rest is kept.
    const LapKind kind = !lap_emitted_ || out_lap_mode_ ? LapKind::OutLap : LapKind::InLap;
    if (auto lap = build_lap(
            BuildRequest{static_cast<double>(count - 1), LapType::of(kind), false, true, false})) {
        laps.push_back(std::move(*lap));
    }
    return laps;
}

}  // namespace kelvanor::telemetry
