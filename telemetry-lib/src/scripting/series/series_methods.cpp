#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scripting/series/series_binding.hpp"
#include "scripting/series/series_map_loop.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/calculus/series_calculus.hpp"
#include "telemetry-lib/scripting/series/series_operations.hpp"

// The named methods of Series. Every one returns a new value and leaves the
// Series it is called on as it was.
namespace kelvanor::telemetry::scripting::series {
namespace {

using session_detail::conversion_error;
using session_detail::luau_type_name;

// A gap in the arrays that the map loop reads and writes.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

void push_cells(lua_State* L, SeriesCells cells, const SharedCells& times) {
    push_series(L, {share_cells(std::move(cells)), times});
}

void push_optional(lua_State* L, const std::optional<double>& value) {
    if (value)
        lua_pushnumber(L, *value);
    else
        lua_pushnil(L);
}

// The coordinate of derivative and integrate: nil for the own timestamps.
const SeriesCells& coordinates_for(lua_State* L, const Series& self, std::string_view member) {
    int type = lua_type(L, 2);
    if (type == LUA_TNONE || type == LUA_TNIL)
        return *self.times;
    const Series* coordinate = to_series(L, 2);
    if (!coordinate)
        raise(L, "bad argument #1 to 'Series." + std::string(member) + "' (" +
                     conversion_error(luau_type_name(L, 2), "Series") + ")");
    if (coordinate->size() != self.size())
        raise(L, "Coordinate and value series must have equal lengths");
    return *coordinate->values;
}

int derivative(lua_State* L) {
    const Series& self = check_self(L, "derivative");
    const SeriesCells& coordinates = coordinates_for(L, self, "derivative");
    push_cells(L, calculus::series_derivative(*self.values, coordinates, *self.times), self.times);
    return 1;
}

int integrate(lua_State* L) {
    const Series& self = check_self(L, "integrate");
    const SeriesCells& coordinates = coordinates_for(L, self, "integrate");
    push_cells(L, calculus::series_integral(*self.values, coordinates), self.times);
    return 1;
}

int smooth(lua_State* L) {
    const Series& self = check_self(L, "smooth");
    double amount = check_number_argument(L, 2, 1, "smooth");
    push_cells(L, smoothed(*self.values, *self.times, amount), self.times);
    return 1;
}

int abs(lua_State* L) {
    const Series& self = check_self(L, "abs");
    push_cells(L, absolute(*self.values), self.times);
    return 1;
}

int sqrt(lua_State* L) {
    const Series& self = check_self(L, "sqrt");
    push_cells(L, square_root(*self.values), self.times);
    return 1;
}

int pow(lua_State* L) {
    const Series& self = check_self(L, "pow");
    double exponent = check_number_argument(L, 2, 1, "pow");
    push_cells(L, power(*self.values, exponent), self.times);
    return 1;
}

int clamp(lua_State* L) {
    const Series& self = check_self(L, "clamp");
    double lo = check_number_argument(L, 2, 1, "clamp");
    double hi = check_number_argument(L, 3, 2, "clamp");
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        raise(L, "clamp: invalid bounds " + bound_text(lo) + ".." + bound_text(hi));
    push_cells(L, clamp_cells(*self.values, lo, hi), self.times);
    return 1;
}

// min, max and threshold: a Series of self's length or a constant.
template <SeriesCells (*WithSeries)(const SeriesCells&, const SeriesCells&),
          SeriesCells (*WithNumber)(const SeriesCells&, double)>
int against_operand(lua_State* L, const char* member) {
    const Series& self = check_self(L, member);
    SeriesOperand operand = check_operand(L, 2, member);
    if (operand.series) {
        if (operand.series->size() != self.size())
            raise(L, "series length mismatch: " + std::to_string(self.size()) + " vs " +
                         std::to_string(operand.series->size()));
        push_cells(L, WithSeries(*self.values, *operand.series->values), self.times);
    } else {
        push_cells(L, WithNumber(*self.values, operand.number), self.times);
    }
    return 1;
}

int min(lua_State* L) {
    return against_operand<minimum_with, minimum_with>(L, "min");
}

int threshold(lua_State* L) {
    return against_operand<threshold_cells, threshold_cells>(L, "threshold");
}

int max(lua_State* L) {
    return against_operand<maximum_with, maximum_with>(L, "max");
}

int fill(lua_State* L) {
    const Series& self = check_self(L, "fill");
    double value = check_number_argument(L, 2, 1, "fill");
    push_cells(L, filled(self.size(), value), self.times);
    return 1;
}

int time(lua_State* L) {
    const Series& self = check_self(L, "time");
    push_series(L, {self.times, self.times}, 0);
    return 1;
}

template <std::optional<double> (*Reduce)(const SeriesCells&)>
int reduction(lua_State* L, const char* member) {
    const Series& self = check_self(L, member);
    push_optional(L, Reduce(*self.values));
    return 1;
}

int mean(lua_State* L) {
    return reduction<mean_of>(L, "mean");
}
int minimum(lua_State* L) {
    return reduction<minimum_of>(L, "minimum");
}
int maximum(lua_State* L) {
    return reduction<maximum_of>(L, "maximum");
}
int first(lua_State* L) {
    return reduction<first_of>(L, "first");
}
int last(lua_State* L) {
    return reduction<last_of>(L, "last");
}

// The first result of the callback as a cell; raises for anything but nil or
// a number.
std::optional<double> mapped_cell(lua_State* L, int index) {
    int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE)
        return std::nullopt;
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, index)))
        return finite_cell(lua_tonumber(L, index));
    raise(L, "Series.map: " + conversion_error(luau_type_name(L, index), "number"));
}

// The loop's to_cell: a result as a number, NaN for a gap.
int mapped_number(lua_State* L) {
    std::optional<double> cell = mapped_cell(L, 1);
    lua_pushnumber(L, cell ? *cell : kGap);
    return 1;
}

std::vector<double> gap_marked(const SeriesCells& cells) {
    std::vector<double> out(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        out[i] = cells[i] ? *cells[i] : kGap;
    return out;
}

// The callback runs once per sample from a loop inside the VM, which the
// compiler takes together with the callback; calling it from here per
// sample would cost a native transition each time.
int map(lua_State* L) {
    const Series& self = check_self(L, "map");
    if (lua_type(L, 2) != LUA_TFUNCTION)
        raise(L, "bad argument #1 to 'Series.map' (function expected, got " + luau_type_name(L, 2) +
                     ")");
    SharedCells values = self.values;
    SharedCells times = self.times;
    // The loop reads the cells where they are when it can; copies otherwise.
    bool in_place = cells_read_in_place() && times->size() >= values->size();
    std::vector<double> value_numbers = in_place ? std::vector<double>() : gap_marked(*values);
    std::vector<double> time_numbers = in_place ? std::vector<double>() : gap_marked(*times);
    std::vector<double> out(in_place ? 0 : values->size(), kGap);
    // In place, the loop writes each present result's bytes into its cell:
    // a cell is trivially copyable, and those bytes are a present cell's.
    SeriesCells cells(values->size());
    push_map_loop(L, 2);
    lua_pushvalue(L, 2);
    lua_pushnumber(L, static_cast<lua_Number>(values->size()));
    if (in_place) {
        lua_pushlightuserdata(L, const_cast<std::optional<double>*>(values->data()));
        lua_pushlightuserdata(L, const_cast<std::optional<double>*>(times->data()));
    } else {
        lua_pushlightuserdata(L, value_numbers.data());
        lua_pushlightuserdata(L, time_numbers.data());
    }
    if (in_place)
        lua_pushlightuserdata(L, cells.data());
    else
        lua_pushlightuserdata(L, out.data());
    lua_pushcfunction(L, mapped_number);
    lua_pushboolean(L, in_place);
    lua_call(L, 7, 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        cells[i] = finite_cell(out[i]);
    push_cells(L, std::move(cells), times);
    return 1;
}

}  // namespace

void register_series_methods(lua_State* L) {
    const luaL_Reg methods[] = {
        {"derivative", derivative},
        {"integrate", integrate},
        {"smooth", smooth},
        {"abs", abs},
        {"sqrt", sqrt},
        {"pow", pow},
        {"clamp", clamp},
        {"min", min},
        {"threshold", threshold},
        {"max", max},
        {"fill", fill},
        {"time", time},
        {"mean", mean},
        {"minimum", minimum},
        {"maximum", maximum},
        {"first", first},
        {"last", last},
        {"map", map},
    };
    for (const auto& reg : methods) {
        lua_pushcfunction(L, reg.func);
        lua_setfield(L, -2, reg.name);
    }
}

}  // namespace kelvanor::telemetry::scripting::series
