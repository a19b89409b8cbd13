/*
 * Puts the header, the footer with its save button and a computed height around the dialog it is
 * handed. The height comes from fixed row counts and the window's rem size, not from measuring the
 * drawn rows, so a change to the page's layout needs the same change in the constants.
 */
#include "kelvanor-desk/files_panel/configure_channels_frame.hpp"

#include <utility>

#include "kelvanor-desk/components/settings_form/settings_headers.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

// Fifteen standard channels, each on a row 48/14 rem high; the remaining terms are the groups'
// titles and gaps and the page's borders.
constexpr float row_rems = 3.4285715F;
constexpr float group_title_rems = 1.7142857F;
constexpr float border_rems = 0.071428575F;
constexpr float border_count = 13.0F;
constexpr float standard_rows = 15.0F;
constexpr float footer_rems = 4.0F;
constexpr float frame_border_rems = 0.14285715F;

}  // namespace

// At a rem of 14 without the time unit row, the body is 13 + 15 * 48 + 2 * 28 + 24 + 48 = 861 px
// and the dialog 48 + 861 + 56 + 2 = 967 px. The time unit row adds 48 + 28 + 24 = 100 px to both.
ConfigureChannelsSize configure_channels_size(float rem_px, bool time_unit_row) {
    const float r = rem_px;
    const float k = time_unit_row ? 1.0F : 0.0F;
    const float row = row_rems * r;
    const float body = border_count * (border_rems * r) +
                       ((k + standard_rows) * row +
                        ((k + 2.0F) * (r + r) + ((k + 1.0F) * (group_title_rems * r) + row)));
    return {.body_px = body, .dialog_px = ((row + body) + footer_rems * r) + frame_border_rems * r};
}

orsolt::ui::Dialog frame_configure_channels(orsolt::ui::Dialog kit_dialog,
                                            ConfigureChannelsFrame frame, kui::Window& window,
                                            kui::App& app) {
    // Stays empty without a file name, so the header gets the title alone.
    std::optional<kui::SharedString> detail;
    if (frame.file_name)
        detail = kui::SharedString(std::move(*frame.file_name));
    kit_dialog.header_value = kui::into_any(
        settings_form::dialog_header(kui::SharedString(configure_channels_title), std::move(detail),
                                     std::move(frame.on_close), window, app));
    kit_dialog.footer_value =
        kui::into_any(settings_form::dialog_footer_bar().child(render_dialog_button(frame.save)));
    const ConfigureChannelsSize size =
        configure_channels_size(window.rem_size(), frame.time_unit_row);
    return settings_form::fit_dialog(std::move(kit_dialog), window, frame.width_px, size.dialog_px);
}

}  // namespace kelvanor::desk
