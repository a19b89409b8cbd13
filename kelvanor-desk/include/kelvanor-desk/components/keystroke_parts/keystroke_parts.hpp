#pragma once
// A key binding as the shortcuts overview shows it: one key name per modifier, in the order
// control, alt, shift, platform key, then the key itself.

#include <string>
#include <vector>

#include "ui-framework/keystroke.hpp"

namespace kelvanor::desk {

// Each name in the kit's keystroke format: words ("Ctrl", "Win") with `text_names`, else symbols.
std::vector<std::string> keystroke_parts(const kui::Keystroke& keystroke, bool text_names);

}  // namespace kelvanor::desk
