/*
 * Turns the result of a native import into an outing entry with its lap entities, a small piece
 * per call. begin refuses early or takes the import over, step is called until it returns true,
 * and take then hands the entry out. laps_ and entry_ hold what is built so far, which
 * release_step gives up piece by piece if the build is not wanted.
 */
#include "kelvanor-desk/files_panel/prepared_outing_build.hpp"

#include <utility>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"

namespace kelvanor::desk {

std::expected<PreparedOutingBuild, std::string> PreparedOutingBuild::begin(
    kui::App& app, PreparedNativeImport prepared, std::filesystem::path path,
    std::uint64_t track_generation) {
    auto panel = files_panel(app);
    if (!panel)
        return std::unexpected(std::string(files_panel_missing_message));
    // The optimal laps count towards the limit too: 10 recorded laps with both optimal laps add
    // 12. Only a sum above the limit is refused, and before any entity is made.
    const std::size_t added =
        prepared.laps.size() + (prepared.optimal ? 1 : 0) + (prepared.global_optimal ? 1 : 0);
    if (shown_lap_count(app, app.read(*panel)) + added > attached_visible_laps_limit)
        return std::unexpected(std::string(visible_laps_exceeded_message));
    PreparedOutingBuild build;
    // Read before the import is moved into prepared_ on the next line.
    build.brings_global_optimal_ = prepared.global_optimal.has_value();
    build.prepared_ = std::make_shared<PreparedNativeImport>(std::move(prepared));
    build.path_ = std::move(path);
    build.track_generation_ = track_generation;
    build.laps_.reserve(build.prepared_->laps.size());
    return build;
}

bool PreparedOutingBuild::step(kui::App& app) {
    if (made_)
        return true;
    PreparedNativeImport& prepared = *prepared_;
    // The size of laps_ is the index of the next lap. With three laps, the first three calls build
    // one each and return false, and the fourth makes the entry and returns true.
    if (laps_.size() < prepared.laps.size()) {
        // A recorded file's lap is finished: prepared from its source and complete from the
        // start, it is made before the entry that will hold it.
        laps_.push_back(create_prepared_lap(app, prepared.laps[laps_.size()], prepared.source));
        laps_made_ = laps_.size();
        return false;
    }
    entry_ = create_outing_entry(app, prepared.file, path_, prepared.source);
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal;
    if (prepared.optimal)
        optimal = std::make_shared<const telemetry::OptimalLap>(std::move(*prepared.optimal));
    // The exchange leaves laps_ empty, so from here on holds_entities depends on the entry alone.
    install_lap_entities(app, *entry_, std::exchange(laps_, {}), std::move(optimal),
                         track_generation_, false);
    made_ = true;
    return true;
}

BuiltOuting PreparedOutingBuild::take(const kui::App& app, bool totals_as_panel_counts) {
    // Needs a step that returned true, since entry_ is dereferenced unchecked. track_moved tells
    // the caller that the track changed after the generation given to begin.
    BuiltOuting built{.outing = std::move(*entry_),
                      .track_moved = current_track_generation(app) != track_generation_,
                      .totals = std::nullopt};
    // A moved-from optional still counts as filled, so without the reset holds_entities would keep
    // reporting an entry.
    entry_.reset();
    if (totals_as_panel_counts) {
        PreparedNativeImport& prepared = *prepared_;
        PreparedPanelTotals totals{.best_lap_time = prepared.best_lap_time,
                                   .best_sector_times = std::move(prepared.best_sector_times),
                                   .global_optimal = std::nullopt};
        if (prepared.global_optimal)
            totals.global_optimal =
                std::make_shared<const telemetry::OptimalLap>(std::move(*prepared.global_optimal));
        prepared.global_optimal.reset();
        built.totals = std::move(totals);
    }
    return built;
}

bool PreparedOutingBuild::holds_entities() const {
    return entry_ || !laps_.empty();
}

// Returns whether another call is needed: with two laps built and no entry yet, the first call
// returns true and the second false.
bool PreparedOutingBuild::release_step() {
    if (!laps_.empty())
        laps_.pop_back();
    else
        entry_.reset();  // the entry frees its data on the background executor
    return holds_entities();
}

}  // namespace kelvanor::desk
