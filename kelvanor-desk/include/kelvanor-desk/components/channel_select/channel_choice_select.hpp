#pragma once
// A select of one channel out of the application's channel sections (the built-in channels at
// the head, the library's math channels, then every other built-in and recorded channel), with
// a search that narrows the list as the person types: it finds a row by its shown title, case
// blind, and a library math channel also by its description or its file name. The owning view
// builds it every frame with the current channel and a change handler; the select behind it is
// kept by the window under the field's id and reports to the handler of its first frame, so the
// handler should reach the owner's state when it is called (a weak handle, a key), never a copy
// of the frame's values.

#include <functional>
#include <optional>

#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "orsolt-ui/picker/picker_field.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk {

using ChannelChange =
    std::function<void(std::optional<telemetry::scripting::Channel> channel, kui::App& app)>;

// The item a channel is listed as; a smoothed channel is a math channel row under its display
// name ("Smoothed Speed").
std::optional<ChannelPickerItem> channel_picker_item(const telemetry::scripting::Channel& channel,
                                                     const kui::App& app);
// The channel an item stands for; none for a math channel the library no longer offers.
std::optional<telemetry::scripting::Channel> picker_item_channel(const ChannelPickerItem& item,
                                                                 const kui::App& app);
// The name an item is listed under.
std::string channel_picker_title(const ChannelPickerItem& item);
// The element id of an item's row in the picker of this id: the row's content keeps its own.
std::string channel_option_id(std::string_view picker_id, const ChannelPickerItem& item);

struct ChannelChoiceSelect {
    std::optional<telemetry::scripting::Channel> value = std::nullopt;
    kui::ElementId id = "channel-choice";
    std::optional<kui::SharedString> placeholder = std::nullopt;
    // The largest height of the popup list; the settings rows lower it to fit their forms.
    kui::Length popup_height = kui::Length(kui::rems(orsolt::ui::picker_menu_max_height_rems));
    // Told the chosen channel; choosing the listed current channel hands back `value` itself,
    // so what it carries (a math channel's bound arguments) is kept.
    ChannelChange on_change = nullptr;
    // The unit kind a script argument declares for its channel: only the recorded channels of
    // that kind are offered (restrict_recorded_channels); none offers them all.
    std::optional<telemetry::CanonicalUnit> unit_kind = std::nullopt;
    // Lists a script argument's choices (build_argument_channel_sections) in place of the
    // application's channel sections.
    bool argument_choices = false;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
