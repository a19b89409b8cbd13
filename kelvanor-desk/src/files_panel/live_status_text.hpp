#pragma once
// What a live outing's row says about its connection: a short label for the state and a
// tooltip. A failed connection reads as disconnected, its reason left to the tooltip so the
// row stays one line.

#include <string>

#include "kelvanor-desk/live_telemetry/controller.hpp"

namespace kelvanor::desk {

struct LiveStatusText {
    std::string label;
    std::string tooltip;
    friend bool operator==(const LiveStatusText&, const LiveStatusText&) = default;
};

LiveStatusText live_status_text(const live_telemetry::LiveConnectionState& state);

}  // namespace kelvanor::desk
