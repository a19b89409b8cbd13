#pragma once
// The menu of the title bar's "+", built each time it is shown: "Empty Page" and "Import Page",
// a separator, then the "Preconfigured pages" submenu of the built-in pages. Every entry acts on
// the root view through its own copy of the weak handle and does nothing once it has gone.

#include "orsolt-ui/menu/popup_menu.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

class Root;

orsolt::ui::PopupMenu build_add_page_menu(orsolt::ui::PopupMenu menu, kui::WeakEntity<Root> root);

}  // namespace kelvanor::desk::root
