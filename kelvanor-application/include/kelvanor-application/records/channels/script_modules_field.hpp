#pragma once

// The "modules" member of a script definition's saved form.

#include <string_view>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"

namespace kelvanor::application::records::channels {

// A module set is only worth saving for its sources: without any, the member is
// left out whole, even when the set names the script's own module.
template <auto Member>
auto script_modules_field(std::string_view description = {}) {
    auto spec = application::field<Member, scripting::ScriptModules>(
        "modules", {.defaulted = true, .description = description});
    spec.omitted = [](const auto& record) { return (record.*Member).sources().empty(); };
    return spec;
}

}  // namespace kelvanor::application::records::channels
