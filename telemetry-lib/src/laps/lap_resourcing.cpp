#include "telemetry-lib/laps/lap_resourcing.hpp"

#include <cmath>
#include <limits>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr double past_last_index = 18446744073709551616.0;  // 2^64

// A negative or undefined position is sample 0; one past the index range saturates.
std::uint64_t whole_index(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= past_last_index)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Whether the clip holds samples first .. last; counted from the clip's first sample, so that
// neither a clip at the end of the index range nor a saturated last sample wraps around.
bool clip_holds(const LapClip& clip, std::uint64_t first, std::uint64_t last) {
    return clip.first_sample <= first &&
           (last < clip.first_sample || last - clip.first_sample < clip.clip->sample_count());
}

}  // namespace

Lap rebase_lap(const Lap& lap, FileHandle file, std::uint64_t offset) {
    Lap moved = lap;
    const auto shift = static_cast<double>(offset);
    moved.file = std::move(file);
    moved.start -= shift;
    moved.end -= shift;
    // A confirmation before the trimmed outing's first sample has no place on
    // it; subtracting would wrap to a huge index.
    if (moved.confirmation && *moved.confirmation >= offset) {
        *moved.confirmation -= offset;
    } else {
        moved.confirmation.reset();
    }
    for (auto& sector : moved.sector_slots) {
        if (sector) {
            sector->start -= shift;
            sector->end -= shift;
        }
    }
    if (moved.projection) {
        moved.projection->first_index -= offset;
        moved.projection->next_index -= offset;
    }
    return moved;
}

LapHandle resource_lap_handle(const LapHandle& handle,
                              const std::function<LapPtr(const LapPtr&)>& map) {
    switch (handle.kind) {
        case LapHandleKind::Lap: {
            const auto lap = std::static_pointer_cast<const Lap>(handle.view);
            return LapHandle{LapHandleKind::Lap, map(lap)};
        }
        case LapHandleKind::OptimalLap: {
            auto optimal =
                std::make_shared<OptimalLap>(static_cast<const OptimalLap&>(*handle.view));
            for (LapPtr& piece : optimal->pieces) {
                piece = map(piece);
            }
            return LapHandle{LapHandleKind::OptimalLap, std::move(optimal)};
        }
        case LapHandleKind::OffsetLap: {
            const auto& offset = static_cast<const OffsetLap&>(*handle.view);
            return offset_lap(resource_lap_handle(offset.inner, map), offset.axis, offset.offset);
        }
    }
    return handle;
}

LapHandle resource_onto_clips(const LapHandle& handle, const std::vector<LapClip>& clips) {
    return resource_lap_handle(handle, [&](const LapPtr& lap) -> LapPtr {
        const std::uint64_t first = whole_index(std::floor(lap->start));
        const std::uint64_t last = whole_index(std::ceil(lap->end));
        for (const LapClip& clip : clips) {
            // The same loaded file, not an equal one; the clip must hold every
            // sample the lap touches.
            if (*clip.source == *lap->file && clip_holds(clip, first, last)) {
                return std::make_shared<const Lap>(rebase_lap(*lap, clip.clip, clip.first_sample));
            }
        }
        return lap;
    });
}

LapHandle resource_onto_captured(const LapHandle& handle,
                                 const std::vector<CapturedSource>& captured) {
    return resource_lap_handle(handle, [&](const LapPtr& lap) -> LapPtr {
        for (const CapturedSource& source : captured) {
            if (*source.source == *lap->file) {
                return std::make_shared<const Lap>(rebase_lap(*lap, source.copy, 0));
            }
        }
        return lap;
    });
}

}  // namespace kelvanor::telemetry
