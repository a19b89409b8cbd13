#pragma once

// The problem document of a failed cloud API request, and one of its
// per-field errors. Unknown keys are skipped; every text member is required.
// The program reads `detail` for display and rests no decision on the rest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::cloud_transfers {

struct FieldProblem {
    std::string field{};
    std::string code{};
    std::string message{};
    static const RecordSpec<FieldProblem>& spec();
    friend bool operator==(const FieldProblem&, const FieldProblem&) = default;
};

struct Problem {
    std::string problem_type{};
    std::string title{};
    std::uint16_t status = 0;
    std::string code{};
    std::string detail{};
    std::string request_id{};
    std::vector<FieldProblem> field_errors{};
    std::optional<std::uint64_t> retry_after_seconds{};
    static const RecordSpec<Problem>& spec();
    friend bool operator==(const Problem&, const Problem&) = default;
};

}  // namespace kelvanor::application::records::cloud_transfers
