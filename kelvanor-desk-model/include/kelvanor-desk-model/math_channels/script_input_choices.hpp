#pragma once
// What the settings view and the math channel preview offer around the user's scripts: the first
// setting a script input asks for that no script setting defines, and the channels an aggregation
// script can take as input, as JSON choices ({"binding", "label"}).

#include <optional>
#include <span>
#include <string>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t max_aggregation_channel_choices = 256;

// Scripts in order (a script without a declaration is passed over), each number input's setting
// name in declaration order; the first that the settings lack.
std::optional<std::string> first_missing_script_setting(
    std::span<const telemetry::scripting::SharedScriptMeta> scripts,
    const telemetry::scripting::ScriptSettings& settings);

struct PredefinedPreviewChannel {
    std::string name;
    std::string unit_text;
};
struct RecordedPreviewChannel {
    std::string system;
    std::string name;
    std::string unit_text;
};

// The predefined channels ({"predefined": name}), then the recorded ones ({"channel": {"system",
// "name"}}), labelled with " ({unit})" where they have a unit; at most 256 in all.
application::Json aggregation_channel_choices(std::span<const PredefinedPreviewChannel> predefined,
                                              std::span<const RecordedPreviewChannel> recorded);

}  // namespace kelvanor::desk
