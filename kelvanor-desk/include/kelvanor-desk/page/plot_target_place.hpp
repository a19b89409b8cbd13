#pragma once
// Where a plot axis or trace that a settings command names lies now, found through the settings
// targets its plot registered: an axis by its own view, a trace by the view of the axis drawing
// it. The views under the identity are tried in entity order; the first that lies on a page the
// root view lists wins, and when none does the first view's miss is told. UI thread.

#include <cstdint>
#include <expected>

#include "kelvanor-application/uuid.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

enum class PlotTargetKind : std::uint8_t { axis, trace };

// Why no view gives a place: none registered under the identity is alive (or a trace's axis no
// longer draws it); an axis's view holds another identity now (traces are not asked this); the
// view lies on no page any more: taken out of its plot, or its plot's page is gone, no longer
// holds the axis, or is no longer listed by the root view.
enum class PlotTargetMiss : std::uint8_t { gone, identity_changed, off_page };

struct PlotTargetPlace {
    kui::EntityId page = 0;
    // A person has the settings of the plot holding the target open on that page.
    bool settings_open = false;
};

std::expected<PlotTargetPlace, PlotTargetMiss> place_of_plot_target(
    PlotTargetKind kind, const application::Uuid& identity, const kui::App& app);

}  // namespace kelvanor::desk
