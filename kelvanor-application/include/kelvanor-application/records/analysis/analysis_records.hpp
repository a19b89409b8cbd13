/*
 * Plain value structs that cross the JSON boundary, each with a static spec() giving the record
 * layer its fields, so a member added to a struct must also be declared in its spec to be read or
 * written.
 */
#pragma once

// Arguments of the analysis job operations and the worker's input acknowledgement.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::analysis {

struct JobArguments {
    Uuid id{};
    static const RecordSpec<JobArguments>& spec();
};

struct InspectJobArguments {
    Uuid id{};
    bool include_result = true;
    static const RecordSpec<InspectJobArguments>& spec();
};

struct WaitJobArguments {
    Uuid id{};
    std::uint64_t timeout_ms = 0;
    bool include_result = true;
    static const RecordSpec<WaitJobArguments>& spec();
};

struct EvaluateArguments {
    std::string source{};
    // Optional, so leaving the revision out stays distinct from asking for revision 0.
    std::optional<std::uint64_t> snapshot_revision{};
    static const RecordSpec<EvaluateArguments>& spec();
};

// Built by check_input_ack from the worker's reply, which fails unless `source` and `through`
// match the page that was sent.
struct InputAck {
    Uuid source{};
    std::uint64_t through = 0;
    std::optional<std::uint64_t> native_revision{};
    static const RecordSpec<InputAck>& spec();
};

}  // namespace kelvanor::application::records::analysis
