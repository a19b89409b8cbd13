/*
 * Turns an admitted source into what queries and lap detection read. Samples and laps come from
 * the source's math overlay if it has one, else from its live outing or its completed recording;
 * both functions choose in that order, so the telemetry and laps of a view belong together. Lap
 * detection walks a storage in small steps and gives up once its deadline has passed.
 */
#include <cmath>

#include "query_support.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::worker {
namespace {

constexpr std::uint64_t detection_step_samples = 256;

bool deadline_passed(ExecutionTime deadline) {
    return execution_now() >= deadline;
}

std::vector<telemetry::LapPtr> shared_laps(std::vector<telemetry::Lap> laps) {
    std::vector<telemetry::LapPtr> shared;
    shared.reserve(laps.size());
    for (auto& lap : laps) {
        shared.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    }
    return shared;
}

}  // namespace

telemetry::StorageHandle source_telemetry(const AdmittedSource& source) {
    if (source.math_overlay) {
        return source.math_overlay->telemetry;
    }
    if (!source.is_recorded()) {
        return source.live_outing.storage();
    }
    // Precondition: a recorded source without an overlay already holds its completed storage.
    return *source.completed_storage;
}

analysis::SourceView source_view(const AdmittedSource& source, const Uuid& id) {
    analysis::SourceView view{.native_revision = source.native_revision,
                              .context_revision = source.context_revision,
                              .telemetry = source_telemetry(source),
                              .source = id,
                              .track = source.track,
                              .disconnected = source.disconnected};
    if (source.math_overlay) {
        // The view points at the source's own lap list, so it must not outlive the source or a
        // change to its overlay or laps.
        view.laps = &source.math_overlay->laps;
        view.current_lap = source.math_overlay->current_lap;
        view.mutable_boundary = source.math_overlay->mutable_boundary;
    } else if (!source.is_recorded()) {
        view.laps = &source.live_outing.laps();
        view.current_lap = source.live_outing.current_lap();
        view.mutable_boundary = source.live_outing.sealed_count();
    } else {
        view.laps = &source.recorded_laps;
    }
    // The form depends on the source alone: a live source with an overlay is still live. A full
    // recording keeps the default form.
    if (!source.is_recorded()) {
        view.form = analysis::SourceForm::live;
    } else if (source.is_reduced()) {
        view.form = analysis::SourceForm::reduced;
        view.reduced_channels = source.stream_header.channels;
        view.projection_catalog = source.recorded->projection_catalog;
    }
    return view;
}

std::optional<std::vector<telemetry::LapPtr>> detect_laps_within_slice(
    const telemetry::StorageHandle& storage, const telemetry::TrackHandle& track,
    ExecutionTime deadline) {
    const auto file = std::make_shared<const telemetry::TelemetryFile>(
        telemetry::TelemetryFile::from_storage(storage));
    auto detector = telemetry::file_lap_detector(file, track);
    if (!detector) {
        return shared_laps(telemetry::whole_file_laps(file, track));
    }
    std::vector<telemetry::Lap> laps;
    while (true) {
        const std::uint64_t count = file->sample_count();
        // The clock is read once per step of up to 256 samples. It is read before the end test, so
        // a deadline that passes during the last step still discards the laps found. With 600
        // samples and a start at 0, the steps end at 256, 512 and 600.
        if (deadline_passed(deadline)) {
            return std::nullopt;
        }
        if (detector->next_index() >= count) {
            break;
        }
        const std::uint64_t until =
            std::min(count, detector->next_index() + detection_step_samples);
        while (detector->next_index() < until) {
            if (auto lap = detector->step()) {
                laps.push_back(std::move(*lap));
            }
        }
    }
    for (auto& lap : std::move(*detector).finish()) {
        laps.push_back(std::move(lap));
    }
    return shared_laps(std::move(laps));
}

}  // namespace kelvanor::worker
