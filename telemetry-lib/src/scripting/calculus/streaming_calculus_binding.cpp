/*
 * Gives scripts the calculus.derivative and calculus.integral constructors and the helper objects
 * they return. A helper is a userdata holding a StreamingCalculus, and its push method reads a
 * sample table and a value, detects gaps and lap changes, and passes the sample to the window or
 * the integral step. push and flush return a list of points, which may be empty because a
 * derivative comes out later than its sample. Bad arguments and fields are raised as Lua errors.
 */
#include "scripting/calculus/streaming_calculus_binding.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "scripting/calculus/streaming_calculus.hpp"
#include "scripting/series/series_binding.hpp"
#include "scripting/session/lua_values.hpp"

namespace kelvanor::telemetry::scripting::calculus {
namespace {

constexpr const char* kCalculusMetatable = "kelvanor.StreamingCalculus";

using series::raise;
using session_detail::conversion_error;
using session_detail::luau_type_name;

// Accepts self only if its metatable is the registered one, compared by identity, because the cast
// below would misread foreign userdata. raise does not return, so there is no value after it.
StreamingCalculus& check_helper(lua_State* L, std::string_view member) {
    void* data = lua_touserdata(L, 1);
    if (data && lua_getmetatable(L, 1)) {
        luaL_getmetatable(L, kCalculusMetatable);
        bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (same)
            return *static_cast<StreamingCalculus*>(data);
    }
    raise(L, "bad argument #self to 'StreamingCalculus." + std::string(member) + "' (" +
                 conversion_error(luau_type_name(L, 1), "StreamingCalculus") + ")");
}

// Numeric strings count as numbers, as elsewhere in Lua: "12.5" is accepted and "fast" is not.
bool reads_as_number(lua_State* L, int index) {
    int type = lua_type(L, index);
    return type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, index));
}

// Reads an optional number at the stack top and pops it.
std::optional<double> pop_optional_number(lua_State* L, std::string_view what) {
    std::optional<double> out;
    if (reads_as_number(L, -1)) {
        out = lua_tonumber(L, -1);
    } else if (!lua_isnil(L, -1)) {
        // The message is built before the pop because it names the type of the value still on the
        // stack.
        std::string message =
            std::string(what) + ": " + conversion_error(luau_type_name(L, -1), "number");
        lua_pop(L, 1);
        raise(L, message);
    }
    lua_pop(L, 1);
    return out;
}

// Expects the sample table at stack index 2. A nil field gives an empty result, while a field of
// another type raises an error naming it.
std::optional<double> sample_number(lua_State* L, const char* field) {
    lua_getfield(L, 2, field);
    return pop_optional_number(L, std::string("field '") + field + "'");
}

double required_time(lua_State* L) {
    std::optional<double> time = sample_number(L, "time");
    if (!time)
        raise(L, "field 'time': " + conversion_error("nil", "number"));
    return *time;
}

std::optional<std::uint32_t> sample_lap(lua_State* L) {
    std::optional<double> lap = sample_number(L, "lap");
    if (!lap)
        return std::nullopt;
    // Written as a negated range test so that NaN, which fails each comparison, is refused too.
    // Lap 7.0 passes, while 7.5, -1 and 4294967296 raise an error.
    if (!(*lap >= 0.0 && *lap <= 4294967295.0) || std::floor(*lap) != *lap)
        raise(L, "field 'lap': " + conversion_error("number", "u32"));
    return static_cast<std::uint32_t>(*lap);
}

// Follows Lua truth: nil and false are false, but a 0 counts as true.
bool sample_flag(lua_State* L, const char* field) {
    lua_getfield(L, 2, field);
    bool flag = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return flag;
}

std::optional<double> coordinate_of(lua_State* L, const StreamingCalculus& helper, double time) {
    switch (helper.axis) {
        case CalculusAxis::Time:
            return time;
        case CalculusAxis::DistanceTraveled:
            return sample_number(L, "distance_traveled");
        case CalculusAxis::TrackDistance: {
            std::optional<double> distance = sample_number(L, "track_distance");
            // With 5000 added up from earlier laps, a track distance of 20 becomes 5020.
            if (distance)
                return *distance + helper.track_offset;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A point without a value becomes a record with just its timestamp, so scripts see nil in value.
void push_points(lua_State* L, const std::vector<CalculusPoint>& points) {
    lua_createtable(L, static_cast<int>(points.size()), 0);
    int i = 1;
    for (const CalculusPoint& point : points) {
        lua_createtable(L, 0, 2);
        lua_pushnumber(L, point.time);
        lua_setfield(L, -2, "timestamp");
        if (point.value) {
            lua_pushnumber(L, *point.value);
            lua_setfield(L, -2, "value");
        }
        lua_rawseti(L, -2, i++);
    }
}

// The first sample is never a change. Later, going from a lap number to none, or back, counts as
// one.
bool lap_changed(const StreamingCalculus& helper, std::optional<std::uint32_t> lap) {
    if (!helper.seen)
        return false;
    return helper.previous_lap != lap;
}

int push(lua_State* L) {
    StreamingCalculus& helper = check_helper(L, "push");
    if (lua_type(L, 2) != LUA_TTABLE)
        raise(L, "bad argument #1 to 'StreamingCalculus.push' (" +
                     conversion_error(luau_type_name(L, 2), "table") + ")");
    // A copy goes on top because pop_optional_number reads and removes the stack top.
    lua_pushvalue(L, 3);
    std::optional<double> value = pop_optional_number(L, "bad argument #2 to 'push'");
    double time = required_time(L);
    std::optional<std::uint32_t> lap = sample_lap(L);
    bool changed = lap_changed(helper, lap);
    std::optional<double> dt = sample_number(L, "dt");
    bool verified = sample_flag(L, "lap_boundary_verified");

    std::vector<CalculusPoint> points;
    // Without dt, or at a lap change that is not verified, the sample does not continue the
    // previous one. The derivative finishes its run and the integral forgets its last point, so
    // nothing is computed across the break; the integral's total stays.
    if (helper.seen && (!dt || (changed && !verified))) {
        if (helper.kind == CalculusKind::Derivative)
            helper.window.flush_into(points);
        helper.integral.previous.reset();
    }
    // Must come before coordinate_of, which reads the offset. After 4990 on a 5000 m lap, a
    // distance of 10 then gives 5010, so the window sees a rising coordinate and continues its
    // run.
    if (changed && verified && helper.axis == CalculusAxis::TrackDistance) {
        if (std::optional<double> length = sample_number(L, "track_length"))
            helper.track_offset += *length;
    }
    std::optional<double> coordinate = coordinate_of(L, helper, time);
    if (helper.kind == CalculusKind::Integral) {
        bool reset = changed && helper.lap_scope;
        // Without a lap start time the boundary is the sample's own time. The whole interval then
        // belongs to the old lap, and the new one starts from zero at this sample.
        double boundary = time;
        if (reset) {
            if (std::optional<double> start = sample_number(L, "lap_start_time"))
                boundary = *start;
        }
        points.push_back(integral_step(helper.integral, time, coordinate, value, reset, boundary));
    } else {
        helper.window.push_into(time, coordinate, value, points);
    }
    // Stored after the comparisons above, which need the previous sample's lap and seen flag.
    helper.previous_lap = lap;
    helper.seen = true;
    push_points(L, points);
    return 1;
}

// Ends the current run without ending the helper: a derivative returns its pending points, an
// integral returns an empty list and keeps its total, and the lap and track offset stay for later
// pushes.
int flush(lua_State* L) {
    StreamingCalculus& helper = check_helper(L, "flush");
    helper.integral.previous.reset();
    std::vector<CalculusPoint> points;
    if (helper.kind == CalculusKind::Derivative)
        helper.window.flush_into(points);
    push_points(L, points);
    return 1;
}

// Returns the helper to its state after construction, keeping kind, axis and scope. Samples
// pending in the window are dropped without points, so a script that wants them must flush first.
int reset(lua_State* L) {
    StreamingCalculus& helper = check_helper(L, "reset");
    helper.window.clear();
    helper.integral = {};
    helper.previous_lap.reset();
    helper.seen = false;
    helper.track_offset = 0.0;
    return 0;
}

// Runs only the destructor, since Lua owns and frees the memory block itself.
int helper_gc(lua_State* L) {
    static_cast<StreamingCalculus*>(lua_touserdata(L, 1))->~StreamingCalculus();
    return 0;
}

void register_calculus_type(lua_State* L) {
    // A result of 0 means the metatable is already registered, so repeated calls leave it as it
    // is.
    if (luaL_newmetatable(L, kCalculusMetatable) == 0) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    const luaL_Reg methods[] = {{"push", push}, {"flush", flush}, {"reset", reset}};
    for (const auto& reg : methods) {
        lua_pushcfunction(L, reg.func);
        lua_setfield(L, -2, reg.name);
    }
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, helper_gc);
    lua_setfield(L, -2, "__gc");
    // Hidden from scripts: its __gc called on a helper still held would destroy it under them.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

// Argument `position` as a string, or nothing when nil or absent.
std::optional<std::string> optional_text(lua_State* L, int position, const char* function) {
    int type = lua_type(L, position);
    if (type == LUA_TNONE || type == LUA_TNIL)
        return std::nullopt;
    // A number is taken in its text form, and the explicit length keeps embedded zero bytes.
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, position, &length);
        return std::string(text, length);
    }
    raise(L, "bad argument #" + std::to_string(position) + " to '" + function + "' (" +
                 conversion_error(luau_type_name(L, position), "string") + ")");
}

CalculusAxis parse_axis(lua_State* L, const std::optional<std::string>& text) {
    if (!text || *text == "time")
        return CalculusAxis::Time;
    if (*text == "distance_traveled")
        return CalculusAxis::DistanceTraveled;
    if (*text == "track_distance")
        return CalculusAxis::TrackDistance;
    raise(L, "Axis must be time, distance_traveled, or track_distance");
}

// A missing scope means lap, where the total restarts at each lap change; outing lets it run on.
bool parse_lap_scope(lua_State* L, const std::optional<std::string>& text) {
    if (!text || *text == "lap")
        return true;
    if (*text == "outing")
        return false;
    raise(L, "Integral scope must be lap or outing");
}

// calculus.derivative(axis) and calculus.integral(axis, scope); upvalue 1
// holds the kind.
int construct(lua_State* L) {
    auto kind = static_cast<CalculusKind>(lua_tointeger(L, lua_upvalueindex(1)));
    const char* function =
        kind == CalculusKind::Derivative ? "calculus.derivative" : "calculus.integral";
    std::optional<std::string> axis_text = optional_text(L, 1, function);
    std::optional<std::string> scope_text = optional_text(L, 2, function);
    // The arguments are checked on a local helper first, so a bad axis or scope raises an error
    // before a userdata exists. The scope is checked for derivatives too, although only the
    // integral uses it.
    StreamingCalculus helper;
    helper.kind = kind;
    helper.axis = parse_axis(L, axis_text);
    helper.lap_scope = parse_lap_scope(L, scope_text);
    void* data = lua_newuserdata(L, sizeof(StreamingCalculus));
    // Copy-constructs the helper inside the block that Lua allocated.
    new (data) StreamingCalculus(helper);
    register_calculus_type(L);
    luaL_getmetatable(L, kCalculusMetatable);
    // Attached after construction, so that __gc can only meet a finished object.
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace

// Leaves one new table on the stack. Both entries are the same C function and differ just in the
// kind held as upvalue.
void push_calculus_table(lua_State* L) {
    register_calculus_type(L);
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(CalculusKind::Derivative));
    lua_pushcclosure(L, construct, 1);
    lua_setfield(L, -2, "derivative");
    lua_pushinteger(L, static_cast<lua_Integer>(CalculusKind::Integral));
    lua_pushcclosure(L, construct, 1);
    lua_setfield(L, -2, "integral");
}

}  // namespace kelvanor::telemetry::scripting::calculus
