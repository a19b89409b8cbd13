#pragma once
// The kit's start, once per app on the UI thread before the first window opens: the theme made
// from the design tokens, the two embedded fonts, the kit's app-wide state and the default key
// bindings of its components. Nothing of the kit works before it has run.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

// Stops the program with "bundled Orsolt fonts must register" when the text system refuses the
// embedded fonts.
void init_widget_kit(kui::App& app);

inline void init(kui::App& app) {
    init_widget_kit(app);
}

}  // namespace orsolt::ui
