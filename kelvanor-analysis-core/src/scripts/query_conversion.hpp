#pragma once

// The two conversions of a script query, JSON into Luau values and the
// script's result back into JSON, each counting what crosses against one
// budget: values, bytes, nesting depth and the query's deadline.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/scripts/script_query.hpp"
#include "telemetry-lib/execution_clock.hpp"

struct lua_State;

namespace kelvanor::analysis {

struct QueryBudget {
    QueryLimits limits;
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
    telemetry::ExecutionInstant deadline;
};

// Counts one value of `bytes` at `depth`; the failure is the message the
// script sees as a runtime error.
std::optional<std::string> charge_query_budget(QueryBudget& budget, std::uint64_t bytes,
                                               std::uint64_t depth);

// Pushes the Luau form of `value` (read-only tables made by `freeze`, a
// function on the stack at `freeze_index`); nothing is pushed on failure.
// Allocates on the state, so it runs inside a protected call.
std::optional<std::string> query_input_to_luau(lua_State* L, int freeze_index,
                                               const application::Json& value, QueryBudget& budget,
                                               std::uint64_t depth);

// The JSON form of the value at the stack top; reads only.
std::expected<application::Json, std::string> query_output_to_json(lua_State* L,
                                                                   QueryBudget& budget,
                                                                   std::uint64_t depth,
                                                                   std::vector<const void*>& path);

}  // namespace kelvanor::analysis
