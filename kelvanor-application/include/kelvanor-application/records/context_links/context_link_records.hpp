#pragma once

// Analysis links to a page and optionally one plot or widget in it.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::context_links {

struct Create {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::optional<Uuid> target{};
    std::vector<Uuid> sources{};
    static const RecordSpec<Create>& spec();
};

}  // namespace kelvanor::application::records::context_links
