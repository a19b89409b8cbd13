#pragma once

// Math channels defined for one request: a library math script bound to a channel name.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::telemetry::math {

struct PredefinedArgument {
    std::string predefined{};
    static const RecordSpec<PredefinedArgument>& spec();
};

struct ChannelArgument {
    std::string system{};
    std::string channel{};
    static const RecordSpec<ChannelArgument>& spec();
};

// The value bound to one input of a math script.
struct MathArgument {
    using Alternatives = std::variant<double, PredefinedArgument, ChannelArgument>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

struct MathDefinition {
    std::string name{};
    std::string script{};
    std::optional<std::string> script_revision{};
    std::map<std::string, MathArgument, std::less<>> arguments{};
    static const RecordSpec<MathDefinition>& spec();
};

}  // namespace kelvanor::application::records::telemetry::math
