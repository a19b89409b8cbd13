/*
 * Answers whether a context change can go ahead now and words the refusal when a channel stands in
 * the way. The lap check separates data that is gone, a conflict, from data still being written, a
 * busy error worth retrying. The other checks read global state on each call and keep nothing
 * between calls.
 */
#include "kelvanor-desk-model/state/context_change.hpp"

#include <set>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t retry_after_ms = 250;

ApplicationError lap_gone() {
    return ApplicationError::make(ErrorCode::conflict, lap_no_longer_available_message);
}

ApplicationError lap_still_growing() {
    return ApplicationError::retry_later(
        ErrorCode::busy, "Context preparation requires immutable completed lap/reference data.",
        retry_after_ms);
}

}  // namespace

// Success means the lap's data could be reached and was finished at this moment; the handle is
// upgraded anew on each call.
std::expected<void, ApplicationError> prepare_context_lap(const LapHandle& lap,
                                                          const kui::App& app) {
    if (lap.kind == SelectedLapKind::recorded_or_live_lap) {
        const auto recorded = lap.recorded.upgrade();
        if (!recorded || !recorded->read(app).lap)
            return std::unexpected(lap_gone());
        if (!recorded->read(app).complete)
            return std::unexpected(lap_still_growing());
        return {};
    }
    const auto optimal = lap.optimal.upgrade();
    // Both the lap value and what it holds must be set, because the loop below dereferences
    // through both.
    if (!optimal || !optimal->read(app).lap || !*optimal->read(app).lap)
        return std::unexpected(lap_gone());
    // Keyed by pointer, so a lap that supplies several pieces counts once: 20 pieces cut from 3
    // laps are 3 sources.
    std::set<const telemetry::LapView*> sources;
    for (const auto& piece : (*optimal->read(app).lap)->pieces)
        sources.insert(piece.get());
    if (sources.size() > context_lap_source_limit)
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "This context change supports optimal laps with at most 16 sector sources. Choose a "
            "regular lap or a smaller optimal context."));
    // Tested after the source limit, so an optimal lap over that limit gets the lasting refusal
    // and not a retry.
    if (!is_usable(app, lap))
        return std::unexpected(lap_still_growing());
    return {};
}

// Having no window blocks as well as having several; absent live roles count as nothing live.
bool assistant_context_blocked(const kui::App& app) {
    const auto* roles = app.try_global<LiveLapRoles>();
    const bool live = roles != nullptr && !roles->live_outings.empty();
    return app.windows().size() != 1 || live;
}

bool playback_running(const kui::App& app) {
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    return controls != nullptr && controls->entity.read(app).playing;
}

std::string_view channel_changed_message(PreparationKind kind) {
    switch (kind) {
        case PreparationKind::selection:
            return "A channel changed during selection preparation.";
        case PreparationKind::reference:
            return "A channel changed during reference preparation.";
        case PreparationKind::unit:
            return "A channel changed during unit preparation.";
        case PreparationKind::axis:
            // Leaves the switch for the axis wording, which is also the fallback after it.
            break;
    }
    return "A channel changed during axis preparation.";
}

std::string_view channel_not_ready_message(PreparationKind kind) {
    if (kind == PreparationKind::selection)
        return "A channel is not ready for selection preparation.";
    return "A channel is not ready for a context change.";
}

}  // namespace kelvanor::desk
