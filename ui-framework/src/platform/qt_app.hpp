#pragma once
// Qt needs one application object before fonts, windows or painting can be used.

namespace kui::detail {

// Creates the Qt application object if none exists yet. Headless apps pick Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
void ensure_qt_application(bool headless);

}  // namespace kui::detail
