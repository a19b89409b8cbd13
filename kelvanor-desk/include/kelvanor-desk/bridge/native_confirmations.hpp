#pragma once
// Script deletions the assistant asked for, confirmed by the user in a dialog on the main window.
// One prompt is shown at a time, in the order they arrived; "Delete" answers yes, "Cancel" and
// closing the dialog answer no, and a window that cannot show it answers no at once.

#include "kelvanor-application/service/confirmations.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view script_deletion_question = "Assistant requests script deletion";

// UI thread: queues the prompt and shows it when no other prompt is open.
void receive_native_confirmation(application::NativeConfirmationPrompt prompt,
                                 kui::WindowHandle main_window, kui::App& app);

}  // namespace kelvanor::desk
