#pragma once
// The Configure Channels dialog's frame: a header bar with the title, the file's name and the
// close tile above the channel rows, a footer bar with Save below them, and a height made for
// the rows it shows (one row per standard channel, and the time unit's row when the source asks
// for units), kept inside the window.

#include <optional>
#include <string>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "orsolt-ui/dialog/dialog.hpp"
#include "ui-framework/interactivity.hpp"

namespace kelvanor::desk {

struct ConfigureChannelsSize {
    float body_px = 0;
    float dialog_px = 0;
};

// At a rem of `rem_px` pixels; every step is in 32-bit floats.
ConfigureChannelsSize configure_channels_size(float rem_px, bool time_unit_row);

struct ConfigureChannelsFrame {
    std::optional<std::string> file_name;  // the header's detail
    bool time_unit_row = false;
    float width_px = 0;  // the measured columns
    DialogButton save;
    kui::ClickHandler on_close;
};

// `kit_dialog` with the frame's header and footer bars, sized to its rows within the window.
orsolt::ui::Dialog frame_configure_channels(orsolt::ui::Dialog kit_dialog,
                                            ConfigureChannelsFrame frame, kui::Window& window,
                                            kui::App& app);

}  // namespace kelvanor::desk
