// `emit(output)`: checks one emission against what the session has seen,
// charges it to the native output budget and appends it to the buffer.
#include <algorithm>
#include <cmath>

#include <lua.hpp>

#include "scripting/session/emit_cells.hpp"
#include "scripting/session/lua_values.hpp"

namespace kelvanor::telemetry::scripting::session_detail {
namespace {

using Refusal = std::unexpected<std::string>;

constexpr const char* kTimestampRefusal =
    "emitted timestamp must be finite and no later than the latest input";

// Raw reads: an output table is plain data, and a metamethod raising here
// would unwind through host frames.
int raw_field(lua_State* L, int table, const char* key) {
    // Leaves the field's value on the stack for the caller to read and pop. `table` must be an
    // absolute index, since the pushed key would shift a relative one.
    lua_pushstring(L, key);
    lua_rawget(L, table);
    return lua_type(L, -1);
}

// Names the type of the value on top of the stack, so it has to be called before that value is
// popped.
std::string field_conversion(lua_State* L, const char* key, std::string_view to) {
    return "field '" + std::string(key) + "': " + conversion_error(luau_type_name(L, -1), to);
}

std::expected<double, std::string> required_number(lua_State* L, int table, const char* key) {
    int type = raw_field(L, table, key);
    // Compares the exact type because Lua's own conversion would also accept a numeric string such
    // as "12".
    if (type != LUA_TNUMBER) {
        std::string message = field_conversion(L, key, "number");
        lua_pop(L, 1);
        return Refusal(message);
    }
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

std::expected<std::optional<double>, std::string> optional_number(lua_State* L, int table,
                                                                  const char* key) {
    int type = raw_field(L, table, key);
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    if (type != LUA_TNUMBER) {
        std::string message = field_conversion(L, key, "number");
        lua_pop(L, 1);
        return Refusal(message);
    }
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

// With `required` set, a successful result holds a text, and callers rely on that when they
// dereference it twice.
std::expected<std::optional<std::string>, std::string> optional_text(lua_State* L, int table,
                                                                     const char* key,
                                                                     bool required) {
    int type = raw_field(L, table, key);
    if (type == LUA_TNIL && !required) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    if (type != LUA_TSTRING) {
        std::string message = field_conversion(L, key, "string");
        lua_pop(L, 1);
        return Refusal(message);
    }
    // Copied before the pop, because the view points into memory owned by Lua, which may collect
    // the string once it is off the stack.
    std::string text(string_at(L, -1));
    lua_pop(L, 1);
    return text;
}

// All or nothing: a cost above what is left changes nothing, and the comparison keeps the unsigned
// budget from wrapping below zero.
std::expected<void, std::string> charge(EmitCells& cells, std::uint64_t cost) {
    if (cells.budget < cost)
        return Refusal("script exceeded the native output storage limit");
    cells.budget -= cost;
    return {};
}

std::expected<void, std::string> emit_value(lua_State* L, EmitCells& cells, double timestamp) {
    auto value = optional_number(L, 1, "value");
    if (!value)
        return Refusal(value.error());
    if (auto charged = charge(cells, kEmittedValueCost); !charged)
        return charged;
    // NaN and infinities are stored as a gap, the same as an absent value, and cost the same.
    std::optional<double> stored = *value && std::isfinite(**value) ? *value : std::nullopt;
    cells.outputs.values.push_back({stored, timestamp});
    return {};
}

std::expected<std::optional<EventValue>, std::string> event_value(lua_State* L) {
    int type = raw_field(L, 1, "value");
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    if (type != LUA_TTABLE) {
        std::string message = field_conversion(L, "value", "table");
        lua_pop(L, 1);
        return Refusal(message);
    }
    // The nested table stays on the stack while its two fields are read, so its position is taken
    // as an absolute index.
    int table = lua_gettop(L);
    auto number = required_number(L, table, "value");
    // The unit is read only if the number was good, so the refusal names the first bad field. Both
    // paths then reach the single pop of the nested table.
    auto unit = number ? optional_text(L, table, "unit", true)
                       : std::expected<std::optional<std::string>, std::string>(std::nullopt);
    lua_pop(L, 1);
    if (!number)
        return Refusal(number.error());
    if (!unit)
        return Refusal(unit.error());
    return EventValue{*number, std::move(**unit)};
}

std::expected<void, std::string> emit_event(lua_State* L, EmitCells& cells, double timestamp) {
    TelemetryEvent event;
    event.timestamp = timestamp;
    auto value = event_value(L);
    if (!value)
        return Refusal(value.error());
    event.value = std::move(*value);
    // Uses the counter before it is advanced, so a session's first event ends in ":0". A refused
    // event does not advance it, and the next accepted one takes the same number.
    event.id = cells.session_name + ":" + std::to_string(cells.event_counter);
    auto end = optional_number(L, 1, "end_timestamp");
    if (!end)
        return Refusal(end.error());
    event.end_timestamp = *end;
    auto type = optional_text(L, 1, "type", true);
    if (!type)
        return Refusal(type.error());
    event.event_type = std::move(**type);
    auto text = optional_text(L, 1, "text", false);
    if (!text)
        return Refusal(text.error());
    event.text = std::move(*text);
    if (auto fault = event.validate())
        return Refusal(*fault);
    // Dereferencing is sound because `emit` has already refused emissions made before any input
    // time is known.
    if (event.effective_end() > *cells.latest_input_time)
        return Refusal("event ends after the latest input");
    std::uint64_t cost = kEmittedEventBaseCost + event.id.size() + event.event_type.size() +
                         (event.value ? event.value->unit.size() : 0) +
                         (event.text ? event.text->size() : 0);
    // Comes after all checks, so a refused event costs nothing; what follows only numbers and
    // stores the event.
    if (auto charged = charge(cells, cost); !charged)
        return charged;
    ++cells.event_counter;
    cells.outputs.events.push_back(std::move(event));
    return {};
}

std::expected<int, std::string> emit(lua_State* L, EmitCells& cells) {
    // Must come first: while a block runs, its rows write their time to the cell, and the
    // timestamp check below needs the current row's time. It also sets the marks for a callback
    // that has not emitted yet.
    read_row_cell(L, cells);
    if (lua_type(L, 1) != LUA_TTABLE) {
        return Refusal("bad argument #1 to 'emit' (" +
                       conversion_error(luau_type_name(L, 1), "table") + ")");
    }
    auto timestamp = required_number(L, 1, "timestamp");
    if (!timestamp)
        return Refusal(timestamp.error());
    if (!std::isfinite(*timestamp) || !cells.latest_input_time ||
        *timestamp > *cells.latest_input_time) {
        return Refusal(kTimestampRefusal);
    }
    // Counts what earlier rows of the same push left as consumed, so a long block is not refused
    // for its total output.
    if (cells.unconsumed() >= kMaxBufferedEmissions)
        return Refusal("script exceeded the output limit; consume emissions between input batches");
    std::expected<void, std::string> emitted;
    switch (cells.kind) {
        case ScriptKind::Math:
            emitted = emit_value(L, cells, *timestamp);
            break;
        case ScriptKind::Events:
            emitted = emit_event(L, cells, *timestamp);
            break;
        case ScriptKind::Aggregation:
            emitted = Refusal("an aggregation script cannot emit");
            break;
    }
    if (!emitted)
        return Refusal(emitted.error());
    return 0;
}

// Marks the buffer where a callback begun since the last mark starts, and
// where its row starts when it is a new row's.
void mark_callback(EmitCells& cells, double callbacks) {
    if (callbacks == cells.marked_callbacks)
        return;
    // Going from 4 to 4.5 is a second callback of the same row, so just the marks move; going from
    // 4.5 to 5 starts a new row, and what came before stops counting towards the output limit.
    if (std::floor(callbacks) != std::floor(cells.marked_callbacks))
        cells.begin_row();
    cells.marked_callbacks = callbacks;
    cells.mark_outputs();
}

}  // namespace

std::optional<double> read_row_cell(lua_State* L, EmitCells& cells) {
    if (!cells.block_running)
        return std::nullopt;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cells.row_cell);
    lua_rawgeti(L, -1, kCellLatestTime);
    lua_rawgeti(L, -2, kCellCallbacks);
    // With both fields pushed, the time is at -2 and the count at -1. A time that is not yet a
    // number leaves the known one in place.
    if (lua_type(L, -2) == LUA_TNUMBER)
        cells.latest_input_time = lua_tonumber(L, -2);
    double callbacks = lua_tonumber(L, -1);
    lua_pop(L, 3);
    mark_callback(cells, callbacks);
    return callbacks;
}

void take_fast_emissions(lua_State* L, EmitCells& cells) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cells.row_cell);
    lua_rawgeti(L, -1, kCellBuffered);
    int numbers = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    if (numbers == 0) {
        lua_pop(L, 1);
        return;
    }
    // The count comes from a script table, so it is capped to the array's size before it is used
    // for indexing.
    numbers = std::min(numbers, static_cast<int>(cells.fast_buffer.size()));
    for (int i = 0; i + 3 <= numbers; i += 3) {
        double callbacks = cells.fast_buffer[i];
        double timestamp = cells.fast_buffer[i + 1];
        double number = cells.fast_buffer[i + 2];
        std::optional<double> value;
        if (std::isfinite(number))
            value = number;
        // Marks before the push, so the mark lies in front of the callback's first emission. If
        // that callback fails later, its buffered emissions are dropped with the rest. Each triple
        // carries its own count, as one drain can span several callbacks.
        mark_callback(cells, callbacks);
        // The allowance the fast path had covers every charge.
        cells.budget -= std::min(cells.budget, kEmittedValueCost);
        cells.outputs.values.push_back({value, timestamp});
    }
    // Resetting the count makes the script side write from the start of the buffer again and keeps
    // these emissions from being taken twice.
    lua_pushinteger(L, 0);
    lua_rawseti(L, -2, kCellBuffered);
    lua_pop(L, 1);
}

void set_fast_allowance(lua_State* L, EmitCells& cells) {
    // Stays zero outside a block and for other script kinds, which sends each emission to the
    // host.
    std::uint64_t allowed = 0;
    // The allowance may outlast the row it was set in: later rows have at
    // least as much left, so it never lets one past the limit.
    if (cells.block_running && cells.kind == ScriptKind::Math &&
        cells.unconsumed() < kMaxBufferedEmissions) {
        // The smallest of three limits applies: if a value cost 10 and 25 were left in the budget,
        // 2 more would be allowed, however much room the buffer and the output limit had.
        allowed =
            std::min({cells.budget / kEmittedValueCost, std::uint64_t{kFastEmissions},
                      static_cast<std::uint64_t>(kMaxBufferedEmissions - cells.unconsumed())});
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cells.row_cell);
    lua_pushinteger(L, static_cast<lua_Integer>(allowed));
    lua_rawseti(L, -2, kCellFastAllowance);
    lua_pop(L, 1);
}

HostFunction make_emit_function(EmitCells& cells) {
    // The order matters. Buffered emissions came earlier, so they are stored and marked before
    // this one; reading the cell first would put the current callback's mark ahead of older
    // callbacks' output. The allowance is set last, after a refusal too, because both steps before
    // it may have changed the budget and the buffer. The function keeps a reference, so `cells`
    // must outlive it.
    return [&cells](lua_State* L) -> std::expected<int, std::string> {
        take_fast_emissions(L, cells);
        auto emitted = emit(L, cells);
        set_fast_allowance(L, cells);
        if (emitted)
            return 0;
        // Hands the refusal back as a string; the script side raises it, so no Lua error passes
        // through the C++ frames here.
        lua_pushlstring(L, emitted.error().data(), emitted.error().size());
        return 1;
    };
}

// `t - t == 0` holds only for finite numbers, as NaN and infinities give NaN. Buffer positions
// start at 0 and grow by three, in the layout that `take_fast_emissions` reads: count, time,
// value, with `0 / 0` as the NaN for no value. Each stored emission uses up one of the allowance;
// at zero the host is called, which empties the buffer and sets a new allowance. Level 2 in
// `error` places the refusal at the line that called `emit`.
const char* const kEmitFastPath = R"luau(
local host_emit, cell, buffer = ...
local type, rawget, error, isfrozen = type, rawget, error, table.isfrozen
return function(output)
    local allowed = cell[3]
    if allowed > 0 and type(output) == "table" and not isfrozen(output) then
        local t, v = rawget(output, "timestamp"), rawget(output, "value")
        local latest = cell[1]
        if type(t) == "number" and t - t == 0 and latest ~= nil and t <= latest
            and (v == nil or type(v) == "number") then
            local n = cell[4]
            buffer[n], buffer[n + 1], buffer[n + 2] = cell[2], t, v or 0 / 0
            cell[3], cell[4] = allowed - 1, n + 3
            return
        end
    end
    local refusal = host_emit(output)
    if refusal ~= nil then error(refusal, 2) end
end
)luau";

}  // namespace kelvanor::telemetry::scripting::session_detail
