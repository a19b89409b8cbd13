#pragma once
// Click handlers of the gallery's sample controls: a root size to apply to the whole kit, the
// example dialog and a sample notification.

#include "ui-framework/interactivity.hpp"

namespace orsolt::ui {

// The root sizes the gallery offers, in pixels.
inline constexpr float gallery_root_sizes_px[] = {10, 12, 14, 16, 18};

// Sets the theme's root size, re-derives fonts, sizes, radii and colours from the tokens and
// redraws every window (even when the size is already in effect).
kui::ClickHandler gallery_scale_handler(float root_size_px);
// Opens the example dialog on the clicked window.
kui::ClickHandler gallery_dialog_sample_handler();
// Pushes a new "Operation completed" notification, each with its own identity.
kui::ClickHandler gallery_notification_sample_handler();

}  // namespace orsolt::ui
