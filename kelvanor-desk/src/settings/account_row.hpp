#pragma once
// The account row of the Settings window: signed out, the "Sign in" button, which opens the
// cloud sign-in over the window's root; signed in, "Sign out".

#include "settings/settings_row_controls.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view sign_in_button_id = "settings-sign-in";
inline constexpr std::string_view sign_out_button_id = "settings-sign-out";

// Shown only where the program runs the cloud.
bool account_row_shown(const kui::App& app);
RowControl account_control(const kui::App& app);

}  // namespace kelvanor::desk
