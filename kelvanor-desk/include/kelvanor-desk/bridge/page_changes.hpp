#pragma once
// The UI side of the assistant's page commands: a created, duplicated or loaded page joins the
// page list at its place, a removed one leaves it, a replaced one takes its new configuration, a
// row or widget moved between pages leaves one and joins the other, and the active page follows the
// change, all while the pages are still the ones the change was prepared against.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the commits of the "pages", "layout_transfer", "widget_transfer", "widgets",
// "setting_overrides" and "page_events" features.
void add_page_change_adapter(kui::App& app);

}  // namespace kelvanor::desk
