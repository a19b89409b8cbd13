#pragma once
// The width a text takes set on one line in one of the kit's type roles at the window's text
// size: the one measure with which views size titles, columns and fields to their texts.

#include <string_view>

#include "orsolt-ui/design/token_lookups.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// In window pixels: the role's font and weight at its size / 14 x the window's rem size. The
// empty text measures 0 and is not shaped.
float measure_text_width(std::string_view text, orsolt::ui::design::TypeRole role,
                         const kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
