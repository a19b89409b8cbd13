/*
 * Runs a Lua aggregation script over timed samples. load reads the declaration and keeps its
 * callbacks as registry references; after that a range goes through start_range, any number of
 * push_samples calls and finish_range. Runs of plain rows go through a Lua driver in blocks, and
 * other samples are handled one at a time. All ranges of a script share one engine with its
 * deadline and one row buffer, while each range has its own state table. An error while pushing
 * marks the range as failed, and it must be started again.
 */
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

#include <cmath>

#include <lua.hpp>

#include "scripting/aggregation/plain_rows.hpp"
#include "scripting/aggregation/read_only_tables.hpp"
#include "scripting/runtime/host_chunks.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using session_detail::luau_type_name;

constexpr const char* kRangeFailed = "a callback of this range failed; start the range again";
// Samples whose on_sample calls run together in one engine call.
constexpr std::size_t kBlockRows = 1024;

// Compares against the time left before adding, so a huge limit gives the latest instant instead
// of overflowing.
ExecutionInstant deadline_after(std::chrono::nanoseconds limit) {
    ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
    if (limit > ExecutionInstant::max() - now)
        return ExecutionInstant::max();
    return now + limit;
}

// Reads the function field `name` of the declaration table at the stack top.
LuaRef function_field(lua_State* L, const char* name) {
    // Both paths leave the stack as it was, since luaL_ref pops the function it stores. A field
    // that is not a function counts as absent and gives an empty reference.
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return {};
    }
    return LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

}  // namespace

// Lives behind a pointer so that its address stays the same when the AggregationScript is moved;
// the poll hook captures this address.
struct AggregationScript::Impl {
    // The engine goes last: every reference below lives in it.
    std::unique_ptr<ScriptEngine> engine;
    // init and on_gap may stay empty, and callers test them before use. load refuses a script that
    // lacks on_sample or result.
    LuaRef init;
    LuaRef on_sample;
    LuaRef on_gap;
    LuaRef result;
    LuaRef inputs;
    aggregation_detail::ReadOnlyTables tables;
    SharedScriptMeta meta;
    // In the order of the declared inputs. The row columns c1, c2 and so on follow this order, so
    // it must not change after the block path is made.
    std::vector<std::string> channel_names;
    std::chrono::nanoseconds callback_limit{};
    std::uint64_t memory_limit = 0;
    // Caps every callback's own allowance; when unset, only callback_limit applies.
    std::optional<ExecutionInstant> overall_deadline;
    CancelFlag cancel;
    // The block path: the records on_sample receives, the row chunk, and
    // the cell its rows count their callbacks in (registry slot), with the
    // count the deadline was last renewed for.
    ScriptEngine::RecordShape sample_shape;
    ScriptEngine::RecordShape channel_shape;
    ScriptEngine::RecordShape row_shape;
    LuaRef row_driver;
    int callback_cell = LUA_NOREF;
    double deadline_callbacks = 0;
    aggregation_detail::PlainRows rows;

    // This body runs before the members are destroyed, so the engine is still there for the
    // release. The engine is null when load failed to create one.
    ~Impl() {
        if (engine)
            luaL_unref(L(), LUA_REGISTRYINDEX, callback_cell);
    }

    lua_State* L() const { return engine->state(); }

    std::expected<void, ScriptError> refuse_if_cancelled() const {
        if (thread_cancel_requested() || (cancel && cancel->load()))
            return std::unexpected(ScriptError::cancelled());
        return {};
    }

    // Takes the earlier of the two instants: with an allowance of 50 ms and the overall deadline
    // 20 ms away, the callback gets 20 ms.
    void renew_deadline() {
        ExecutionInstant deadline = deadline_after(callback_limit);
        if (overall_deadline && *overall_deadline < deadline)
            deadline = *overall_deadline;
        engine->set_deadline(deadline);
    }

    // Reads slot 1 of the shared cell. It pushes two values and pops two, so it leaves the stack
    // level even when a poll calls it in the middle of a script.
    double callbacks_begun() const {
        lua_rawgeti(L(), LUA_REGISTRYINDEX, callback_cell);
        lua_rawgeti(L(), -1, 1);
        double count = lua_tonumber(L(), -1);
        lua_pop(L(), 2);
        return count;
    }

    // A poll inside a block: a callback begun since the last one gets its
    // own time allowance, as one called alone does.
    void poll_block() {
        if (callback_cell == LUA_NOREF)
            return;
        double count = callbacks_begun();
        // An unchanged count means the same callback is still running. Its deadline is then left
        // alone, or a callback that never ends would be renewed at each poll.
        if (count != deadline_callbacks) {
            deadline_callbacks = count;
            renew_deadline();
        }
    }

    std::expected<void, ScriptError> make_block_path() {
        // A record holds at most 180 fields; more channels go one by one.
        if (channel_names.size() > 170)
            return {};
        lua_State* S = L();
        // Channels get names by position, so a channel called "t" or "dt" cannot clash with the
        // fixed columns. Two channels give t, v, dt, p, c1, c2.
        std::vector<std::string> row_names = {"t", "v", "dt", "p"};
        for (std::size_t c = 1; c <= channel_names.size(); ++c)
            row_names.push_back("c" + std::to_string(c));
        const std::vector<std::string> sample_fields = {"time", "value", "dt", "previous",
                                                        "channels"};
        // The index of "channels" in sample_fields, counted from 0; it must follow any change in
        // that list.
        constexpr std::size_t kChannelsField = 4;
        auto sample = engine->make_record_shape(sample_fields);
        if (!sample)
            return std::unexpected(sample.error());
        auto channel = engine->make_record_shape(channel_names);
        if (!channel)
            return std::unexpected(channel.error());
        auto row = engine->make_record_shape(row_names);
        if (!row)
            return std::unexpected(row.error());
        auto loaded =
            engine->load_chunk(aggregation_detail::plain_rows_driver_source(channel_names.size()),
                               runtime::kRowsChunk);
        if (!loaded)
            return std::unexpected(loaded.error());
        // A sample without channels has none, not an empty record.
        std::optional<std::size_t> nested;
        if (!channel_names.empty())
            nested = kChannelsField;
        auto make_row = engine->make_row_record_maker(sample_fields, nested, channel_names);
        if (!make_row)
            return std::unexpected(make_row.error());
        make_row->push();
        // The cell is a table with one number, starting at 0. It is duplicated because luaL_ref
        // pops what it stores: one reference goes to the registry for callbacks_begun, the other
        // stays as the driver's second argument, so both sides see the same count.
        lua_createtable(S, 1, 0);
        lua_pushinteger(S, 0);
        lua_rawseti(S, -2, 1);
        lua_pushvalue(S, -1);
        callback_cell = luaL_ref(S, LUA_REGISTRYINDEX);
        if (auto made = engine->call(2, 1); !made)
            return std::unexpected(made.error());
        row_driver = LuaRef(S, luaL_ref(S, LUA_REGISTRYINDEX));
        sample_shape = std::move(*sample);
        channel_shape = std::move(*channel);
        row_shape = std::move(*row);
        // Set only after callback_cell is in place, since poll_block reads the count through it.
        engine->set_poll_hook([this] { poll_block(); });
        return {};
    }

    // Runs the rows' on_sample calls in one engine call; each keeps its own
    // time allowance through the polls.
    std::expected<void, ScriptError> run_rows(AggregationRange& range) {
        if (auto refused = refuse_if_cancelled(); !refused)
            return refused;
        // The driver takes the callback, this range's state and the inputs, and returns the
        // function that is then run for each row. It is made anew for each block because the state
        // differs between ranges.
        row_driver.push();
        on_sample.push();
        range.state.push();
        inputs.push();
        if (auto made = engine->call(3, 1); !made)
            return made;
        LuaRef each(L(), luaL_ref(L(), LUA_REGISTRYINDEX));
        // Read before the rows run, so that the first callback of the block shows up as a change
        // at the next poll.
        deadline_callbacks = callbacks_begun();
        renew_deadline();
        auto ran = engine->call_rows(row_shape, each, rows.columns(), rows.size(),
                                     ScriptEngine::RowArguments::Values);
        // Popped before the error is looked at, so both outcomes drop the same value.
        lua_pop(L(), 1);
        if (ran.error)
            return std::unexpected(*ran.error);
        return {};
    }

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

    // Once a quarter of the limit is in use, the garbage of a batch is freed
    // before the next one, so a range's garbage never crowds out the memory
    // its state keeps.
    void collect_past_a_quarter_of_the_limit() {
        if (engine->memory_in_use() > memory_limit / 4)
            lua_gc(L(), LUA_GCCOLLECT, 0);
    }

    void push_optional(const std::optional<double>& value) {
        if (value)
            lua_pushnumber(L(), *value);
        else
            lua_pushnil(L());
    }

    // Leaves one read-only table on the stack as the callback's argument.
    void push_sample_table(const AggregationRange& range, double time, double value,
                           const ChannelSamples& channels) {
        lua_State* S = L();
        lua_createtable(S, 0, 5);
        lua_pushnumber(S, time);
        lua_setfield(S, -2, "time");
        lua_pushnumber(S, value);
        lua_setfield(S, -2, "value");
        // Both fields are left out for the first sample and for the first one after a gap, so the
        // script reads nil there instead of a difference across the gap.
        if (range.has_previous) {
            lua_pushnumber(S, time - range.previous_time);
            lua_setfield(S, -2, "dt");
            lua_pushnumber(S, range.previous_value);
            lua_setfield(S, -2, "previous");
        }
        if (!channel_names.empty()) {
            lua_createtable(S, 0, static_cast<int>(channel_names.size()));
            for (const std::string& name : channel_names) {
                // A channel with no value at this time is set to nil, which in Lua leaves the key
                // out of the table.
                push_optional(channel_value_at_time(channels, name, time));
                lua_setfield(S, -2, name.c_str());
            }
            // Wraps the table on top of the stack, so it must come before the table is stored in
            // the sample.
            engine->wrap_read_only();
            lua_setfield(S, -2, "channels");
        }
        engine->wrap_read_only();
    }

    // Tells the script of a hole in the data: "before" is the time of the last accepted sample,
    // "after" that of the one about to be sent.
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

    // Samples in order: runs of plain rows in blocks, the rest one by one.
    std::expected<void, ScriptError> push_all(AggregationRange& range,
                                              std::span<const TimedSample> samples,
                                              const ChannelSamples& channels) {
        std::size_t next = 0;
        // Without a driver this loop takes every sample, and the block loop below then finds
        // nothing left.
        if (!row_driver.valid()) {
            for (; next < samples.size(); ++next) {
                if (auto one = push_one(range, samples[next], channels); !one)
                    return one;
            }
        }
        while (next < samples.size()) {
            // The buffer is shared by all ranges and blocks, so rows from an earlier block must go
            // first.
            rows.clear();
            next = aggregation_detail::take_plain_rows(
                range, samples, next, channels, channel_names, on_gap.valid(), kBlockRows, rows);
            // The collected rows come before samples[next], so they have to run before push_one or
            // the script would see samples out of order.
            if (rows.size() > 0) {
                if (auto ran = run_rows(range); !ran)
                    return ran;
            }
            // A block short of 1024 rows with samples left has stopped at one it did not take.
            // That one goes through push_one, and stepping past it keeps the loop moving even when
            // the block was empty. A full block simply starts the next: 3000 plain samples run as
            // 1024, 1024 and 952.
            if (next < samples.size() && rows.size() < kBlockRows) {
                if (auto one = push_one(range, samples[next], channels); !one)
                    return one;
                ++next;
            }
        }
        return {};
    }

    std::expected<void, ScriptError> push_one(AggregationRange& range, const TimedSample& sample,
                                              const ChannelSamples& channels) {
        // A sample without a finite time is dropped and changes nothing in the range.
        if (!std::isfinite(sample.time))
            return {};
        // A missing or non-finite value opens a gap, but only once a sample has been accepted, so
        // missing values at the start never lead to on_gap. Clearing has_previous takes dt and
        // previous away from the next sample.
        if (!sample.value || !std::isfinite(*sample.value)) {
            if (range.has_last)
                range.gap_pending = true;
            range.has_previous = false;
            return {};
        }
        // Skips a time equal to or before the last one, so the script sees strictly rising times.
        // This comes before gap_pending is cleared, so a skipped sample does not use up the gap.
        if (range.has_last && !(sample.time > range.last_time))
            return {};
        bool gap = range.gap_pending;
        // Cleared even when the script has no on_gap. With values at times 1 and 3 and none at 2,
        // on_gap gets before 1 and after 3, and then on_sample gets time 3.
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
        // Done only after the callback succeeded, so the next sample's dt and previous refer to
        // one the script really processed.
        range.take_sample(sample.time, *sample.value);
        return {};
    }
};

// The constructor, move and destructor are defined here because unique_ptr needs the complete Impl
// to destroy it.
AggregationScript::AggregationScript(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AggregationScript::AggregationScript(AggregationScript&&) noexcept = default;
AggregationScript::~AggregationScript() = default;

std::expected<AggregationScript, ScriptError> AggregationScript::load(
    std::string_view source, const script_modules::ScriptModules& modules,
    const AggregationArguments& arguments, const ScriptLimits& limits,
    const ScriptSettings& settings) {
    auto impl = std::make_unique<Impl>();
    auto engine = create_engine(limits, modules);
    if (!engine)
        return std::unexpected(engine.error());
    // Stored in Impl before any reference is made, so that on each early return below the
    // references go before the engine does.
    impl->engine = std::move(*engine);
    impl->callback_limit = limits.time_limit;
    impl->memory_limit = limits.memory_limit;
    impl->cancel = current_cancel_flag();
    ScriptEngine& e = *impl->engine;
    lua_State* L = e.state();
    auto declaration = e.run_declaration_chunk(source, "aggregation-script");
    if (!declaration)
        return std::unexpected(declaration.error());
    // The declaration table stays on top while the metadata and callbacks are read from it, and
    // each path out pops it.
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
    // Only channel inputs are listed here; the number inputs are resolved further down into the
    // table the callbacks share.
    for (const ScriptInputDecl& input : meta->inputs) {
        if (input.is_channel())
            impl->channel_names.push_back(input.name);
    }
    auto tables = aggregation_detail::ReadOnlyTables::make(e);
    if (!tables)
        return std::unexpected(tables.error());
    impl->tables = std::move(*tables);
    // Must follow the loop above, because the shapes and the driver source are built from the
    // channel names.
    if (auto block = impl->make_block_path(); !block)
        return std::unexpected(block.error());
    auto numbers = resolve_number_inputs(meta->inputs, arguments, settings);
    if (!numbers)
        return std::unexpected(numbers.error());
    lua_createtable(L, 0, static_cast<int>(numbers->size()));
    for (const auto& [name, value] : *numbers) {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, name.c_str());
    }
    // All callbacks of all ranges receive this one table, so it is frozen before use; a write in
    // one range would otherwise change the inputs of the next.
    if (auto frozen = impl->tables.freeze_top(); !frozen)
        return std::unexpected(frozen.error());
    impl->inputs = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    // Moves the metadata out, so it must come after the last use of its inputs above.
    impl->meta = std::make_shared<const ScriptMeta>(std::move(*meta));
    return AggregationScript(std::move(impl));
}

std::expected<AggregationRange, ScriptError> AggregationScript::start_range() {
    lua_State* L = impl_->L();
    AggregationRange range;
    // Without init the state is a new empty table. No callback runs on this path, so cancellation
    // is tested here instead of in guarded_call.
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
        // The type name is read before the pop takes the value away.
        std::string type = luau_type_name(L, -1);
        lua_pop(L, 1);
        return std::unexpected(
            ScriptError::invalid_script("init must return a state table, got " + type));
    }
    // Catches an init that returns a frozen table such as its own inputs, which on_sample could
    // not write to.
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
    std::expected<void, ScriptError> outcome = impl_->push_all(range, samples, channels);
    // Set for every error, cancellation and timeouts included: the callbacks may have stopped
    // halfway, so the state table can no longer be relied on.
    range.failed = !outcome;
    impl_->collect_past_a_quarter_of_the_limit();
    return outcome;
}

// The state is read-only while result runs and writable again afterwards, so result cannot alter
// it and the range can take more samples later. An error in here does not mark the range as
// failed.
std::expected<AggregationRangeResult, ScriptError> AggregationScript::finish_range(
    AggregationRange& range) {
    if (range.failed)
        return std::unexpected(ScriptError::invalid_script(kRangeFailed));
    lua_State* L = impl_->L();
    // The freeze below comes before guarded_call sets a deadline, and the one left from the last
    // callback may already have passed.
    impl_->engine->set_deadline(deadline_after(impl_->callback_limit));
    range.state.push();
    // Remembers whether the script had made the state read-only itself; if so, it is neither
    // frozen nor thawed here.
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
    // Runs even when result failed, or the state would stay frozen. The state is pushed above the
    // returned value and popped again, so that value is back on top for the checks below.
    if (!was_read_only) {
        range.state.push();
        auto thawed = impl_->tables.thaw_top();
        lua_pop(L, 1);
        // A returned value is on the stack only if the call succeeded, so only then is there one
        // to drop.
        if (!thawed && called)
            lua_pop(L, 1);
        if (!thawed)
            return std::unexpected(thawed.error());
    }
    if (!called)
        return std::unexpected(called.error());
    AggregationRangeResult out{std::nullopt, range.covered_time};
    int type = lua_type(L, -1);
    // Tests the exact type, because lua_isnumber would also accept a string such as "12". A NaN or
    // infinite result is no error and leaves the value empty, just as nil does.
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

// Runs a whole range in one go. The range is local, so after an error nothing of it remains to be
// restarted.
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
    // Counts from the next deadline that is set; one already running is not changed.
    impl_->overall_deadline = deadline;
}

}  // namespace kelvanor::telemetry::scripting
