#pragma once
// What follows the pointer while a plot row is dragged: a small card with the plot's name. A
// plot keeps a weak handle of the card its drag made, so that its controls stay shown while
// that card lives.

#include <string>

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

class TelemetryPlot;

struct RowDragPreview {
    std::string title;

    kui::AnyElement render(kui::Window& window, kui::Context<RowDragPreview>& cx);
};

// The card of a drag of `plot`'s row, recorded as the plot's drag view (the one before it is
// let go). A plot already released still gets a card, named "Plot".
kui::AnyView plot_row_drag_preview(const kui::WeakEntity<TelemetryPlot>& plot, kui::App& app);

}  // namespace kelvanor::desk
