#include "telemetry-lib/scripting/script_engine.hpp"

#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "scripting/calculus/script_globals.hpp"
#include "scripting/runtime/error_position.hpp"
#include "scripting/runtime/library_functions.hpp"
#include "scripting/runtime/luau_type_name.hpp"
#include "scripting/runtime/memory_budget.hpp"
#include "scripting/runtime/record_secret.hpp"
#include "scripting/runtime/runtime_library.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"
#include "telemetry-lib/scripting/luau/lowering.hpp"
#include "telemetry-lib/scripting/modules/module_loading.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr const char* kLoadedModulesKey = "kelvanor.loaded_modules";
constexpr const char* kHostFunctionMetatable = "kelvanor.host_function";
// Loop iterations and function entries between two readings of the clock.
constexpr lua_Number kPollBudget = 1000;

using runtime::luau_type_name;

int render_error_value(lua_State* L) {
    runtime::push_luau_tostring(L, 1);
    return 1;
}

// The error value on the stack top as text; pops it.
std::string take_error_text(lua_State* L) {
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        text.assign(s, len);
    } else {
        lua_pushcfunction(L, render_error_value);
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            text = lua_tostring(L, -1);
        } else {
            text = "(error object is a " + luau_type_name(L, -2) + " value)";
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return text;
}

int host_function_gc(lua_State* L) {
    auto* f = static_cast<HostFunction*>(luaL_checkudata(L, 1, kHostFunctionMetatable));
    f->~HostFunction();
    return 0;
}

// Runs a HostFunction; its error is raised only after the C++ call returned
// and its result is destroyed, so no C++ state is left behind the jump.
int host_function_trampoline(lua_State* L) {
    auto* f = static_cast<HostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    bool failed = false;
    int results = 0;
    {
        std::expected<int, std::string> outcome = (*f)(L);
        if (outcome) {
            results = *outcome;
        } else {
            failed = true;
            lua_pushlstring(L, outcome.error().data(), outcome.error().size());
        }
    }
    if (failed) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        return lua_error(L);
    }
    return results;
}

// The most rows one call_rows takes: the VM indexes its tables with ints.
constexpr std::size_t kMaxRowsPerCall = 1u << 24;

std::optional<ScriptError> refuse_rows(const ScriptEngine::RecordShape& shape,
                                       const std::vector<std::span<const double>>& columns,
                                       std::size_t rows) {
    if (columns.size() != shape.field_count)
        return ScriptError::invalid_script("rows need one column per record field");
    if (rows > kMaxRowsPerCall)
        return ScriptError::invalid_script("too many rows for one call");
    for (const auto& column : columns) {
        if (column.size() < rows)
            return ScriptError::invalid_script("a column holds fewer values than the rows");
    }
    return std::nullopt;
}

// The row loop that calls its function with the row's numbers themselves:
// the record loop's twin, reading the host arrays with that loop's own
// reader (its upvalue "read"), so that no new way to reach them exists. Its
// functions are the hosts' own row drivers, which return nothing, so it keeps
// no results: a row costs no table store, a call no room for the results.
std::string spread_rows_source(std::size_t fields) {
    std::string columns, arrays, values;
    for (std::size_t i = 1; i <= fields; ++i) {
        std::string p = "p" + std::to_string(i);
        columns += ", " + p;
        arrays += (i > 1 ? ", read(" : "read(") + p + ")";
        values += (i > 1 ? ", " : "") + p + "[r - 1]";
    }
    std::string open = fields ? columns.substr(2) + " = " + arrays + " " : std::string();
    return "local read = ... return function(callback, count, out" + columns + ") " + open +
           "out.n = 0 for r = 1, count do callback(" + values + ") out.n = r end end";
}

// With the record loop on the stack top, pushes its twin; false with the
// error on the stack when the VM refused.
bool push_spread_rows(lua_State* L, std::size_t fields) {
    int rows = lua_gettop(L);
    std::string source = spread_rows_source(fields);
    if (luaL_loadbuffer(L, source.data(), source.size(), "=record") != 0)
        return false;
    lua_pushnil(L);
    for (int i = 1; const char* name = lua_getupvalue(L, rows, i); ++i) {
        if (std::string_view(name) == "read") {
            lua_replace(L, -2);
            break;
        }
        lua_pop(L, 1);
    }
    return lua_pcall(L, 1, 1, 0) == 0;
}

struct RowsRequest {
    const std::vector<std::span<const double>>* columns;
    int rows;
    int results_ref;   // registry slot that keeps the results table past an error
    int result_slots;  // the rows whose results the loop stores, 0 when it stores none
};

// Pushes a list of names.
void push_names(lua_State* L, const std::vector<std::string>& names) {
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Runs inside the protected call, so that building the results table can
// fail like any allocation of a script: takes the shape's rows function and
// the callback, adds the row count, the results table and the columns'
// addresses and runs the loop.
int run_rows(lua_State* L) {
    const auto* request = static_cast<const RowsRequest*>(lua_touserdata(L, lua_upvalueindex(1)));
    const auto& columns = *request->columns;
    if (!lua_checkstack(L, static_cast<int>(columns.size()) + 4))
        return luaL_error(L, "stack overflow");
    lua_pushinteger(L, request->rows);
    lua_createtable(L, request->result_slots, 1);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, request->results_ref);
    // refuse_rows checked that every column holds `rows` values.
    for (const auto& column : columns)
        lua_pushlightuserdata(L, const_cast<double*>(column.data()));
    lua_call(L, 3 + static_cast<int>(columns.size()), 0);
    return 0;
}

}  // namespace

struct ScriptEngine::Impl {
    runtime::MemoryBudget budget;
    lua_State* L = nullptr;
    runtime::RuntimeRefs refs;
    int user_globals = LUA_NOREF;
    int rows_results = LUA_NOREF;   // call_rows' results while a call runs
    int error_handler = LUA_NOREF;  // made once: a call pushes it without allocating
    CancelFlag cancel;
    std::optional<ExecutionInstant> deadline;
    EngineInterrupt interrupt = EngineInterrupt::None;
    std::function<void()> poll_hook;
    std::string record_secret;  // made with the first record shape
    script_modules::ScriptModules modules;

    ~Impl() {
        if (!L)
            return;
        // Finalizers that scripts attached run during close; they stop at
        // their first poll instead of holding the owner's thread.
        interrupt = EngineInterrupt::TimeLimit;
        runtime::close_budgeted_state(L, budget);
    }

    // The poll that lowered code calls at loop back-edges and function
    // entries. Once a limit has passed it raises on every call.
    static int poll(lua_State* L) {
        auto* self = static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (self->interrupt == EngineInterrupt::None) {
            if (self->poll_hook)
                self->poll_hook();
            if (self->cancel && self->cancel->load(std::memory_order_relaxed)) {
                self->interrupt = EngineInterrupt::Cancelled;
            } else if (self->deadline &&
                       execution_clock_tick(std::chrono::steady_clock::now()) > *self->deadline) {
                self->interrupt = EngineInterrupt::TimeLimit;
            }
        }
        switch (self->interrupt) {
            case EngineInterrupt::Cancelled:
                return luaL_error(L, "script validation cancelled");
            case EngineInterrupt::TimeLimit:
                return luaL_error(L, "script exceeded the time limit");
            case EngineInterrupt::None:
                break;
        }
        lua_pushnumber(L, kPollBudget);
        return 1;
    }

    // loadstring: Luau source text only, lowered by our compiler; binary
    // chunks are refused before the VM sees them.
    static int load(lua_State* L) {
        auto* self = static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::size_t len = 0;
        const char* source = luaL_checklstring(L, 1, &len);
        std::string_view text(source, len);
        const char* chunk_name = luaL_optstring(L, 2, source);
        if (!text.empty() && text.front() == '\x1b') {
            lua_pushnil(L);
            lua_pushliteral(L, "loadstring accepts source text only");
            return 2;
        }
        auto lowered = luau::lower_luau_source(text);
        if (!lowered) {
            lua_pushnil(L);
            std::string message = lowered.error().text();
            lua_pushlstring(L, message.data(), message.size());
            return 2;
        }
        if (luaL_loadbufferx(L, lowered->data(), lowered->size(), chunk_name, "t") != 0) {
            lua_pushnil(L);
            lua_insert(L, -2);
            return 2;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, self->user_globals);
        lua_setfenv(L, -2);
        return 1;
    }

    // The VM collects only as it allocates and never retries a refused
    // allocation after collecting, so the garbage of a run that hit the limit
    // would hold the memory and refuse the next run's first allocation.
    void collect_after_refusal() {
        if (!budget.refused)
            return;
        // The collection itself allocates (it shrinks the string table into
        // a new array, smaller than what the state holds), which the limit
        // would refuse at the cap and so stop the collection; it runs with
        // twice the limit, which also bounds what finalizers allocate then.
        // Protected: finalizers run during the collection.
        std::size_t limit = budget.limit;
        budget.limit = limit + std::min(limit, std::numeric_limits<std::size_t>::max() - limit);
        if (lua_cpcall(L, collect_garbage, nullptr) != 0)
            lua_pop(L, 1);  // a finalizer's error; the collection is done
        budget.limit = limit;
        budget.refused = false;
    }

    static int collect_garbage(lua_State* L) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    }

    VmFailure failure(int status) {
        VmFailure f;
        // A handler that could not allocate while the limit was reached
        // fails with its own error; the limit is the cause.
        bool handler_out_of_memory = status == LUA_ERRERR && budget.refused;
        f.kind = status == LUA_ERRMEM || handler_out_of_memory ? VmFailure::Kind::Memory
                 : status == LUA_ERRSYNTAX                     ? VmFailure::Kind::Syntax
                                                               : VmFailure::Kind::Runtime;
        f.message = take_error_text(L);
        f.interrupt = interrupt;
        f.allocation_refused = budget.refused;
        collect_after_refusal();
        return f;
    }

    std::optional<ScriptError> interrupt_error() const {
        switch (interrupt) {
            case EngineInterrupt::Cancelled:
                return ScriptError::cancelled();
            case EngineInterrupt::TimeLimit:
                return ScriptError::time_limit();
            case EngineInterrupt::None:
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Loads compiled text as a chunk of the script globals; pushes the raw
    // chunk function, which takes the helper table first.
    std::expected<void, ScriptError> load_compiled(const CompiledScript& compiled,
                                                   std::string_view chunk_name) {
        std::string name(chunk_name);
        int status = luaL_loadbufferx(L, compiled.lowered.data(), compiled.lowered.size(),
                                      name.c_str(), "t");
        if (status != 0)
            return std::unexpected(to_script_error(failure(status)));
        lua_rawgeti(L, LUA_REGISTRYINDEX, user_globals);
        lua_setfenv(L, -2);
        return {};
    }

    std::expected<void, ScriptError> protected_call(int nargs, int nresults) {
        budget.refused = false;
        int base = lua_gettop(L) - nargs - 1;
        lua_rawgeti(L, LUA_REGISTRYINDEX, error_handler);
        lua_insert(L, base + 1);
        int status = lua_pcall(L, nargs, nresults, base + 1);
        if (status != 0) {
            ScriptError error = to_script_error(failure(status));
            lua_settop(L, base);
            return std::unexpected(error);
        }
        lua_remove(L, base + 1);
        // The script caught a refusal and carried on.
        collect_after_refusal();
        // A script that caught the interrupt and returned still ran out of time.
        if (auto error = interrupt_error()) {
            lua_settop(L, base);
            return std::unexpected(*error);
        }
        return {};
    }
};

LuaRef::LuaRef(LuaRef&& other) noexcept : L_(other.L_), ref_(other.ref_) {
    other.L_ = nullptr;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        if (L_)
            luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
        L_ = other.L_;
        ref_ = other.ref_;
        other.L_ = nullptr;
    }
    return *this;
}

LuaRef::~LuaRef() {
    if (L_)
        luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
}

void LuaRef::push() const {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
}

ScriptEngine::ScriptEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScriptEngine::~ScriptEngine() = default;

lua_State* ScriptEngine::state() const {
    return impl_->L;
}
const script_modules::ScriptModules& ScriptEngine::modules() const {
    return impl_->modules;
}

std::expected<LuaRef, ScriptError> ScriptEngine::run_declaration_chunk(
    std::string_view source, std::string_view chunk_name) {
    auto compiled = compile_script(source);
    if (!compiled)
        return std::unexpected(compiled.error());
    lua_State* L = impl_->L;
    if (auto loaded = impl_->load_compiled(**compiled, chunk_name); !loaded) {
        return std::unexpected(loaded.error());
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.helpers);
    if (auto called = impl_->protected_call(1, 1); !called)
        return std::unexpected(called.error());
    if (!lua_istable(L, -1)) {
        std::string type = luau_type_name(L, -1);
        lua_pop(L, 1);
        return std::unexpected(
            ScriptError::invalid_script("script must return a table, got " + type));
    }
    return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

std::expected<void, ScriptError> ScriptEngine::load_chunk(std::string_view source,
                                                          std::string_view chunk_name) {
    return load_bound_chunk(source, chunk_name, "bind");
}

std::expected<void, ScriptError> ScriptEngine::load_host_chunk(std::string_view source,
                                                               std::string_view chunk_name) {
    return load_bound_chunk(source, chunk_name, "bind_host");
}

std::expected<void, ScriptError> ScriptEngine::load_bound_chunk(std::string_view source,
                                                                std::string_view chunk_name,
                                                                const char* binder) {
    auto compiled = compile_script(source);
    if (!compiled)
        return std::unexpected(compiled.error());
    if (auto loaded = impl_->load_compiled(**compiled, chunk_name); !loaded) {
        return std::unexpected(loaded.error());
    }
    // Bind the helper table as the chunk's first argument.
    lua_State* L = impl_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.helpers);
    lua_getfield(L, -1, binder);
    lua_insert(L, -3);
    lua_pop(L, 1);
    if (lua_pcall(L, 1, 1, 0) != 0)
        return std::unexpected(to_script_error(impl_->failure(LUA_ERRRUN)));
    return {};
}

std::expected<void, ScriptError> ScriptEngine::call(int nargs, int nresults) {
    return impl_->protected_call(nargs, nresults);
}

void ScriptEngine::set_deadline(std::optional<ExecutionInstant> deadline) {
    impl_->deadline = deadline;
    impl_->interrupt = EngineInterrupt::None;
}

std::optional<ExecutionInstant> ScriptEngine::deadline() const {
    return impl_->deadline;
}
EngineInterrupt ScriptEngine::interrupt() const {
    return impl_->interrupt;
}

void ScriptEngine::set_poll_hook(std::function<void()> hook) {
    impl_->poll_hook = std::move(hook);
}

void ScriptEngine::make_read_only(int index) {
    lua_State* L = impl_->L;
    int absolute = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.freeze);
    lua_pushvalue(L, absolute);
    lua_call(L, 1, 0);
}

namespace {

struct GlobalsNarrowing {
    std::span<const std::string_view> removed;
    std::span<const std::string_view> added;
    int shared_globals = LUA_NOREF;
    int user_globals = LUA_NOREF;
    int freeze = LUA_NOREF;
};

// Runs protected (its tables may meet the memory limit): the narrowing, then
// the added values as arguments 2 and on.
int narrow_globals(lua_State* L) {
    const auto* narrowing = static_cast<const GlobalsNarrowing*>(lua_touserdata(L, 1));
    constexpr int first_added = 2;
    lua_newtable(L);
    const int narrowed = lua_gettop(L);
    // The shared globals are frozen: their contents sit in the store that
    // their metatable's __index names.
    lua_rawgeti(L, LUA_REGISTRYINDEX, narrowing->shared_globals);
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__index");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, narrowed);
    }
    lua_settop(L, narrowed);
    for (std::string_view name : narrowing->removed) {
        lua_pushlstring(L, name.data(), name.size());
        lua_pushnil(L);
        lua_rawset(L, narrowed);
    }
    for (std::size_t i = 0; i < narrowing->added.size(); ++i) {
        lua_pushlstring(L, narrowing->added[i].data(), narrowing->added[i].size());
        lua_pushvalue(L, first_added + static_cast<int>(i));
        lua_rawset(L, narrowed);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, narrowing->freeze);
    lua_pushvalue(L, narrowed);
    lua_call(L, 1, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, narrowing->user_globals);
    lua_getmetatable(L, -1);
    lua_pushvalue(L, narrowed);
    lua_setfield(L, -2, "__index");
    return 0;
}

}  // namespace

std::expected<void, ScriptError> ScriptEngine::replace_shared_globals(
    std::span<const std::string_view> removed, std::span<const std::string_view> added) {
    lua_State* L = impl_->L;
    const GlobalsNarrowing narrowing{.removed = removed,
                                     .added = added,
                                     .shared_globals = impl_->refs.shared_globals,
                                     .user_globals = impl_->user_globals,
                                     .freeze = impl_->refs.freeze};
    const int values = static_cast<int>(added.size());
    lua_pushcfunction(L, narrow_globals);
    lua_insert(L, -values - 1);
    lua_pushlightuserdata(L, const_cast<GlobalsNarrowing*>(&narrowing));
    lua_insert(L, -values - 1);
    impl_->budget.refused = false;
    if (const int status = lua_pcall(L, values + 1, 0, 0); status != 0) {
        return std::unexpected(to_script_error(impl_->failure(status)));
    }
    return {};
}

void ScriptEngine::wrap_read_only() {
    lua_State* L = impl_->L;
    lua_createtable(L, 0, 0);  // the table scripts see
    lua_createtable(L, 0, 2);  // its metatable: contents and the read-only mark
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.readonly_error);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_replace(L, -2);
}

std::expected<ScriptEngine::RecordShape, ScriptError> ScriptEngine::make_record_shape(
    const std::vector<std::string>& field_names) {
    lua_State* L = impl_->L;
    if (impl_->record_secret.empty())
        impl_->record_secret = runtime::record_secret();
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.record_maker);
    push_names(L, field_names);
    lua_pushlstring(L, impl_->record_secret.data(), impl_->record_secret.size());
    if (lua_pcall(L, 2, 3, 0) != 0) {
        return std::unexpected(to_script_error(impl_->failure(LUA_ERRRUN)));
    }
    if (auto made = push_spread_rows(L, field_names.size()); !made)
        return std::unexpected(to_script_error(impl_->failure(LUA_ERRRUN)));
    LuaRef spread(L, luaL_ref(L, LUA_REGISTRYINDEX));
    LuaRef rows(L, luaL_ref(L, LUA_REGISTRYINDEX));
    LuaRef call(L, luaL_ref(L, LUA_REGISTRYINDEX));
    LuaRef build(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return RecordShape{.build = std::move(build),
                       .call = std::move(call),
                       .rows = std::move(rows),
                       .spread = std::move(spread),
                       .field_count = field_names.size()};
}

std::expected<LuaRef, ScriptError> ScriptEngine::make_row_record_maker(
    const std::vector<std::string>& field_names, std::optional<std::size_t> nested,
    const std::vector<std::string>& nested_names) {
    lua_State* L = impl_->L;
    if (impl_->record_secret.empty())
        impl_->record_secret = runtime::record_secret();
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.row_record_maker);
    push_names(L, field_names);
    lua_pushinteger(L, nested ? static_cast<lua_Integer>(*nested + 1) : 0);
    push_names(L, nested_names);
    lua_pushlstring(L, impl_->record_secret.data(), impl_->record_secret.size());
    if (lua_pcall(L, 4, 1, 0) != 0)
        return std::unexpected(to_script_error(impl_->failure(LUA_ERRRUN)));
    return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

ScriptEngine::RowsOutcome ScriptEngine::call_rows(
    const RecordShape& shape, const LuaRef& function,
    const std::vector<std::span<const double>>& columns, std::size_t rows, RowArguments arguments) {
    lua_State* L = impl_->L;
    if (auto refused = refuse_rows(shape, columns, rows)) {
        lua_newtable(L);
        return {.error = std::move(refused)};
    }
    const bool stores_results = arguments == RowArguments::Record;
    RowsRequest request{&columns, static_cast<int>(rows), impl_->rows_results,
                        stores_results ? static_cast<int>(rows) : 0};
    lua_pushlightuserdata(L, &request);
    lua_pushcclosure(L, run_rows, 1);
    (arguments == RowArguments::Record ? shape.rows : shape.spread).push();
    function.push();
    auto called = impl_->protected_call(2, 0);

    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->rows_results);
    lua_pushboolean(L, 0);  // the slot no longer keeps the results alive
    lua_rawseti(L, LUA_REGISTRYINDEX, impl_->rows_results);
    RowsOutcome outcome;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "n");
        outcome.rows_done = static_cast<std::size_t>(lua_tointeger(L, -1));
        lua_pop(L, 1);
    } else {
        lua_pop(L, 1);  // refused before the results table existed
        lua_newtable(L);
    }
    if (!called)
        outcome.error = called.error();
    return outcome;
}

void ScriptEngine::push_host_function(HostFunction function) {
    lua_State* L = impl_->L;
    void* storage = lua_newuserdata(L, sizeof(HostFunction));
    new (storage) HostFunction(std::move(function));
    luaL_getmetatable(L, kHostFunctionMetatable);
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, host_function_trampoline, 1);
}

std::expected<void, ScriptError> ScriptEngine::push_writable_doubles(double* data) {
    lua_State* L = impl_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->refs.double_writer);
    lua_pushlightuserdata(L, data);
    return impl_->protected_call(1, 1);
}

std::uint64_t ScriptEngine::memory_in_use() const {
    return impl_->budget.used;
}

namespace {

ExecutionInstant saturating_deadline(ExecutionInstant start, std::chrono::nanoseconds limit) {
    if (limit > ExecutionInstant::max() - start)
        return ExecutionInstant::max();
    return start + limit;
}

std::size_t clamp_memory_limit(std::uint64_t limit) {
    constexpr std::uint64_t kLargest =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::size_t>(std::min(limit, kLargest));
}

}  // namespace

std::expected<std::unique_ptr<ScriptEngine>, ScriptError> create_engine(
    const ScriptLimits& limits, const script_modules::ScriptModules& modules) {
    if (thread_cancel_requested())
        return std::unexpected(ScriptError::cancelled());
    auto impl = std::make_unique<ScriptEngine::Impl>();
    impl->modules = modules;
    impl->L = runtime::open_budgeted_state(impl->budget);
    if (!impl->L)
        return std::unexpected(ScriptError::memory_limit());
    lua_State* L = impl->L;

    luaL_newmetatable(L, kHostFunctionMetatable);
    lua_pushcfunction(L, host_function_gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);

    lua_newtable(L);
    impl->user_globals = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushboolean(L, 0);
    impl->rows_results = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, runtime::locate_library_error);
    impl->error_handler = luaL_ref(L, LUA_REGISTRYINDEX);

    runtime::RuntimeHost host{&ScriptEngine::Impl::poll, &ScriptEngine::Impl::load, impl.get()};
    auto refs = runtime::install_runtime(L, host);
    if (!refs)
        return std::unexpected(ScriptError::runtime(std::nullopt, refs.error()));
    impl->refs = *refs;
    calculus::register_script_globals(L, impl->refs.shared_globals, impl->refs.freeze,
                                      impl->refs.record_maker,
                                      clamp_memory_limit(limits.memory_limit));

    // Modules that `require` has loaded, by path.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoadedModulesKey);

    lua_rawgeti(L, LUA_REGISTRYINDEX, impl->refs.shared_globals);
    lua_pushcfunction(L, script_require);
    lua_setfield(L, -2, "require");
    lua_pop(L, 1);
    // The slot is made now, before the memory limit applies; filling it later
    // allocates nothing.
    register_require_engine(L, nullptr);

    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);

    // Sandbox: the shared globals become read-only, and scripts assign into
    // their own global table that falls back to them.
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl->refs.freeze_globals);
    lua_call(L, 0, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl->user_globals);
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl->refs.shared_globals);
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    lua_pop(L, 1);

    impl->budget.limit = clamp_memory_limit(limits.memory_limit);
    impl->deadline = saturating_deadline(execution_clock_tick(std::chrono::steady_clock::now()),
                                         limits.time_limit);
    impl->cancel = current_cancel_flag();
    auto engine = std::unique_ptr<ScriptEngine>(new ScriptEngine(std::move(impl)));
    register_require_engine(L, engine.get());
    return engine;
}

}  // namespace kelvanor::telemetry::scripting
