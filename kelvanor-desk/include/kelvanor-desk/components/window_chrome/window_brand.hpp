#pragma once
// The product mark at the left end of a window's title bar: the brand column on its own, the
// row that puts it before the main window's title bar content, and the complete title bar of the
// secondary windows (the brand over a divider, exactly the title bar token high).

#include "ui-framework/element.hpp"

#include <vector>

namespace kelvanor::desk {

// The room the row leaves after its content, in design pixels (14 to the rem).
inline constexpr float brand_row_padding_right_px = 16;

kui::AnyElement brand_column();
kui::AnyElement brand_row(std::vector<kui::AnyElement> content);
kui::AnyElement secondary_title_bar(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
