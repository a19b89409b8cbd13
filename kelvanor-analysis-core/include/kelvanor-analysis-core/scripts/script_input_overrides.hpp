#pragma once

#include <expected>

#include "kelvanor-analysis-core/scripts/callback_channels.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::analysis {

// The script arguments that a caller's overrides make, in name order: a
// number for a number input within its declared bounds, a recorded channel
// as given, a predefined channel as the outing maps it. The first bad
// override in name order is refused: "Unknown input '{}'.", "Input '{}' has
// an incompatible or out-of-range override." or "Unknown predefined channel
// '{}'.".
std::expected<telemetry::scripting::ScriptArgs, application::ApplicationError>
apply_input_overrides(const telemetry::scripting::ScriptMeta& declaration,
                      const InputOverrides& overrides,
                      const telemetry::scripting::OutingView& outing);

}  // namespace kelvanor::analysis
