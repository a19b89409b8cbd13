#pragma once
// The actions the root view answers, under their plain names. Their keys are the program's
// shortcuts ("general.load_data", "pages.add", "pages.remove"); Load Track has no key.

#include <string_view>

#include "ui-framework/action.hpp"

namespace kelvanor::desk::root {

struct LoadTelemetry : kui::ActionOf<LoadTelemetry> {
    static constexpr std::string_view action_name = "LoadTelemetry";
};
struct LoadTrack : kui::ActionOf<LoadTrack> {
    static constexpr std::string_view action_name = "LoadTrack";
};

struct AddTelemetryPage : kui::ActionOf<AddTelemetryPage> {
    static constexpr std::string_view action_name = "AddTelemetryPage";
};
struct RemoveTelemetryPage : kui::ActionOf<RemoveTelemetryPage> {
    static constexpr std::string_view action_name = "RemoveTelemetryPage";
};

inline constexpr std::string_view root_key_context = "kelvanor-root";

// Registers the actions and the shortcuts' key bindings, once per app.
void register_root_actions(kui::App& app);

}  // namespace kelvanor::desk::root
