/*
 * Both records pick their subject by Uuid and are read through their spec(); Wait adds a timeout.
 */
#pragma once

// Arguments of the command job operations.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::command_jobs {

struct Target {
    Uuid id{};
    static const RecordSpec<Target>& spec();
};

struct Wait {
    Uuid id{};
    // Unsigned, so a negative timeout cannot be held; starts at 0.
    std::uint64_t timeout_ms = 0;
    static const RecordSpec<Wait>& spec();
};

}  // namespace kelvanor::application::records::command_jobs
