#pragma once

// What the analysis worker confirms it received: the input of a live context
// and of an import or track preparation, as its reply carries it. Only read.
// The first and last refuse keys they do not declare; the lap counts skip them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::worker {

struct InputReceipt {
    std::uint64_t bytes = 0;
    std::string sha256{};
    static const RecordSpec<InputReceipt>& spec();
};

struct LapCountsReceipt {
    std::uint64_t bytes = 0;
    std::string sha256{};
    std::vector<std::uint64_t> lap_counts{};
    static const RecordSpec<LapCountsReceipt>& spec();
};

struct LapPrefixReceipt {
    std::uint64_t bytes = 0;
    std::string sha256{};
    std::uint64_t laps = 0;
    std::optional<std::uint64_t> confirmed_prefix{};
    static const RecordSpec<LapPrefixReceipt>& spec();
};

}  // namespace kelvanor::application::records::worker
