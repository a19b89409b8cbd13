/*
 * Splits a file into laps by the track if one is given, otherwise by the file's own finish point.
 * With neither, the whole file becomes a single lap.
 */
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::telemetry {

std::optional<LapDetector> file_lap_detector(const FileHandle& file, const TrackHandle& track) {
    if (track) {
        return LapDetector::from_track(file, track);
    }
    if (const auto finish = file->finish_point()) {
        return LapDetector::from_points(file, *finish, {*finish});
    }
    return std::nullopt;
}

std::vector<Lap> whole_file_laps(const FileHandle& file, const TrackHandle& track) {
    if (auto detector = file_lap_detector(file, track)) {
        return std::move(*detector).detect_all_laps();
    }
    Lap lap;
    lap.file = file;
    lap.start = 0.0;
    // The end is the position of the last sample, not the count: 100 samples span 0.0 to 99.0.
    lap.end = static_cast<double>(file->sample_count()) - 1.0;
    lap.attached_name_list = file->attached_names();
    std::vector<Lap> laps;
    laps.push_back(std::move(lap));
    return laps;
}

}  // namespace kelvanor::telemetry
