#pragma once
// The main window's view: its own title bar over a body that the root view fills; until then the
// body only says that no outing is loaded. The kit's Root wraps it for dialogs and notifications.

#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

kui::AnyView make_main_window_root(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
