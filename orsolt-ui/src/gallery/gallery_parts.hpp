#pragma once
// A small piece the gallery's sample renderers share: a text in a type role.

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

kui::Div gallery_role_text(kui::SharedString text, design::TypeRole role);

}  // namespace orsolt::ui
