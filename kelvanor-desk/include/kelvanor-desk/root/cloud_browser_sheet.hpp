#pragma once
// The cloud browser belongs to no page: the root view keeps whether it is open and shows it on
// demand in the window's sheet, laid over the window, sized to the window with a margin.

#include "orsolt-ui/sheet/sheet.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view cloud_browser_element_id = "cloud-browser";

// The sheet's size and its offset from the top of the window content, in pixels.
struct CloudSheetGeometry {
    float width = 0;
    float height = 0;
    float top = 0;
};

// At most 1180 x 800 px at the default rem, 64 px narrower and 96 px lower than the window,
// centred vertically, and never smaller than one pixel (at the default rem) in any direction.
CloudSheetGeometry cloud_sheet_geometry(float content_width, float content_height, float rem);

// The sheet holding the cloud browser, laid out for the window as it is now. Closing it clears
// the root view's open flag.
orsolt::ui::Sheet cloud_browser_sheet(orsolt::ui::Sheet sheet, kui::Window& window, kui::App& app);

// Opens the cloud browser's sheet, or closes it when the browser is open.
void toggle_cloud_browser(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::root
