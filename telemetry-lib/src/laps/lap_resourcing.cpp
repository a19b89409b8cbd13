/*
 * Rebuilds a lap handle so that its laps read from other files, keeping the handle's shape.
 * resource_lap_handle walks the handle and applies a mapping to the laps in it; its callers supply
 * the mapping, either onto clips or onto captured copies of the source files. The copies must be
 * taken with capture_lap_sources before resource_onto_captured can use them.
 */
#include "telemetry-lib/laps/lap_resourcing.hpp"

#include <algorithm>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

LapHandle resource_lap_handle(const LapHandle& handle,
                              const std::function<LapPtr(const LapPtr&)>& map) {
    // The static casts below rely on kind naming the view's dynamic type.
    switch (handle.kind) {
        case LapHandleKind::Lap: {
            const auto lap = std::static_pointer_cast<const Lap>(handle.view);
            return LapHandle{LapHandleKind::Lap, map(lap)};
        }
        case LapHandleKind::OptimalLap: {
            // Works on a copy, so a view shared with other handles keeps its pieces.
            auto optimal =
                std::make_shared<OptimalLap>(static_cast<const OptimalLap&>(*handle.view));
            for (LapPtr& piece : optimal->pieces) {
                piece = map(piece);
            }
            return LapHandle{LapHandleKind::OptimalLap, std::move(optimal)};
        }
        case LapHandleKind::OffsetLap: {
            const auto& offset = static_cast<const OffsetLap&>(*handle.view);
            // Only the inner handle is mapped, to whatever depth offsets are nested; axis and
            // offset carry over.
            return offset_lap(resource_lap_handle(offset.inner, map), offset.axis, offset.offset);
        }
    }
    return handle;
}

LapHandle resource_onto_clips(const LapHandle& handle, const std::vector<OutingSegment>& clips) {
    // A lap that no clip holds in full stays on its own file.
    return resource_lap_handle(
        handle, [&](const LapPtr& lap) { return narrow_lap_onto_segment(clips, lap); });
}

std::vector<CapturedSource> capture_lap_sources(const LapHandle& handle) {
    std::vector<CapturedSource> captured;
    for (const LapPtr& lap : source_laps(handle)) {
        const bool known = std::any_of(captured.begin(), captured.end(),
                                       [&](const auto& c) { return *c.source == *lap->file; });
        // Laps sharing a file share one copy, so two laps of one outing give one entry.
        if (!known) {
            captured.push_back(
                CapturedSource{lap->file, std::make_shared<const TelemetryFile>(
                                              TelemetryFile::from_state(lap->file->state_copy()))});
        }
    }
    return captured;
}

LapHandle resource_onto_captured(const LapHandle& handle,
                                 const std::vector<CapturedSource>& captured) {
    return resource_lap_handle(handle, [&](const LapPtr& lap) -> LapPtr {
        // The same loaded file, not an equal one.
        const auto source = std::find_if(captured.begin(), captured.end(),
                                         [&](const auto& c) { return *c.source == *lap->file; });
        if (source == captured.end()) {
            fail_invariant("captured navigation source");
        }
        // The offset is 0 because the copy starts at the same sample as its source.
        return std::make_shared<const Lap>(rebase_lap(*lap, source->copy, 0));
    });
}

}  // namespace kelvanor::telemetry
