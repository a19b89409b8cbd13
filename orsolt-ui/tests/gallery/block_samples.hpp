#pragma once
// Samples of the kit's building blocks (lists, scroll areas, resizable panels, tables and page
// tabs, the title bar, the hover, drop and section looks), each made like a gallery sample and
// drawn on a gallery panel by the tests of those blocks.

#include "orsolt-ui/gallery/gallery.hpp"

namespace orsolt::ui::testing {

// The searchable channel list beside its item rows in their four looks.
GallerySampleRenderer lists_sample(kui::Window& window, kui::App& app);
// A vertical scroll area of lap rows and a horizontal one of sector chips.
GallerySampleRenderer scrolling_sample(kui::Window& window, kui::App& app);
// Panels side by side and stacked, resized by dragging their dividers.
GallerySampleRenderer panels_sample(kui::Window& window, kui::App& app);
// A lap table with a tag, and three page tabs over the navigation line.
GallerySampleRenderer tables_sample(kui::Window& window, kui::App& app);
// A title bar whose close control only reports the press.
GallerySampleRenderer chrome_sample(kui::Window& window, kui::App& app);
// The hover looks, a dragged lap over a drop zone, and a section box.
GallerySampleRenderer styles_sample(kui::Window& window, kui::App& app);

}  // namespace orsolt::ui::testing
