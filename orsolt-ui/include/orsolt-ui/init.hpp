#pragma once
// The kit's start: its theme made from the design tokens and installed as the app's global. Runs
// once, on the UI thread, before the first window opens.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

void init(kui::App& app);

}  // namespace orsolt::ui
