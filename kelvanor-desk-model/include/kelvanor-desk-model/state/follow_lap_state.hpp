#pragma once
// A view that draws lap data follows the lap state: it is drawn again whenever the lap data,
// the lap selection or the cursor changes. The observations end with the view: once it is
// released they ask for nothing.

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"

namespace kelvanor::desk {

template <class T>
kui::Entity<T> follow_lap_state(const kui::Entity<T>& view, kui::App& app) {
    const auto redraw = [weak = view.downgrade()](const auto&, kui::App& a) {
        if (!weak.is_released())
            a.notify(weak.id());
    };
    if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
        app.observe(updates->entity, redraw).detach();
    if (const auto* selection = app.try_global<SelectedLapsEntity>())
        app.observe(selection->entity, redraw).detach();
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.observe(cursor->entity, redraw).detach();
    return view;
}

}  // namespace kelvanor::desk
