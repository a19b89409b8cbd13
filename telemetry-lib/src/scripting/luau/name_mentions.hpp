#pragma once

#include <string>

#include "telemetry-lib/scripting/luau/ast.hpp"

namespace kelvanor::telemetry::scripting::luau {

// Whether the expression uses the variable `name` that is visible where the
// expression stands: reads and writes alike, including those in the bodies of
// function expressions, which see that variable unless a parameter or a local
// of theirs of the same name hides it.
bool mentions(const Expr& e, const std::string& name);

}  // namespace kelvanor::telemetry::scripting::luau
