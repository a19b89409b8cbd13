#pragma once
// The body of the dialog that adds a plot row: the channel the plot draws first, and the
// arguments of a script channel. Nothing chosen is allowed (the plot starts empty); a script
// channel whose required inputs are not all bound is not, and says so.

#include "kelvanor-desk/page/add_dialog_form.hpp"

namespace kelvanor::desk {

inline constexpr const char* add_plot_unbound_hint =
    "Choose a channel for every argument to add the plot";

class AddPlotDialogState {
  public:
    static kui::Entity<AddPlotDialogState> make(kui::App& app);

    ChannelChoice channel;

    // The channel again changes nothing.
    void choose_channel(ChannelChoice chosen, kui::Context<AddPlotDialogState>& cx);
    // Ready with no channel, or with one that passes the channel check.
    bool is_ready() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddPlotDialogState>& cx);
};

}  // namespace kelvanor::desk
