/*
 * Declares the arguments for waiting on a revision and for inspecting a snapshot, both of which
 * can carry a list of feature names.
 */
#pragma once

// Arguments of the metadata snapshot and change wait operations.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::state {

struct Wait {
    std::uint64_t after_revision = 0;
    std::uint64_t timeout_ms = 5000;
    // An absent list and an empty one are different values here, and readers must handle both.
    std::optional<std::vector<std::string>> features{};
    static const RecordSpec<Wait>& spec();
};

struct Inspect {
    std::optional<Uuid> snapshot_id{};
    bool allow_older = false;
    std::optional<std::vector<std::string>> features{};
    static const RecordSpec<Inspect>& spec();
};

}  // namespace kelvanor::application::records::state
