// The calling protocol of a streaming script: which callback runs when, with
// which read-only tables, under which deadline, and what a failure closes.
#include "telemetry-lib/scripting/session/script_session.hpp"

#include <cmath>
#include <functional>

#include <lua.hpp>

#include "scripting/runtime/host_chunks.hpp"
#include "scripting/session/emit_cells.hpp"
#include "scripting/session/lua_values.hpp"
#include "scripting/session/sample_block.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using session_detail::conversion_error;
using session_detail::luau_type_name;

// Loaded before the user's chunk runs, so the globals it captures are the
// library's own. It returns the `predefined` proxy of samples without an
// outing (read-only, metatable hidden), the caller of record-argument
// callbacks, and the maker of a proxy over a sample's own lookup.
constexpr const char* kSessionDriver = R"luau(
local lookup = ...
local setmetatable, error = setmetatable, error
local function readonly() error("attempt to modify a readonly table", 2) end
local function make_proxy(read)
    return setmetatable({}, {
        __index = function(_, name) return read(name) end,
        __newindex = readonly,
        __metatable = false,
    })
end
local function call_record(f, state, emit, build, ...)
    f(state, build(...), emit)
end
return make_proxy(lookup), call_record, make_proxy
)luau";

// The fields of the sample record, in the order the host passes them.
const std::vector<std::string> kSampleFields = {
    "time",
    "unix_time",
    "dt",
    "channels",
    "predefined",
    "distance_traveled",
    "track_distance",
    "lap_start_time",
    "lap_boundary_verified",
    "track_length",
    "lap",
    "lap_time",
};
// Must equal the size of kSampleFields. call_on_sample uses it to count its arguments, so adding a
// field means changing both, along with the parameter list in sample_driver_source.
constexpr int kSampleFieldCount = 12;
// Zero-based: time is 0, unix_time 1, dt 2, channels 3. make_row_record_maker nests the channel
// record at this position.
constexpr std::size_t kChannelsField = 3;  // in kSampleFields

// A driver that builds the channels record and the sample record and calls
// on_sample in one protected call, for a fixed number of channels.
std::string sample_driver_source(std::size_t channel_count) {
    // For two channels this becomes "c1, c2". The names are positional, so channel names chosen by
    // a user never end up in generated source.
    std::string channels;
    for (std::size_t i = 1; i <= channel_count; ++i)
        channels += (i > 1 ? ", c" : "c") + std::to_string(i);
    // The leading comma is added only when there are channels. With none, the parameter list ends
    // at lt and the inner call is build_channels() without arguments.
    std::string params = channel_count ? ", " + channels : std::string();
    // The outer chunk takes the two record builders once and returns the function run for each
    // sample. The channels come last in the parameters but fourth in build_sample, which matches
    // kSampleFields.
    return "local build_sample, build_channels = ...\n"
           "return function(f, state, emit, t, u, dt, p, d1, d2, ls, lv, tl, lp, lt" +
           params +
           ")\n"
           "    f(state, build_sample(t, u, dt, build_channels(" +
           channels +
           "), p, d1, d2, ls, lv, tl, lp, lt), emit)\n"
           "end\n";
}

// Pushes exactly one value in either case, so callers can count arguments without looking at which
// optionals are set. NaN and infinities pass through unchanged, unlike in push_finite.
void push_optional(lua_State* L, const std::optional<double>& value) {
    if (value)
        lua_pushnumber(L, *value);
    else
        lua_pushnil(L);
}

// NaN and infinities become nil as well, so a script needs only a nil test to spot an unusable
// reading.
void push_finite(lua_State* L, const std::optional<double>& value) {
    if (value && std::isfinite(*value))
        lua_pushnumber(L, *value);
    else
        lua_pushnil(L);
}

ScriptError closed_error() {
    return ScriptError::invalid_script("script session is closed");
}

// A `predefined` lookup: the name (argument 1) read through `source`, nil for
// every name without one. A name is text; a number stands for its text, and
// any other key is refused as the library refuses converting it.
std::expected<int, std::string> read_predefined(lua_State* L, PredefinedSource* source) {
    // The type is tested before any conversion because a Lua string conversion would change a
    // number key in place.
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER)
        return std::unexpected(conversion_error(luau_type_name(L, 1), "string"));
    // Default construction holds an empty optional, not an error. With a null source neither
    // branch below runs, so every acceptable key reads as nil.
    std::expected<std::optional<double>, std::string> value;
    if (source && lua_type(L, 1) == LUA_TSTRING)
        value = source->lookup(session_detail::string_at(L, 1));
    else if (source)
        value = source->lookup(session_detail::shortest_number_text(lua_tonumber(L, 1)));
    if (!value)
        return std::unexpected(value.error());
    push_finite(L, *value);
    return 1;
}

}  // namespace

// Lives on the heap behind a unique_ptr, so its address stays fixed while the poll hook and the
// emit function refer into it. The finished and failed flags are the two ways a session closes,
// and call_callback refuses to run anything once either is set.
struct ScriptSession::State {
    // Declared first: `emit` and the proxy's lookup point into these, and the
    // engine below is destroyed before them.
    session_detail::EmitCells cells;
    ScriptLimits limits;
    // Caps every deadline that renew_deadline sets. While empty, a callback is bounded by
    // limits.time_limit alone.
    std::optional<ExecutionInstant> overall_deadline;
    // Time of the last sample whose on_sample step succeeded, used for dt. It is empty before the
    // first sample and after a gap, and dt is nil then.
    std::optional<double> previous_time;
    // The lap the script was last told about. It changes after on_lap has succeeded, so during
    // that call it still holds the previous lap.
    std::optional<std::uint32_t> current_lap;
    bool finished = false;
    bool failed = false;
    ScriptMeta meta;

    // Declared before the references below, since members are destroyed in reverse order and a
    // reference must be released while its Lua state still exists.
    std::unique_ptr<ScriptEngine> engine;
    // Registry references; released before the engine.
    LuaRef declaration;
    // The table init returned, or an empty one. It is handed to each callback as its state
    // argument, and it is how a script carries data between calls.
    LuaRef script_state;
    LuaRef emit;
    LuaRef proxy;
    LuaRef call_record;
    LuaRef make_proxy;
    ScriptEngine::RecordShape lap_shape;
    ScriptEngine::RecordShape gap_shape;
    ScriptEngine::RecordShape end_shape;
    ScriptEngine::RecordShape sample_shape;
    ScriptEngine::RecordShape channel_shape;
    // Generated for the number of channels in channel_names and bound to channel_shape. The three
    // are replaced together in ensure_channel_shape.
    LuaRef sample_driver;
    std::vector<std::string> channel_names;
    // The block path: its row shape and driver, for `block_names`.
    ScriptEngine::RecordShape block_shape;
    LuaRef block_driver;
    std::vector<std::string> block_names;
    // The callback count that the deadline was last renewed for.
    double deadline_callbacks = 0;

    ~State() {
        // The engine is null when create_engine failed during open, and L() would then dereference
        // a null pointer.
        if (engine) {
            luaL_unref(L(), LUA_REGISTRYINDEX, cells.row_cell);
        }
        block_driver = {};
        block_shape = {};
        sample_driver = {};
        channel_shape = {};
        sample_shape = {};
        end_shape = {};
        gap_shape = {};
        lap_shape = {};
        call_record = {};
        make_proxy = {};
        proxy = {};
        emit = {};
        script_state = {};
        declaration = {};
        // Last, once no reference is left. Whatever the engine tears down may still point into
        // cells, which is destroyed after this body.
        engine.reset();
    }

    lua_State* L() const { return engine->state(); }

    // Gives the next stretch of script code a full time_limit from now, cut back to the overall
    // deadline. With a 5 s limit and an overall deadline 2 s away, the engine gets 2 s.
    void renew_deadline() {
        ExecutionInstant now = execution_clock_tick(std::chrono::steady_clock::now());
        // Compares against the room left before adding, because now + time_limit would overflow
        // for a very large limit.
        ExecutionInstant deadline = limits.time_limit > ExecutionInstant::max() - now
                                        ? ExecutionInstant::max()
                                        : now + limits.time_limit;
        if (overall_deadline && *overall_deadline < deadline)
            deadline = *overall_deadline;
        engine->set_deadline(deadline);
    }

    // Pushes the declaration's callback `name`: true for a function, false
    // (nothing pushed) for nil.
    std::expected<bool, ScriptError> push_callback(const char* name) {
        lua_State* L = this->L();
        declaration.push();
        int table = lua_gettop(L);
        // A metatable can have an __index that runs script code and raises, so the read has to be
        // protected. A plain table has no such hook and is read directly.
        if (lua_getmetatable(L, table)) {
            lua_pop(L, 1);
            if (auto got = session_detail::protected_get(*engine, table, name); !got) {
                // Cuts the stack back to below the declaration table, whatever the failed read
                // left above it.
                lua_settop(L, table - 1);
                return std::unexpected(got.error());
            }
        } else {
            lua_getfield(L, table, name);
        }
        // Takes the table out from under the value, so a found function is the one thing left for
        // the caller.
        lua_remove(L, table);
        int type = lua_type(L, -1);
        if (type == LUA_TFUNCTION)
            return true;
        // The type name is read before the pop, while the value is still on the stack.
        std::string got = luau_type_name(L, -1);
        lua_pop(L, 1);
        if (type == LUA_TNIL)
            return false;
        return std::unexpected(
            ScriptError::runtime(std::nullopt, conversion_error(got, "function")));
    }

    // Calls callback `name` through `driver` with what `push_arguments`
    // pushes after (f, state, emit). A failure discards the call's emissions
    // and closes the session.
    std::expected<void, ScriptError> call_callback(const char* name, const LuaRef& driver,
                                                   const std::function<int()>& push_arguments) {
        // Checked before anything is pushed, so a closed session leaves the Lua stack untouched.
        if (finished || failed)
            return std::unexpected(closed_error());
        // Comes before the lookup, because push_callback can itself run script code through a
        // metatable and needs a fresh allowance too.
        renew_deadline();
        auto found = push_callback(name);
        if (!found)
            return std::unexpected(found.error());
        // A callback the script does not define counts as success. The caller goes on to update
        // its lap and time as if it had run.
        if (!*found)
            return {};
        lua_State* L = this->L();
        driver.push();
        // push_callback left the function on top, so the driver is moved beneath it. The stack
        // then reads driver, f, state, emit, followed by the arguments.
        lua_insert(L, -2);
        script_state.push();
        emit.push();
        int count = push_arguments();
        // The sizes are taken just before the call so that a failure removes this call's outputs
        // and no earlier ones. With 4 values stored and 2 more emitted before an error, the resize
        // goes back to 4.
        std::size_t values_before = cells.outputs.values.size();
        std::size_t events_before = cells.outputs.events.size();
        // The 3 stands for f, state and emit. on_gap pushes its builder and three fields, so it
        // calls with 7 arguments.
        auto called = engine->call(3 + count, 0);
        if (!called) {
            cells.outputs.values.resize(values_before);
            cells.outputs.events.resize(events_before);
            failed = true;
            return std::unexpected(called.error());
        }
        return {};
    }

    std::expected<void, ScriptError> call_record_callback(const char* name,
                                                          const ScriptEngine::RecordShape& shape,
                                                          const std::function<void()>& push_fields,
                                                          int field_count) {
        // The builder is passed as the fourth argument and run by call_record, so building the
        // record falls under the same protected call and deadline as the callback. push_fields
        // must push exactly field_count values, in the order of the shape's names.
        return call_callback(name, call_record, [&] {
            shape.build.push();
            push_fields();
            return 1 + field_count;
        });
    }

    std::expected<void, ScriptError> ensure_channel_shape(const ScriptSample& sample) {
        // The validity test matters for a first sample without channels: the names match as two
        // empty lists although no driver exists yet.
        bool same = channel_names.size() == sample.channels.size() && sample_driver.valid();
        // Order counts as well as content, because values are passed by position. The same
        // channels in another order lead to a new shape and driver.
        for (std::size_t i = 0; same && i < channel_names.size(); ++i)
            same = channel_names[i] == sample.channels[i].first;
        if (same)
            return {};
        std::vector<std::string> names;
        names.reserve(sample.channels.size());
        for (const auto& [name, value] : sample.channels)
            names.push_back(name);
        auto shape = engine->make_record_shape(names);
        if (!shape)
            return std::unexpected(shape.error());
        if (auto loaded =
                engine->load_chunk(sample_driver_source(names.size()), runtime::kSampleChunk);
            !loaded) {
            return std::unexpected(loaded.error());
        }
        // Pushed in the order the generated chunk unpacks them: build_sample, then build_channels.
        // sample_shape must already exist, which make_shapes sees to during open.
        sample_shape.build.push();
        shape->build.push();
        if (auto made = engine->call(2, 1); !made)
            return std::unexpected(made.error());
        // The cached driver, shape and names are replaced only after each fallible step has
        // succeeded, so a failure leaves the former set consistent.
        sample_driver = LuaRef(L(), luaL_ref(L(), LUA_REGISTRYINDEX));
        channel_shape = std::move(*shape);
        channel_names = std::move(names);
        return {};
    }

    void drop_unmarked_outputs() {
        cells.outputs.values.resize(cells.values_mark);
        cells.outputs.events.resize(cells.events_mark);
    }

    // A poll inside a block: a callback begun since the last one gets its
    // own time allowance, as one pushed alone does.
    void poll_block() {
        auto callbacks = session_detail::read_row_cell(L(), cells);
        // An unchanged count means the same callback is still running. It keeps its deadline, so a
        // callback that loops forever cannot extend its own time through polling.
        if (callbacks && *callbacks != deadline_callbacks) {
            deadline_callbacks = *callbacks;
            renew_deadline();
        }
    }

    // Opens the cell for a block: its time starts at the newest input time.
    void open_row_cell() {
        lua_State* L = this->L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, cells.row_cell);
        // Writes nil when no input has been accepted yet, which also clears a value left by an
        // earlier block.
        push_optional(L, cells.latest_input_time);
        lua_rawseti(L, -2, session_detail::kCellLatestTime);
        lua_pop(L, 1);
        cells.block_running = true;
        session_detail::set_fast_allowance(L, cells);
    }

    // The block's last reading: its emissions, the newest input time and the
    // mark of the callback it stopped in.
    void close_row_cell() {
        session_detail::take_fast_emissions(L(), cells);
        session_detail::read_row_cell(L(), cells);
        // Later polls compare against this count, so the next block starts from the callback this
        // one ended in.
        deadline_callbacks = cells.marked_callbacks;
        cells.block_running = false;
        session_detail::set_fast_allowance(L(), cells);
    }

    // The block path's driver for the block's channel names, made once per set.
    std::expected<void, ScriptError> ensure_block_driver(const SampleBlock& block) {
        if (block_driver.valid() && block_names == block.channel_names)
            return {};
        // A sample with names and no values is enough for ensure_channel_shape. That also readies
        // the driver call_on_sample needs if the block has to continue row by row.
        ScriptSample names;
        for (const auto& name : block.channel_names)
            names.channels.emplace_back(name, std::nullopt);
        if (auto shaped = ensure_channel_shape(names); !shaped)
            return shaped;
        auto shape = engine->make_record_shape(
            session_detail::block_field_names(block.channel_names.size()));
        if (!shape)
            return std::unexpected(shape.error());
        // The sample's fields, with its channels as the nested record.
        auto make_row =
            engine->make_row_record_maker(kSampleFields, kChannelsField, block.channel_names);
        if (!make_row)
            return std::unexpected(make_row.error());
        auto loaded = engine->load_host_chunk(
            session_detail::block_driver_source(block.channel_names.size()), runtime::kBlockChunk);
        if (!loaded)
            return std::unexpected(loaded.error());
        // The four values are the arguments of the block chunk, in order: row record maker, lap
        // record builder, shared predefined proxy and row cell.
        make_row->push();
        lap_shape.build.push();
        proxy.push();
        lua_rawgeti(L(), LUA_REGISTRYINDEX, cells.row_cell);
        if (auto made = engine->call(4, 1); !made)
            return std::unexpected(made.error());
        // Stored last, as in ensure_channel_shape, so block_driver and block_names change together
        // or not at all.
        block_driver = LuaRef(L(), luaL_ref(L(), LUA_REGISTRYINDEX));
        block_shape = std::move(*shape);
        block_names = block.channel_names;
        return {};
    }

    bool declaration_has_metatable() {
        declaration.push();
        bool has = lua_getmetatable(L(), -1) != 0;
        // lua_getmetatable pushes a value only when there is one, so two values are popped in that
        // case and one otherwise.
        lua_pop(L(), has ? 2 : 1);
        return has;
    }

    struct BlockStop {
        int code = 0;         // 0: every row ran; 1: before on_lap; 2: before on_sample
        // Counted from 1, as in Lua: row 5 here is index 4 in the block. push_samples subtracts
        // the 1.
        std::size_t row = 0;  // the row it stopped at
    };

    // Runs rows 0..rows-1 of the block through the driver in one engine call.
    std::expected<BlockStop, ScriptError> run_block(const SampleBlock& block, std::size_t rows,
                                                    std::size_t& completed) {
        lua_State* L = this->L();
        renew_deadline();
        block_driver.push();
        declaration.push();
        script_state.push();
        emit.push();
        // The driver starts from the session's lap and previous time, so a lap that continues from
        // the last push is not announced again and the first dt is right.
        push_optional(L, current_lap ? std::optional<double>(*current_lap) : std::nullopt);
        push_optional(L, previous_time);
        if (auto made = engine->call(5, 2); !made)
            return std::unexpected(made.error());
        // The call returned two functions and luaL_ref pops the top one, so the second result is
        // taken first.
        LuaRef outcome(L, luaL_ref(L, LUA_REGISTRYINDEX));
        LuaRef each(L, luaL_ref(L, LUA_REGISTRYINDEX));
        // Renewed again so that the time spent setting up the driver is not charged to the first
        // row.
        renew_deadline();
        // Must come before the rows run: drop_unmarked_outputs cuts back to these marks, and stale
        // ones could remove outputs from before the block.
        cells.mark_outputs();
        open_row_cell();
        auto ran = engine->call_rows(block_shape, each, block.columns(), rows,
                                     ScriptEngine::RowArguments::Values);
        lua_pop(L, 1);
        // Done before the error check on purpose. Buffered emissions have to reach cells.outputs
        // and the marks have to be read before drop_unmarked_outputs can cut at the right place.
        close_row_cell();
        // Set on failure too, so the caller can report how many rows were completed before the
        // error.
        completed = ran.rows_done;
        if (ran.error) {
            drop_unmarked_outputs();
            failed = true;
            return std::unexpected(*ran.error);
        }
        // The outcome function returns four values: stop code, row, current lap and previous time.
        // They sit at -4 to -1 on the stack.
        outcome.push();
        if (auto read = engine->call(0, 4); !read)
            return std::unexpected(read.error());
        BlockStop stop{static_cast<int>(lua_tointeger(L, -4)),
                       static_cast<std::size_t>(lua_tointeger(L, -3))};
        // Reset first, so a nil from the driver means no lap. The same goes for previous_time
        // below, and row-by-row pushing then resumes from where the block stopped.
        current_lap.reset();
        if (lua_isnumber(L, -2))
            current_lap = static_cast<std::uint32_t>(lua_tonumber(L, -2));
        previous_time.reset();
        if (lua_isnumber(L, -1))
            previous_time = lua_tonumber(L, -1);
        lua_pop(L, 4);
        return stop;
    }

    std::expected<void, ScriptError> call_on_lap(const ScriptSample& sample) {
        // The lap may have begun between two samples, so its own start time is preferred. The
        // sample's time stands in when the start is unknown.
        double time = sample.lap_start_time.value_or(sample.time);
        return call_record_callback(
            "on_lap", lap_shape,
            [&] {
                lua_State* L = this->L();
                lua_pushnumber(L, time);
                push_optional(L, current_lap ? std::optional<double>(*current_lap) : std::nullopt);
                push_optional(L, sample.lap ? std::optional<double>(*sample.lap) : std::nullopt);
            },
            3);
    }

    // A proxy over one sample's own predefined source, which it keeps, so
    // that a sample the script keeps reads its own row and lap later on.
    std::expected<LuaRef, ScriptError> make_sample_proxy(std::shared_ptr<PredefinedSource> source) {
        make_proxy.push();
        // The closure owns a share of the source, so the source lives as long as the Lua function
        // does, even after the caller has let go of its pointer.
        engine->push_host_function([source = std::move(source)](lua_State* L) {
            return read_predefined(L, source.get());
        });
        if (auto made = engine->call(1, 1); !made)
            return std::unexpected(made.error());
        return LuaRef(L(), luaL_ref(L(), LUA_REGISTRYINDEX));
    }

    std::expected<void, ScriptError> call_on_sample(
        const ScriptSample& sample, std::shared_ptr<PredefinedSource> predefined = nullptr) {
        // Tested here as well as in call_callback, because shaping the channels and making the
        // proxy already run code in the engine.
        if (finished || failed)
            return std::unexpected(closed_error());
        if (auto shaped = ensure_channel_shape(sample); !shaped) {
            failed = true;
            return std::unexpected(shaped.error());
        }
        LuaRef own_proxy;
        if (predefined) {
            auto made = make_sample_proxy(std::move(predefined));
            if (!made) {
                failed = true;
                return std::unexpected(made.error());
            }
            own_proxy = std::move(*made);
        }
        // The pushes below must follow the parameter list in sample_driver_source: t, u, dt, p,
        // d1, d2, ls, lv, tl, lp, lt, then the channels.
        return call_callback("on_sample", sample_driver, [&] {
            lua_State* L = this->L();
            lua_pushnumber(L, sample.time);
            push_finite(L, sample.unix_time);
            // With a previous time of 10.0 and a sample at 10.25, dt is 0.25.
            push_optional(L, previous_time ? std::optional<double>(sample.time - *previous_time)
                                           : std::nullopt);
            (own_proxy.valid() ? own_proxy : proxy).push();
            push_optional(L, sample.distance_traveled);
            push_optional(L, sample.track_distance);
            push_optional(L, sample.lap_start_time);
            lua_pushboolean(L, sample.lap_boundary_verified);
            push_optional(L, sample.track_length);
            push_optional(L, sample.lap ? std::optional<double>(*sample.lap) : std::nullopt);
            push_optional(L, sample.lap_time);
            for (const auto& [name, value] : sample.channels)
                push_finite(L, value);
            // The channels field is not pushed as one value, hence the minus 1. Three channels
            // give 11 + 3 = 14 arguments, and call_callback adds f, state and emit.
            return kSampleFieldCount - 1 + static_cast<int>(sample.channels.size());
        });
    }
};

namespace {

using SessionState = ScriptSession::State;

// The cell that the session's script code and the host share, the buffer
// of fast emissions and the `emit` that scripts receive.
std::expected<void, ScriptError> make_emit(SessionState& s) {
    lua_State* L = s.L();
    if (auto loaded = s.engine->load_host_chunk(session_detail::kEmitFastPath, runtime::kEmitChunk);
        !loaded)
        return std::unexpected(loaded.error());
    s.engine->push_host_function(session_detail::make_emit_function(s.cells));
    lua_createtable(L, 4, 0);
    for (int slot : {session_detail::kCellCallbacks, session_detail::kCellFastAllowance,
                     session_detail::kCellBuffered}) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, slot);
    }
    // The copy goes into the registry and the original stays on the stack as an argument, so
    // script and host work on the same table.
    lua_pushvalue(L, -1);
    s.cells.row_cell = luaL_ref(L, LUA_REGISTRYINDEX);
    // The script side writes straight into this C++ array, so cells must outlive the engine.
    if (auto buffer = s.engine->push_writable_doubles(s.cells.fast_buffer.data()); !buffer)
        return std::unexpected(buffer.error());
    if (auto called = s.engine->call(3, 1); !called)
        return std::unexpected(called.error());
    s.emit = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    // Captures the state by reference. This holds because open allocates it once and afterwards
    // moves only the pointer to it.
    s.engine->set_poll_hook([&s] { s.poll_block(); });
    return {};
}

std::expected<void, ScriptError> load_driver(SessionState& s) {
    lua_State* L = s.L();
    if (auto loaded = s.engine->load_chunk(kSessionDriver, runtime::kSessionChunk); !loaded)
        return std::unexpected(loaded.error());
    // A null source makes each valid name read as nil. This lookup backs the shared proxy given to
    // samples that come without a source of their own.
    s.engine->push_host_function([](lua_State* L) { return read_predefined(L, nullptr); });
    if (auto called = s.engine->call(1, 3); !called)
        return std::unexpected(called.error());
    // The chunk returns proxy, call_record, make_proxy, and each luaL_ref pops the last one left,
    // so they are stored in reverse.
    s.make_proxy = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    s.call_record = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    s.proxy = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return {};
}

std::expected<void, ScriptError> make_shape(SessionState& s, ScriptEngine::RecordShape& shape,
                                            const std::vector<std::string>& names) {
    auto made = s.engine->make_record_shape(names);
    if (!made)
        return std::unexpected(made.error());
    shape = std::move(*made);
    return {};
}

// Stops at the first failure. The names in each list fix the order in which the matching callback
// must push its fields.
std::expected<void, ScriptError> make_shapes(SessionState& s) {
    auto made = make_shape(s, s.lap_shape, {"time", "previous", "lap"});
    if (made)
        made = make_shape(s, s.gap_shape, {"before", "after", "reason"});
    if (made)
        made = make_shape(s, s.end_shape, {"time"});
    if (made)
        made = make_shape(s, s.sample_shape, kSampleFields);
    return made;
}

// Builds the read-only params record and calls init with it; the state is
// init's first result, which must be a table, or a new table without init.
std::expected<void, ScriptError> run_init(SessionState& s,
                                          const std::map<std::string, double>& numeric_inputs) {
    lua_State* L = s.L();
    // Names and values come from two passes over the same sorted map, so each value lands in its
    // own field.
    std::vector<std::string> names;
    for (const auto& [name, value] : numeric_inputs)
        names.push_back(name);
    auto params = s.engine->make_record_shape(names);
    if (!params)
        return std::unexpected(params.error());
    auto init = s.push_callback("init");
    if (!init)
        return std::unexpected(init.error());
    if (!*init) {
        lua_newtable(L);
        s.script_state = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
        return {};
    }
    // Built on top of the init function already on the stack, so the finished record is in place
    // as its single argument.
    params->build.push();
    for (const auto& [name, value] : numeric_inputs)
        lua_pushnumber(L, value);
    if (auto built = s.engine->call(static_cast<int>(names.size()), 1); !built) {
        // The waiting init function is still on the stack after a failed build and has to be
        // removed.
        lua_pop(L, 1);
        return std::unexpected(built.error());
    }
    if (auto called = s.engine->call(1, 1); !called)
        return std::unexpected(called.error());
    // An init that returns nothing yields nil here and is refused, so the callbacks can rely on
    // state being a table.
    if (!lua_istable(L, -1)) {
        std::string got = luau_type_name(L, -1);
        lua_pop(L, 1);
        return std::unexpected(ScriptError::runtime(std::nullopt, conversion_error(got, "table")));
    }
    s.script_state = LuaRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return {};
}

std::expected<void, ScriptError> open_state(SessionState& s, std::string_view source,
                                            const std::map<std::string, double>& numeric_inputs) {
    if (auto driver = load_driver(s); !driver)
        return driver;
    if (auto emit = make_emit(s); !emit)
        return emit;
    if (auto shapes = make_shapes(s); !shapes)
        return shapes;
    auto declaration = s.engine->run_declaration_chunk(source, "telemetry-script");
    if (!declaration)
        return std::unexpected(declaration.error());
    s.declaration = std::move(*declaration);
    // The table is pushed just for reading the metadata and popped before the result is examined,
    // so both outcomes leave the stack balanced.
    s.declaration.push();
    auto meta = ScriptMeta::from_table(*s.engine, -1);
    lua_pop(s.L(), 1);
    if (!meta)
        return std::unexpected(meta.error());
    if (meta->kind == ScriptKind::Aggregation) {
        return std::unexpected(ScriptError::invalid_script(
            "an aggregation script has no sample callbacks; choose it as an aggregation"));
    }
    s.meta = std::move(*meta);
    if (auto init = run_init(s, numeric_inputs); !init)
        return init;
    // Set before any callback that receives emit can run; init is called with the params record
    // alone.
    s.cells.kind = s.meta.kind;
    return {};
}

}  // namespace

ScriptSession::ScriptSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr needs the complete State type to destroy it.
ScriptSession::~ScriptSession() = default;

std::expected<std::unique_ptr<ScriptSession>, ScriptError> ScriptSession::open(
    std::string_view source, const script_modules::ScriptModules& modules,
    const std::map<std::string, double>& numeric_inputs, std::string name,
    const ScriptLimits& limits) {
    auto state = std::make_unique<State>();
    state->limits = limits;
    state->cells.session_name = std::move(name);
    auto engine = create_engine(limits, modules);
    if (!engine)
        return std::unexpected(engine.error());
    state->engine = std::move(*engine);
    // One allowance covers the library drivers, the script's own chunk and init, with no overall
    // deadline set yet. limits must be stored before this.
    state->renew_deadline();
    if (auto opened = open_state(*state, source, numeric_inputs); !opened)
        return std::unexpected(opened.error());
    return std::unique_ptr<ScriptSession>(new ScriptSession(std::move(state)));
}

std::expected<void, ScriptError> ScriptSession::push_sample(
    const ScriptSample& sample, std::shared_ptr<PredefinedSource> predefined) {
    State& s = *state_;
    // Equal times are refused too: after 12.5, another 12.5 fails. The refusal happens before any
    // callback and leaves the session open, so a later valid sample is still accepted.
    if (!std::isfinite(sample.time) ||
        (s.cells.latest_input_time && !(*s.cells.latest_input_time < sample.time))) {
        return std::unexpected(ScriptError::invalid_script(
            "sample timestamps must be finite and strictly increasing"));
    }
    if (s.finished || s.failed)
        return std::unexpected(closed_error());
    // Recorded before the callbacks run, so on_end reports the newest accepted time even if the
    // script defines no on_sample.
    s.cells.latest_input_time = sample.time;
    // Gaining, losing or switching a lap all count as a change. A first sample without a lap does
    // not, since both sides are empty.
    bool lap_changed = sample.lap.has_value() != s.current_lap.has_value() ||
                       (sample.lap && *sample.lap != *s.current_lap);
    if (lap_changed) {
        if (auto lap = s.call_on_lap(sample); !lap)
            return lap;
        s.current_lap = sample.lap;
    }
    auto sampled = s.call_on_sample(sample, std::move(predefined));
    if (!sampled)
        return sampled;
    // Updated after the callback, which needs the older value to compute dt.
    s.previous_time = sample.time;
    return {};
}

std::expected<void, ScriptError> ScriptSession::push_samples(const SampleBlock& block,
                                                             std::size_t* pushed) {
    State& s = *state_;
    std::size_t done = 0;
    s.cells.rows_start = s.cells.outputs.size();
    // Each return goes through here, so the row count reaches the caller on failure as well as on
    // success.
    auto report = [&](std::expected<void, ScriptError> result) {
        s.cells.earlier_rows = 0;
        if (pushed)
            *pushed = done;
        return result;
    };
    // Rows up to the first time push_sample would refuse.
    std::size_t accepted = 0;
    std::optional<double> latest = s.cells.latest_input_time;
    // For a fresh session and times 1, 2, 2, 3 this accepts two rows. They run as a block, then
    // push_sample refuses the third and the caller sees two rows pushed.
    while (accepted < block.size() && std::isfinite(block.time[accepted]) &&
           (!latest || *latest < block.time[accepted])) {
        latest = block.time[accepted];
        ++accepted;
    }
    auto push_one_by_one = [&](std::size_t from) -> std::expected<void, ScriptError> {
        for (done = from; done < block.size(); ++done) {
            s.cells.begin_row();
            if (auto one = push_sample(block.sample(done)); !one)
                return one;
        }
        return {};
    };
    // These cases go row by row, so push_sample produces the usual error and a declaration with a
    // metatable gets its protected lookup at each call. An empty block passes through the loop
    // untouched and succeeds.
    if (accepted == 0 || s.finished || s.failed || s.declaration_has_metatable())
        return report(push_one_by_one(0));
    if (auto driver = s.ensure_block_driver(block); !driver) {
        s.failed = true;
        return report(std::unexpected(driver.error()));
    }
    auto stop = s.run_block(block, accepted, done);
    if (!stop)
        return report(std::unexpected(stop.error()));
    // Calling push_sample for this row would repeat the timestamp and lap checks for a row that is
    // already half done.
    if (stop->code == 2) {
        // on_lap ran for this row; only on_sample is left to call.
        done = stop->row - 1;
        ScriptSample sample = block.sample(done);
        if (auto sampled = s.call_on_sample(sample); !sampled)
            return report(sampled);
        s.previous_time = sample.time;
        return report(push_one_by_one(done + 1));
    }
    // Nothing has run for this row yet, so push_sample takes it from the start, on_lap included.
    if (stop->code == 1)
        return report(push_one_by_one(stop->row - 1));
    // Every accepted row ran. If any rows remain, the first is one that push_sample refuses, and
    // its error becomes the result.
    return report(push_one_by_one(accepted));
}

std::expected<void, ScriptError> ScriptSession::push_gap(std::optional<double> after,
                                                         std::string_view reason) {
    State& s = *state_;
    auto called = s.call_record_callback(
        "on_gap", s.gap_shape,
        [&] {
            lua_State* L = s.L();
            push_optional(L, s.previous_time);
            push_optional(L, after);
            // Passes the length explicitly, because a string_view need not end in a null
            // character.
            lua_pushlstring(L, reason.data(), reason.size());
        },
        3);
    if (!called)
        return called;
    // Cleared once on_gap has succeeded, so the next dt is nil instead of spanning the gap. The
    // current lap stays, so resuming in the same lap does not trigger on_lap.
    s.previous_time.reset();
    return {};
}

std::expected<void, ScriptError> ScriptSession::finish() {
    State& s = *state_;
    // A second call succeeds without running on_end again. After a failure, call_callback returns
    // the closed error instead.
    if (s.finished)
        return {};
    auto called = s.call_record_callback(
        "on_end", s.end_shape, [&] { push_optional(s.L(), s.cells.latest_input_time); }, 1);
    if (!called)
        return called;
    // Set after the call, because call_callback would refuse to run on_end on a finished session.
    s.finished = true;
    return {};
}

void ScriptSession::set_overall_deadline(ExecutionInstant deadline) {
    state_->overall_deadline = deadline;
    // Tightens the deadline already in force but does not loosen it. Later renewals pick up the
    // new cap by themselves.
    auto current = state_->engine->deadline();
    if (!current || deadline < *current)
        state_->engine->set_deadline(deadline);
}

void ScriptSession::limit_native_output(std::uint64_t bytes) {
    // Can only lower the budget: from 1000, a limit of 400 gives 400 and a limit of 2000 leaves
    // 1000.
    state_->cells.budget = std::min(state_->cells.budget, bytes);
}

void ScriptSession::refill_native_output(std::uint64_t bytes) {
    std::uint64_t& budget = state_->cells.budget;
    // Saturates at kUnlimitedOutputBudget. Comparing with the remaining room avoids wrapping
    // around, and an unlimited budget stays unlimited.
    budget = bytes > kUnlimitedOutputBudget - budget ? kUnlimitedOutputBudget : budget + bytes;
}

std::uint64_t ScriptSession::native_output_budget() const {
    return state_->cells.budget;
}

ScriptOutputs ScriptSession::take_outputs() {
    ScriptOutputs taken = std::move(state_->cells.outputs);
    // A moved-from object has no guaranteed contents, so the session's outputs are explicitly made
    // empty again.
    state_->cells.outputs = {};
    return taken;
}

void ScriptSession::take_outputs_into(ScriptOutputs& taken) {
    taken.values.clear();
    taken.events.clear();
    // The swap gives the caller's emptied containers to the session, so their storage can be
    // reused when this is called repeatedly with the same object.
    std::swap(taken, state_->cells.outputs);
}

}  // namespace kelvanor::telemetry::scripting
