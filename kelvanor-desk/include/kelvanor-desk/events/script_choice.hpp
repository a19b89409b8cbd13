#pragma once

// One entry of the event detector settings' script combobox: the library
// script's name (the choice's value, the text a detector records) and its
// declared name (the entry's title). The kit copies whole entries while it
// filters, so the entry owns both texts.

#include <string>
#include <string_view>

#include "ui-framework/element.hpp"

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

struct ScriptChoice {
    std::string script_name;
    std::string label;

    // The row's content: the label (type role T1, inherited colour) above the
    // script name (T2, the theme's "support" colour), 2 px apart at a 14 px
    // root size, each on one line cut with "…".
    kui::AnyElement render(kui::Window& window, kui::App& app) const;
};

}  // namespace kelvanor::desk
