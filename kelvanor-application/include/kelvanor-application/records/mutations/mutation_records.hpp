#pragma once

// The argument of the history operations, which take none.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::mutations {

struct Empty {
    static const RecordSpec<Empty>& spec();
};

}  // namespace kelvanor::application::records::mutations
