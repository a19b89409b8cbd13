#pragma once
// The body of the dialog that adds a scatter plot: its name ("Vertical vs Horizontal" when none
// is typed), the channels of its horizontal and vertical axes and its aspect ratio.

#include <string>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"

namespace kelvanor::desk {

class AddScatterDialogState {
  public:
    static kui::Entity<AddScatterDialogState> make(kui::Window& window, kui::App& app);

    ChannelChoice horizontal;
    ChannelChoice vertical;
    DialogNameField name;
    application::records::widgets::ScatterAspectRatio aspect_ratio =
        application::records::widgets::ScatterAspectRatio::fill;

    // Empty unless both channels are chosen.
    std::string default_name(const kui::App& app) const;
    // Both channels chosen, each passing the channel check.
    bool is_ready() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddScatterDialogState>& cx);
};

}  // namespace kelvanor::desk
