// The sheet's record: its defaults and builder operations, and the slide's arithmetic.

#include "orsolt-ui/sheet/sheet.hpp"

namespace orsolt::ui {

// Starts with a callback that does nothing, so a sheet made here has one to call even if on_close
// is not used.
Sheet Sheet::make() {
    Sheet sheet;
    sheet.close_callback = std::make_shared<const SheetCloseCallback>(
        [](const kui::ClickEvent&, kui::Window&, kui::App&) {});
    return sheet;
}

Sheet&& Sheet::size(kui::DefiniteLength size) && {
    size_value = size;
    return std::move(*this);
}
Sheet&& Sheet::overlay(bool on) && {
    overlay_value = on;
    return std::move(*this);
}
Sheet&& Sheet::overlay_closable(bool on) && {
    overlay_closable_value = on;
    return std::move(*this);
}
Sheet&& Sheet::placement(SheetPlacement placement) && {
    placement_value = placement;
    return std::move(*this);
}
Sheet&& Sheet::on_close(SheetCloseCallback callback) && {
    close_callback = std::make_shared<const SheetCloseCallback>(std::move(callback));
    return std::move(*this);
}

// Moves from hidden at p 0 to resting at p 1. With distance 100 and a title bar of 30, a top sheet
// goes from -70 through -20 at p 0.5 to 30; the other placements go from -100 to 0.
float sheet_slide_inset(SheetPlacement placement, float p, float distance, float title_bar) {
    float offset = (p - 1) * distance;
    return placement == SheetPlacement::Top ? title_bar + offset : offset;
}

}  // namespace orsolt::ui
