#pragma once
// The updater's notifications on the main window: "Kelvanor is up to date" and "Could not check
// for updates" (id "result") after checks the user started, and "Kelvanor {version} is ready"
// (id "ready") with its "Restart now" button once a release is downloaded. Each card's content is
// one row of the updater's own: the icon, the title over an optional second line, the button.

#include <optional>
#include <string>

#include "kelvanor-desk/updates/update_status.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view restart_to_update_button_id = "restart-to-update";

// The row: the kit icon drawn in `colour`; the title over the second line, in the smaller label
// type and the muted colour; the action last.
kui::AnyElement update_notification_body(kui::SharedString icon, kui::Hsla colour,
                                         kui::SharedString title,
                                         std::optional<kui::SharedString> second_line,
                                         std::optional<kui::AnyElement> action);

orsolt::ui::Notification up_to_date_notification();
orsolt::ui::Notification check_failed_notification(std::string text);
orsolt::ui::Notification ready_notification(std::string version);

// The notification an outcome asks for (none for most), pushed onto the window; a closed window
// takes none.
void show_update_outcome(kui::WindowHandle window, const UpdateStatus& outcome, bool released,
                         bool manual, kui::App& app);

}  // namespace kelvanor::desk
