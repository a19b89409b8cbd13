#pragma once
// The list's keys, in key context "List": escape cancels, enter and secondary-enter confirm, up
// and down move the selection. Registered once by the kit's start.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

void list_init_key_bindings(kui::App& app);

}  // namespace orsolt::ui
