/*
 * Declares the arguments for listing entries page by page and for inspecting one path, both with
 * an optional expected revision.
 */
#pragma once

// Paged listings and inspections of the local track library.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::track_library {

struct List {
    std::uint64_t offset = 0;
    // With the initial values a page starts at 0, and the next one of that size starts at offset
    // 64.
    std::uint64_t limit = 64;
    std::optional<std::string> expected_revision{};
    static const RecordSpec<List>& spec();
};

struct InspectFile {
    std::string path{};
    std::optional<std::string> expected_revision{};
    static const RecordSpec<InspectFile>& spec();
};

}  // namespace kelvanor::application::records::track_library
