#pragma once
// The cloud sign-in, a dialog over the window's root: it starts the browser sign-in, shows the
// code to approve and the page to approve it at while the cloud waits, and says why a sign-in
// failed, with a Sign in to try again. It closes by itself once the account is signed in;
// closing it while a sign-in runs cancels that sign-in.

#include "ui-framework/window.hpp"

#include <string_view>

namespace kelvanor::desk {

inline constexpr std::string_view sign_in_dialog_title = "Sign in to Orsolt Cloud";

// Opens the sign-in over `window`'s root and starts a sign-in unless one runs or an account is
// signed in. Nothing happens where the program runs without the cloud.
void open_cloud_sign_in(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
