/*
 * Runs a short Luau query over a JSON input and returns its result as JSON. run_query_script
 * creates an engine, converts the input into a read-only `data` value, adds the `numeric` helpers,
 * narrows the globals and only then loads and calls the query. One deadline, fixed at the start,
 * covers the engine's interrupt and both conversions. The Lua stack is shared by these steps, so
 * the order of pushes and the points where it is cleared matter.
 */
#include "kelvanor-analysis-core/scripts/script_query.hpp"

#include <array>
#include <lua.hpp>

#include "query_conversion.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using telemetry::scripting::ScriptError;

// Entries that are not numbers are skipped and do not count towards the mean: {2, "x", 4} gives 6
// / 2 = 3. With no number at all, each helper returns nil, so mean never divides by zero.
constexpr std::string_view numeric_helpers = R"(return {
        mean=function(values)
            local sum,count=0,0
            for _,v in values do if type(v)=='number' then sum+=v;count+=1 end end
            return if count>0 then sum/count else nil
        end,
        min=function(values)
            local result=nil
            for _,v in values do if type(v)=='number' then result=if result then math.min(result,v) else v end end
            return result
        end,
        max=function(values)
            local result=nil
            for _,v in values do if type(v)=='number' then result=if result then math.max(result,v) else v end end
            return result
        end
    })";

// A query only reads its input and returns a summary: it prints nothing,
// loads no module and reads no clock or environment.
constexpr std::array<std::string_view, 7> removed_globals = {
    "print", "warn", "require", "collectgarbage", "os", "io", "debug"};
// The order matches the two values pushed before replace_shared_globals: data first, then numeric.
// Change both places together.
constexpr std::array<std::string_view, 2> query_globals = {"data", "numeric"};

constexpr const char* chunk_name = "kelvanor-query";

// Starts from the time limit error and replaces its limit name, so an oversized source is reported
// as a limit and not as a script fault.
ScriptError source_size_limit() {
    ScriptError error = ScriptError::time_limit();
    error.limit = "source size";
    return error;
}

// A conversion that runs out of time is the query's time limit, not a
// runtime fault of the script.
ScriptError conversion_error(const std::string& message) {
    // The match is on the exact text. If the conversions word this message differently, a timeout
    // turns into a runtime error.
    if (message == "script exceeded the time limit") {
        return ScriptError::time_limit();
    }
    return ScriptError::runtime(std::nullopt, message);
}

// Passes arguments into convert_input and results out of it, since the protected call returns no
// Lua values. It lives on the caller's C++ stack, which is enough because lua_pcall finishes
// before the caller goes on.
struct InputConversion {
    const Json* input = nullptr;
    QueryBudget* budget = nullptr;
    std::optional<std::string> failure;
    int data_ref = LUA_NOREF;
};

// Builds `data` inside a protected call: the allocations may meet the limit.
int convert_input(lua_State* L) {
    auto* conversion = static_cast<InputConversion*>(lua_touserdata(L, 1));
    lua_pushvalue(L, 2);  // the freeze function
    const int freeze_index = lua_gettop(L);
    conversion->failure =
        query_input_to_luau(L, freeze_index, *conversion->input, *conversion->budget, 0);
    if (conversion->failure) {
        return 0;
    }
    if (conversion->input->is_null()) {
        lua_pushnil(L);
    }
    // The registry reference keeps the converted value alive after the call's own stack is gone.
    conversion->data_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// The script first as one expression, then as a block of statements.
std::expected<void, ScriptError> load_query(telemetry::scripting::ScriptEngine& engine,
                                            std::string_view source) {
    // The query `data.speed` loads as `return data.speed`. The query `local x = 1 return x` fails
    // in that form and loads as a block. If both forms fail, the error of the second is reported.
    if (engine.load_chunk("return " + std::string(source), chunk_name)) {
        return {};
    }
    return engine.load_chunk(source, chunk_name);
}

}  // namespace

std::expected<Json, ScriptError> run_query_script(std::string_view source, const Json& input,
                                                  const QueryResources& resources,
                                                  const QueryLimits& limits) {
    if (source.size() > limits.max_source_bytes) {
        return std::unexpected(source_size_limit());
    }
    const auto deadline =
        telemetry::execution_clock_tick(std::chrono::steady_clock::now()) + resources.time_budget;
    auto engine = telemetry::scripting::create_engine(
        {.memory_limit = resources.memory_limit_bytes, .time_limit = resources.time_budget}, {});
    if (!engine) {
        return std::unexpected(engine.error());
    }
    // The interrupt and both conversions stop at the same instant.
    (*engine)->set_deadline(deadline);
    lua_State* L = (*engine)->state();
    auto numeric = (*engine)->run_declaration_chunk(numeric_helpers, "kelvanor-numeric");
    if (!numeric) {
        return std::unexpected(numeric.error());
    }
    QueryBudget input_budget{.limits = limits, .deadline = deadline};
    InputConversion conversion{
        .input = &input, .budget = &input_budget, .failure = std::nullopt, .data_ref = LUA_NOREF};
    // The scripts' own table.freeze makes the input read-only.
    auto helpers =
        (*engine)->run_declaration_chunk("return {freeze = table.freeze}", "kelvanor-freeze");
    if (!helpers) {
        return std::unexpected(helpers.error());
    }
    helpers->push();
    lua_getfield(L, -1, "freeze");
    // Drops the helper table beneath the function, leaving freeze on top so that the next line
    // records its index.
    lua_remove(L, -2);
    const int freeze_index = lua_gettop(L);
    lua_pushcfunction(L, convert_input);
    lua_pushlightuserdata(L, &conversion);
    lua_pushvalue(L, freeze_index);
    // A raised error is reported as the memory limit. Failures the conversion returns itself, a
    // timeout among them, arrive in conversion.failure instead.
    if (lua_pcall(L, 2, 0, 0) != 0) {
        lua_settop(L, 0);
        return std::unexpected(ScriptError::memory_limit());
    }
    lua_settop(L, 0);
    if (conversion.failure) {
        return std::unexpected(conversion_error(*conversion.failure));
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, conversion.data_ref);
    numeric->push();
    (*engine)->make_read_only(-1);
    if (auto narrowed = (*engine)->replace_shared_globals(removed_globals, query_globals);
        !narrowed) {
        return std::unexpected(narrowed.error());
    }
    if (auto loaded = load_query(**engine, source); !loaded) {
        return std::unexpected(loaded.error());
    }
    if (auto called = (*engine)->call(0, 1); !called) {
        return std::unexpected(called.error());
    }
    QueryBudget output_budget{.limits = limits, .deadline = deadline};
    std::vector<const void*> path;
    auto output = query_output_to_json(L, output_budget, 0, path);
    // The output is already JSON here, so the Lua result can be dropped before the reference to
    // data is released.
    lua_settop(L, 0);
    luaL_unref(L, LUA_REGISTRYINDEX, conversion.data_ref);
    if (!output) {
        return std::unexpected(conversion_error(output.error()));
    }
    return std::move(*output);
}

}  // namespace kelvanor::analysis
