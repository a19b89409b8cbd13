#pragma once

// A workspace page's event detector as the desktop program selected it: where
// it came from, the script to replay and the page of its events to return.
// The detector query kind and the detector operation read the same record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::worker {

// Closed; the array form takes all thirteen values. Only `reference` may be
// absent (or null).
struct DetectorSelection {
    Uuid page{};
    Uuid detector{};
    std::uint64_t configuration_revision = 0;
    Uuid workspace_snapshot{};
    bool enabled = false;
    ::kelvanor::telemetry::scripting::ScriptedMathChannel script{};
    std::string script_revision{};
    std::optional<Uuid> reference{};
    double start = 0.0;
    double end = 0.0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<telemetry::EventFilter> filters{};
    static const RecordSpec<DetectorSelection>& spec();
};

}  // namespace kelvanor::application::records::worker
