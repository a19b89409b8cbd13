#pragma once
// The text form of a cloud resource's kind, as element ids and load keys carry it.

#include "telemetry-lib/cloud/managed_download.hpp"

namespace kelvanor::desk {

// "TrackDefinition", "Lap" or "Outing".
inline const char* managed_kind_text(telemetry::ManagedResourceKind kind) {
    switch (kind) {
        case telemetry::ManagedResourceKind::TrackDefinition:
            return "TrackDefinition";
        case telemetry::ManagedResourceKind::Lap:
            return "Lap";
        case telemetry::ManagedResourceKind::Outing:
            break;
    }
    return "Outing";
}

}  // namespace kelvanor::desk
