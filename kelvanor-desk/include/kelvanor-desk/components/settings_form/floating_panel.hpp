#pragma once
// The translucent look of controls drawn over a plot or a widget's content: the `floating`
// colour at the opacity of the `satellite_header` token, with the kit's panel corners. A missing
// token stops the program ("no entry found for key").

#include "ui-framework/div.hpp"

namespace kelvanor::desk::settings_form {

kui::Div floating_panel_background(kui::Div element);

}  // namespace kelvanor::desk::settings_form
