#pragma once
// The UI side of the assistant's page commands: a created empty page joins the page list at its
// place, a removed one leaves it, and the active page follows the change, all while the page list
// is still the one the change was prepared against.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the "pages" feature's commit.
void add_page_change_adapter(kui::App& app);

}  // namespace kelvanor::desk
