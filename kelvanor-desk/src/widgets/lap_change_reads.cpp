/*
 * Checks a lap change against the selected laps and against the laps grouped in the files panel.
 * Both checks only read app state, and both answer false when that state is absent.
 */
#include "kelvanor-desk/widgets/lap_change_reads.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"

namespace kelvanor::desk::widgets {

bool selection_holds_lap(const kui::App& app, const traces::LapChange& change) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    return selection && selection->entity.read(app).contains(change.lap_id);
}

bool panel_lists_lap(const kui::App& app, const traces::LapChange& change) {
    const auto panel = files_panel(app);
    if (!panel)
        return false;
    // Either id is enough, so a listed lap from the same outing counts even when the changed lap
    // itself is not listed.
    const auto of_change = [&](const LapHandle& lap) {
        return lap.id() == change.lap_id || lap.outing_id() == change.outing_id;
    };
    for (const LapSourceGroup& group : lap_source_groups(panel->read(app), app))
        if (std::any_of(group.laps.begin(), group.laps.end(), of_change))
            return true;
    return false;
}

}  // namespace kelvanor::desk::widgets
