/*
 * Makes a callback that shows error text as a notification in one given window.
 */
#include "kelvanor-desk/root/workspace_report.hpp"

#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/root/error_notification.hpp"

namespace kelvanor::desk::root {

WorkspaceReport workspace_report_in(kui::WindowHandle window) {
    // Holds the handle, not the window, so a failed lookup is logged at call time.
    return [window](kui::App& app, const std::string& text) {
        const auto shown = app.update_window(
            window, [&](kui::Window& w, kui::App& a) { show_error_notification(w, a, text); });
        if (!shown)
            log_error_text("window not found");
    };
}

}  // namespace kelvanor::desk::root
