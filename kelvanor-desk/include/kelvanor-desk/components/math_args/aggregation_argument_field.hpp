#pragma once
// The field of one channel argument of a user script: its label beside a select of the ten
// predefined channels and the recorded channels of the unit kind the argument declares, and under
// the select what the argument takes.
// An automatic argument shows the channel it takes on the first selected source and says what it
// falls back to (its default, nothing when it may stay empty, else the owner's request for a
// channel); a chosen one says so and offers the way back to automatic. A last line says for how
// many selected sources the argument takes no channel. Every script argument editor draws its
// channel arguments with it.

#include <optional>
#include <string>

#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// What an aggregation script's required channel argument asks for while it takes none.
inline constexpr const char* aggregation_channel_hint = "Required: bind a channel";

struct AggregationArgumentField {
    std::string id;     // the select's; its states and parts are keyed under it
    std::string label;  // beside the select; the input's description stays behind its help icon
    telemetry::scripting::ScriptInputDecl input;         // a channel input
    std::optional<telemetry::scripting::Channel> value;  // none while automatic
    std::string empty_text;                    // the select's text while it shows no channel
    std::optional<std::string> required_text;  // for a required input without a default
    ChannelChange on_change;  // with the chosen channel, or none for automatic again
};

kui::AnyElement render_aggregation_argument_fields(const AggregationArgumentField& field,
                                                   kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
