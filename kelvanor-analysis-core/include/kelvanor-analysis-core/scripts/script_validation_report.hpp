#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

// The worker's `validate`: a library script run against synthetic irregular
// telemetry, or a module loaded once, answered as a validation report
// {ok, meta, errors, warnings[, module]}. The context is null or
// {path, modules}, where `modules` is {main?, sources?: {name: text}}.
namespace kelvanor::analysis {

application::Outcome validate_library_script(std::string_view source,
                                             const application::Json& context);

}  // namespace kelvanor::analysis
