#pragma once
// The body of the dialogs that add a stint widget, as a trace over the stint or as one value
// per lap (the lap trend): its name (the channel's label when none is typed) and its channel.
// Both dialogs draw the same body under the same ids; what the new widget shows is the page's
// choice when the dialog is submitted.

#include <string>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"

namespace kelvanor::desk {

class AddStintDialogState {
  public:
    static kui::Entity<AddStintDialogState> make(application::records::widgets::StintShow show,
                                                 kui::Window& window, kui::App& app);

    ChannelChoice channel;
    DialogNameField name;
    // The dialog the state is for: a stint trace, or a lap trend with one value per lap.
    application::records::widgets::StintShow show = application::records::widgets::StintShow::trace;

    std::string default_name(const kui::App& app) const;
    bool is_ready() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddStintDialogState>& cx);
};

}  // namespace kelvanor::desk
