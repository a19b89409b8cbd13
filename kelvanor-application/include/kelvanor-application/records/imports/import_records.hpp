#pragma once

// Paged inspections of a telemetry file before it is loaded.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::imports {

struct InspectFile {
    std::string path{};
    std::optional<std::string> expected_revision{};
    std::uint64_t offset = 0;
    std::uint64_t limit = 128;
    static const RecordSpec<InspectFile>& spec();
};

}  // namespace kelvanor::application::records::imports
