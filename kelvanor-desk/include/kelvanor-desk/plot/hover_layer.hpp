#pragma once
// One view over the window's body that draws the overlays of row controls of the page it serves:
// those of the main rows, then those of the side column, each at the bounds its plot box was
// last laid out with. While a drag is in progress the layer is empty and every plot draws its own
// overlay; while an item of the page is expanded (shown alone) it is empty too.

#include <memory>
#include <optional>

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct TelemetryPage;

struct HoverLayer {
    // The page it serves; the root view hands it the active page at every draw.
    std::optional<kui::WeakEntity<TelemetryPage>> page;
    // Where the layer itself was last laid out: plot bounds are window coordinates.
    std::shared_ptr<std::optional<kui::Bounds>> own_bounds =
        std::make_shared<std::optional<kui::Bounds>>();

    kui::AnyElement render(kui::Window& window, kui::Context<HoverLayer>& cx);
};

}  // namespace kelvanor::desk
