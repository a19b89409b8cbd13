#pragma once

// Script input overrides: a number, a recorded channel or a predefined channel.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::script_queries {

struct RecordedChannel {
    std::string system{};
    std::string name{};
    static const RecordSpec<RecordedChannel>& spec();
};

struct NumberBinding {
    double number = 0;
    static const RecordSpec<NumberBinding>& spec();
};

struct ChannelBinding {
    RecordedChannel channel{};
    static const RecordSpec<ChannelBinding>& spec();
};

struct PredefinedBinding {
    std::string predefined{};
    static const RecordSpec<PredefinedBinding>& spec();
};

// Each variant is an object with exactly its one key.
struct Binding {
    using Alternatives = std::variant<NumberBinding, ChannelBinding, PredefinedBinding>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::script_queries
