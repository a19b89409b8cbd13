#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

#include <cmath>

#include <lua.hpp>

#include "scripting/aggregation/read_only_tables.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using session_detail::luau_type_name;

constexpr const char* kRangeFailed = "a callback of this range failed; start the range again";

ExecutionInstant deadline_after(std::chrono::nanoseconds limit) {
    ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
    if (limit > ExecutionInstant::max() - now)
        return ExecutionInstant::max();
    return now + limit;
}

// Reads the function field `name` of the declaration table at the stack top.
LuaRef function_field(lua_State* L, const char* name) {
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return {};
    }
    return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

}  // namespace

struct AggregationScript::Impl {
    // The engine goes last: every reference below lives in it.
    std::unique_ptr<ScriptEngine> engine;
    LuaRef init;
    LuaRef on_sample;
    LuaRef on_gap;
    LuaRef result;
    LuaRef inputs;
    aggregation_detail::ReadOnlyTables tables;
    SharedScriptMeta meta;
    std::vector<std::string> channel_names;
    std::chrono::nanoseconds callback_limit{};
    std::uint64_t memory_limit = 0;
    std::uint64_t memory_at_last_collection = 0;
    std::optional<ExecutionInstant> overall_deadline;
    CancelFlag cancel;

    lua_State* L() const { return engine->state(); }

    // Calls the function below `nargs` arguments under a fresh per-call
    // deadline, refusing at once when cancellation was asked for.
    std::expected<void, ScriptError> guarded_call(int nargs, int nresults) {
        if (thread_cancel_requested() || (cancel && cancel->load())) {
            lua_pop(L(), nargs + 1);
            return std::unexpected(ScriptError::cancelled());
        }
        ExecutionInstant deadline = deadline_after(callback_limit);
        if (overall_deadline && *overall_deadline < deadline)
            deadline = *overall_deadline;
        engine->set_deadline(deadline);
        return engine->call(nargs, nresults);
    }

    // Collects once the state has grown by a quarter of its limit since the
    // last collection, so a long live range does not pay for a full
    // collection on every batch.
    void collect_when_grown() {
        std::uint64_t used = engine->memory_in_use();
        if (used > memory_at_last_collection + memory_limit / 4) {
            lua_gc(L(), LUA_GCCOLLECT, 0);
            memory_at_last_collection = engine->memory_in_use();
        }
    }

    void push_optional(const std::optional<double>& value) {
        if (value)
            lua_pushnumber(L(), *value);
        else
            lua_pushnil(L());
    }

    void push_sample_table(const AggregationRange& range, double time, double value,
                           const ChannelSamples& channels) {
        lua_State* S = L();
        lua_createtable(S, 0, 5);
        lua_pushnumber(S, time);
        lua_setfield(S, -2, "time");
        lua_pushnumber(S, value);
        lua_setfield(S, -2, "value");
        if (range.has_previous) {
            lua_pushnumber(S, time - range.previous_time);
            lua_setfield(S, -2, "dt");
            lua_pushnumber(S, range.previous_value);
            lua_setfield(S, -2, "previous");
        }
        if (!channel_names.empty()) {
            lua_createtable(S, 0, static_cast<int>(channel_names.size()));
            for (const std::string& name : channel_names) {
                push_optional(channel_value_at_time(channels, name, time));
                lua_setfield(S, -2, name.c_str());
            }
            engine->wrap_read_only();
            lua_setfield(S, -2, "channels");
        }
        engine->wrap_read_only();
    }

    std::expected<void, ScriptError> call_gap(AggregationRange& range, double time) {
        lua_State* S = L();
        on_gap.push();
        range.state.push();
        lua_createtable(S, 0, 2);
        lua_pushnumber(S, range.last_time);
        lua_setfield(S, -2, "before");
        lua_pushnumber(S, time);
        lua_setfield(S, -2, "after");
        engine->wrap_read_only();
        inputs.push();
        return guarded_call(3, 0);
    }

    std::expected<void, ScriptError> push_one(AggregationRange& range, const TimedSample& sample,
                                              const ChannelSamples& channels) {
        if (!std::isfinite(sample.time))
            return {};
        if (!sample.value || !std::isfinite(*sample.value)) {
            if (range.has_last)
                range.gap_pending = true;
            range.has_previous = false;
            return {};
        }
        if (range.has_last && !(sample.time > range.last_time))
            return {};
        bool gap = range.gap_pending;
        range.gap_pending = false;
        if (gap && on_gap.valid()) {
            if (auto called = call_gap(range, sample.time); !called)
                return called;
        }
        on_sample.push();
        range.state.push();
        push_sample_table(range, sample.time, *sample.value, channels);
        inputs.push();
        if (auto called = guarded_call(3, 0); !called)
            return called;
        range.covered_time += range.has_previous ? sample.time - range.previous_time : 0.0;
        range.has_previous = true;
        range.previous_time = sample.time;
        range.previous_value = *sample.value;
        range.has_last = true;
        range.last_time = sample.time;
        ++range.sample_count;
        return {};
    }
};

AggregationScript::AggregationScript(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AggregationScript::AggregationScript(AggregationScript&&) noexcept = default;
AggregationScript& AggregationScript::operator=(AggregationScript&&) noexcept = default;
AggregationScript::~AggregationScript() = default;

std::expected<AggregationScript, ScriptError> AggregationScript::load(
    std::string_view source, const script_modules::ScriptModules& modules,
    const AggregationArguments& arguments, const ScriptLimits& limits,
    const ScriptSettings& settings) {
    auto impl = std::make_unique<Impl>();
    auto engine = create_engine(limits, modules);
    if (!engine)
        return std::unexpected(engine.error());
    impl->engine = std::move(*engine);
    impl->callback_limit = limits.time_limit;
    impl->memory_limit = limits.memory_limit;
    impl->cancel = current_cancel_flag();
    ScriptEngine& e = *impl->engine;
    lua_State* L = e.state();
    auto declaration = e.run_declaration_chunk(source, "aggregation-script");
    if (!declaration)
        return std::unexpected(declaration.error());
    declaration->push();
    auto meta = ScriptMeta::from_table(e, lua_gettop(L));
    if (!meta) {
        lua_pop(L, 1);
        return std::unexpected(meta.error());
    }
    if (meta->kind != ScriptKind::Aggregation) {
        lua_pop(L, 1);
        return std::unexpected(ScriptError::invalid_script(
            "'" + meta->name + "' is a " + std::string(script_kind_name(meta->kind)) +
            " script, not an aggregation"));
    }
    impl->init = function_field(L, "init");
    impl->on_sample = function_field(L, "on_sample");
    impl->on_gap = function_field(L, "on_gap");
    impl->result = function_field(L, "result");
    lua_pop(L, 1);
    // on_sample is named first when both are missing.
    if (!impl->on_sample.valid())
        return std::unexpected(
            ScriptError::invalid_script("aggregation script has no 'on_sample' function"));
    if (!impl->result.valid())
        return std::unexpected(
            ScriptError::invalid_script("aggregation script has no 'result' function"));
    for (const ScriptInputDecl& input : meta->inputs) {
        if (input.is_channel())
            impl->channel_names.push_back(input.name);
    }
    auto tables = aggregation_detail::ReadOnlyTables::make(e);
    if (!tables)
        return std::unexpected(tables.error());
    impl->tables = std::move(*tables);
    auto numbers = resolve_number_inputs(meta->inputs, arguments, settings);
    if (!numbers)
        return std::unexpected(numbers.error());
    lua_createtable(L, 0, static_cast<int>(numbers->size()));
    for (const auto& [name, value] : *numbers) {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, name.c_str());
    }
    if (auto frozen = impl->tables.freeze_top(); !frozen)
        return std::unexpected(frozen.error());
    impl->inputs = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    impl->meta = std::make_shared<const ScriptMeta>(std::move(*meta));
    impl->memory_at_last_collection = e.memory_in_use();
    return AggregationScript(std::move(impl));
}

std::expected<AggregationRange, ScriptError> AggregationScript::start_range() {
    lua_State* L = impl_->L();
    AggregationRange range;
    if (!impl_->init.valid()) {
        if (thread_cancel_requested() || (impl_->cancel && impl_->cancel->load()))
            return std::unexpected(ScriptError::cancelled());
        lua_newtable(L);
        range.state = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
        return range;
    }
    impl_->init.push();
    impl_->inputs.push();
    if (auto called = impl_->guarded_call(1, 1); !called)
        return std::unexpected(called.error());
    if (!lua_istable(L, -1)) {
        std::string type = luau_type_name(L, -1);
        lua_pop(L, 1);
        return std::unexpected(
            ScriptError::invalid_script("init must return a state table, got " + type));
    }
    if (impl_->tables.is_read_only(-1)) {
        lua_pop(L, 1);
        return std::unexpected(
            ScriptError::invalid_script("init must return a new, writable state table"));
    }
    range.state = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return range;
}

std::expected<void, ScriptError> AggregationScript::push_samples(
    AggregationRange& range, std::span<const TimedSample> samples, const ChannelSamples& channels) {
    if (range.failed)
        return std::unexpected(ScriptError::invalid_script(kRangeFailed));
    std::expected<void, ScriptError> outcome;
    for (const TimedSample& sample : samples) {
        outcome = impl_->push_one(range, sample, channels);
        if (!outcome)
            break;
    }
    range.failed = !outcome;
    impl_->collect_when_grown();
    return outcome;
}

std::expected<AggregationRangeResult, ScriptError> AggregationScript::finish_range(
    AggregationRange& range) {
    if (range.failed)
        return std::unexpected(ScriptError::invalid_script(kRangeFailed));
    lua_State* L = impl_->L();
    impl_->engine->set_deadline(deadline_after(impl_->callback_limit));
    range.state.push();
    bool was_read_only = impl_->tables.is_read_only(-1);
    lua_pop(L, 1);
    if (!was_read_only) {
        range.state.push();
        if (auto frozen = impl_->tables.freeze_top(); !frozen)
            return std::unexpected(frozen.error());
        lua_pop(L, 1);
    }
    impl_->result.push();
    range.state.push();
    impl_->inputs.push();
    auto called = impl_->guarded_call(2, 1);
    if (!was_read_only) {
        range.state.push();
        auto thawed = impl_->tables.thaw_top();
        lua_pop(L, 1);
        if (!thawed && called)
            lua_pop(L, 1);
        if (!thawed)
            return std::unexpected(thawed.error());
    }
    if (!called)
        return std::unexpected(called.error());
    AggregationRangeResult out{std::nullopt, range.covered_time};
    int type = lua_type(L, -1);
    if (type == LUA_TNUMBER) {
        double value = lua_tonumber(L, -1);
        if (std::isfinite(value))
            out.value = value;
    } else if (type != LUA_TNIL) {
        std::string got = luau_type_name(L, -1);
        lua_pop(L, 1);
        return std::unexpected(
            ScriptError::invalid_script("result must return a number or nil, got " + got));
    }
    lua_pop(L, 1);
    return out;
}

std::expected<AggregationRangeResult, ScriptError> AggregationScript::evaluate_range(
    std::span<const TimedSample> samples, const ChannelSamples& channels) {
    auto range = start_range();
    if (!range)
        return std::unexpected(range.error());
    if (auto pushed = push_samples(*range, samples, channels); !pushed)
        return std::unexpected(pushed.error());
    return finish_range(*range);
}

const SharedScriptMeta& AggregationScript::declaration() const {
    return impl_->meta;
}

const std::vector<std::string>& AggregationScript::channel_input_names() const {
    return impl_->channel_names;
}

void AggregationScript::set_overall_deadline(std::optional<ExecutionInstant> deadline) {
    impl_->overall_deadline = deadline;
}

ScriptEngine& AggregationScript::engine() {
    return *impl_->engine;
}

}  // namespace kelvanor::telemetry::scripting
