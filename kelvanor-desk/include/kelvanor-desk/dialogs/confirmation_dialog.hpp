#pragma once
// The program's confirmations: a question with Cancel and one deciding button. A confirmation
// has no close button and stays open on a click beside it, so it ends only by an answer.

#include <functional>
#include <optional>
#include <string>

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

struct Confirmation {
    std::string title;
    std::string question;
    std::optional<std::string> confirm_label{};  // absent: the kit's own "OK"
    // Runs when the person confirms; the confirmation closes after it.
    std::function<void(kui::Window&, kui::App&)> on_confirm;
};

void open_confirmation(Confirmation confirmation, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
