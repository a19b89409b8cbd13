#pragma once
// Notices the start-up leaves in the main window for problems the user should know of.

#include <string_view>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view downloads_disabled_title = "Device downloads are disabled";

// A lasting notification: the staging folder for device downloads could not be made safe.
void show_device_downloads_disabled(kui::App& app, kui::WindowHandle main_window,
                                    std::string_view reason);

}  // namespace kelvanor::desk
