#pragma once
// The body of the dialog that adds a track map: how its lines are coloured and, when a channel
// colours them, the channel, how the laps are laid out and the palette with its direction. It
// has no name row.

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"

namespace kelvanor::desk {

class AddTrackMapDialogState {
  public:
    static kui::Entity<AddTrackMapDialogState> make(kui::App& app);

    ChannelChoice channel;
    application::records::widgets::TrackMapPalette palette =
        application::records::widgets::TrackMapPalette::sequential;
    application::records::widgets::TrackMapChannelLayout layout =
        application::records::widgets::TrackMapChannelLayout::multiple;
    application::records::widgets::TrackMapColorMode color_mode =
        application::records::widgets::TrackMapColorMode::lap_colors;
    bool palette_inverted = false;

    // Flips the palette's direction; its index stays.
    void invert_palette(kui::Context<AddTrackMapDialogState>& cx);
    // Outside the channel mode no channel is needed.
    bool is_ready() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddTrackMapDialogState>& cx);
};

}  // namespace kelvanor::desk
