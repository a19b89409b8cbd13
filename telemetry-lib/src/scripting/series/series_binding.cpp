#include "scripting/series/series_binding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "scripting/runtime/error_position.hpp"
#include "scripting/runtime/library_functions.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/series/series_operations.hpp"

namespace kelvanor::telemetry::scripting::series {
namespace {

constexpr const char* kSeriesMetatable = "kelvanor.Series";
constexpr const char* kSeriesBudgetKey = "kelvanor.SeriesBudget";

// The userdata block: the Series and the bytes of cells it brought into the
// state, which count against the state's memory limit until it is collected.
struct SeriesBox {
    Series series;
    std::size_t charged = 0;
};

// Cells live outside the VM's allocator, so the state keeps their total next
// to its memory limit.
struct SeriesBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    int record_maker = LUA_NOREF;
};

SeriesBudget* series_budget(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kSeriesBudgetKey);
    auto* budget = static_cast<SeriesBudget*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return budget;
}

std::uint64_t vm_bytes(lua_State* L) {
    return static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
           static_cast<std::uint64_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

bool fits(const SeriesBudget& budget, lua_State* L, std::size_t bytes) {
    return budget.used + bytes + vm_bytes(L) <= budget.limit;
}

// Refuses cells that would take the state past its memory limit, after a
// full collection has released the Series nobody holds any more.
void charge_cells(lua_State* L, std::size_t bytes) {
    SeriesBudget* budget = series_budget(L);
    if (!budget)
        return;
    if (!fits(*budget, L, bytes)) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (!fits(*budget, L, bytes))
            raise(L, "not enough memory");
    }
    budget->used += bytes;
}

void release_cells(lua_State* L, std::size_t bytes) {
    if (SeriesBudget* budget = series_budget(L))
        budget->used -= std::min<std::uint64_t>(budget->used, bytes);
}

using session_detail::conversion_error;
using session_detail::luau_type_name;

int series_gc(lua_State* L) {
    auto* box = static_cast<SeriesBox*>(luaL_checkudata(L, 1, kSeriesMetatable));
    release_cells(L, box->charged);
    box->~SeriesBox();
    return 0;
}

std::string length_mismatch(std::size_t left, std::size_t right) {
    return "series length mismatch: " + std::to_string(left) + " vs " + std::to_string(right);
}

const SharedCells& times_of(const Series& s) {
    return s.times;
}

template <ArithmeticOp Op>
int arithmetic(lua_State* L) {
    SeriesOperand a = check_operand(L, 1, "Series");
    SeriesOperand b = check_operand(L, 2, "Series");
    if (a.series && b.series) {
        if (a.series->size() != b.series->size())
            raise(L, length_mismatch(a.series->size(), b.series->size()));
        Series result{share_cells(combine(Op, *a.series->values, *b.series->values)),
                      times_of(*a.series)};
        push_series(L, std::move(result));
    } else if (a.series) {
        push_series(L, {share_cells(combine(Op, *a.series->values, b.number)), a.series->times});
    } else if (b.series) {
        push_series(L, {share_cells(combine(Op, a.number, *b.series->values)), b.series->times});
    } else {
        raise(L, "expected at least one Series operand");
    }
    return 1;
}

int unary_minus(lua_State* L) {
    const Series& self = check_self(L, "__unm");
    push_series(L, {share_cells(negate(*self.values)), self.times});
    return 1;
}

int length(lua_State* L) {
    const Series& self = check_self(L, "__len");
    lua_pushinteger(L, static_cast<lua_Integer>(self.size()));
    return 1;
}

int text(lua_State* L) {
    const Series& self = check_self(L, "__tostring");
    std::string out = "Series(len=" + std::to_string(self.size()) +
                      ", gaps=" + std::to_string(gap_count(*self.values)) + ")";
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Index of a number key, or 0 when it names no sample position.
std::size_t sample_position(double key, std::size_t size) {
    if (!std::isfinite(key) || std::floor(key) != key || key < 1.0)
        return 0;
    if (key > static_cast<double>(size))
        return 0;
    return static_cast<std::size_t>(key);
}

// Method names first; any other key reads a sample or yields nil.
int index(lua_State* L) {
    const Series& self = check_self(L, "__index");
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        return 1;
    }
    if (lua_type(L, 2) == LUA_TNUMBER) {
        std::size_t k = sample_position(lua_tonumber(L, 2), self.size());
        if (k > 0 && (*self.values)[k - 1]) {
            lua_pushnumber(L, *(*self.values)[k - 1]);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// Reads element i of the table at `index` as a cell: nil and non-finite
// numbers are gaps.
std::optional<double> read_cell(lua_State* L, int table, int i, int position) {
    lua_rawgeti(L, table, i);
    int type = lua_type(L, -1);
    std::optional<double> cell;
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, -1))) {
        cell = finite_cell(lua_tonumber(L, -1));
    } else if (type != LUA_TNIL) {
        std::string message = "bad argument #" + std::to_string(position) +
                              " to 'series' (element " + std::to_string(i) + ": " +
                              conversion_error(luau_type_name(L, -1), "number") + ")";
        lua_pop(L, 1);
        raise(L, message);
    }
    lua_pop(L, 1);
    return cell;
}

// The length of a list with holes: the largest positive integer key, which
// is always a border of the table, as long as the list is at least half
// filled; a sparser table takes the VM's own border.
int list_length(lua_State* L, int table) {
    lua_Number largest = 0;
    lua_Number count = 0;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TNUMBER)
            continue;
        lua_Number key = lua_tonumber(L, -1);
        if (key >= 1 && std::floor(key) == key && key <= std::numeric_limits<int>::max()) {
            largest = std::max(largest, key);
            count += 1;
        }
    }
    if (largest <= 2 * count)
        return static_cast<int>(largest);
    return static_cast<int>(lua_objlen(L, table));
}

SeriesCells read_cells(lua_State* L, int table, int position) {
    int n = list_length(L, table);
    SeriesCells cells(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i)
        cells[static_cast<std::size_t>(i - 1)] = read_cell(L, table, i, position);
    return cells;
}

void check_table_argument(lua_State* L, int position, bool optional) {
    int type = lua_type(L, position);
    if (type == LUA_TTABLE || (optional && (type == LUA_TNIL || type == LUA_TNONE)))
        return;
    raise(L, "bad argument #" + std::to_string(position) + " to 'series' (table expected, got " +
                 (type == LUA_TNONE ? std::string("no value") : luau_type_name(L, position)) + ")");
}

SeriesCells default_times(std::size_t count) {
    SeriesCells times(count);
    for (std::size_t i = 0; i < count; ++i)
        times[i] = static_cast<double>(i);
    return times;
}

}  // namespace

void raise(lua_State* L, std::string_view message) {
    runtime::push_library_caller_position(L);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

const Series* to_series(lua_State* L, int index) {
    void* data = lua_touserdata(L, index);
    if (!data || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, kSeriesMetatable);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? &static_cast<const SeriesBox*>(data)->series : nullptr;
}

const Series& check_self(lua_State* L, std::string_view member) {
    const Series* self = to_series(L, 1);
    if (!self)
        raise(L, "bad argument #self to 'Series." + std::string(member) + "' (" +
                     conversion_error(luau_type_name(L, 1), "Series") + ")");
    return *self;
}

// Integers, vectors and buffers are userdata in this runtime but values of
// their own type to a script: an integer is a number operand, and the other
// two are refused like any value that is neither a Series nor a number.
SeriesOperand check_operand(lua_State* L, int index, std::string_view member) {
    int type = lua_type(L, index);
    if (type == LUA_TNUMBER)
        return {nullptr, lua_tonumber(L, index)};
    if (runtime::is_integer(L, index))
        return {nullptr, static_cast<double>(runtime::integer_value(L, index))};
    if (type == LUA_TUSERDATA && !runtime::is_vector(L, index) && !runtime::is_buffer(L, index)) {
        if (const Series* s = to_series(L, index))
            return {s, 0.0};
        raise(L, "Series." + std::string(member) + ": expected a Series userdata, got " +
                     luau_type_name(L, index));
    }
    raise(L, "expected a Series or a number, got " + luau_type_name(L, index));
}

double check_number_argument(lua_State* L, int index, int position, std::string_view member) {
    int type = lua_type(L, index);
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, index)))
        return lua_tonumber(L, index);
    raise(L, "bad argument #" + std::to_string(position) + " to 'Series." + std::string(member) +
                 "' (number expected, got " +
                 (type == LUA_TNONE ? std::string("no value") : luau_type_name(L, index)) + ")");
}

void push_series(lua_State* L, Series value) {
    std::size_t bytes = value.size() * sizeof(std::optional<double>);
    push_series(L, std::move(value), bytes);
}

void push_series(lua_State* L, Series value, std::size_t new_bytes) {
    charge_cells(L, new_bytes);
    // The cells live outside the collector's own accounting, so each new
    // array advances the collector by its size: results that a script drops
    // are freed at the pace they are made instead of piling up.
    int kilobytes =
        static_cast<int>(std::min<std::size_t>(new_bytes / 1024, std::numeric_limits<int>::max()));
    void* data = lua_newuserdata(L, sizeof(SeriesBox));
    new (data) SeriesBox{std::move(value), new_bytes};
    register_series_type(L);
    luaL_getmetatable(L, kSeriesMetatable);
    lua_setmetatable(L, -2);
    if (kilobytes > 0)
        lua_gc(L, LUA_GCSTEP, kilobytes);
}

void set_series_memory_limit(lua_State* L, std::uint64_t limit) {
    auto* budget = static_cast<SeriesBudget*>(lua_newuserdata(L, sizeof(SeriesBudget)));
    new (budget) SeriesBudget{limit, 0, LUA_NOREF};
    lua_setfield(L, LUA_REGISTRYINDEX, kSeriesBudgetKey);
}

void set_series_record_maker(lua_State* L, int ref) {
    if (SeriesBudget* budget = series_budget(L))
        budget->record_maker = ref;
}

int series_record_maker(lua_State* L) {
    SeriesBudget* budget = series_budget(L);
    return budget ? budget->record_maker : LUA_NOREF;
}

void register_series_type(lua_State* L) {
    if (luaL_newmetatable(L, kSeriesMetatable) == 0) {
        lua_pop(L, 1);
        return;
    }
    const luaL_Reg operators[] = {
        {"__add", arithmetic<ArithmeticOp::Add>},
        {"__sub", arithmetic<ArithmeticOp::Sub>},
        {"__mul", arithmetic<ArithmeticOp::Mul>},
        {"__div", arithmetic<ArithmeticOp::Div>},
        {"__mod", arithmetic<ArithmeticOp::Mod>},
        {"__pow", arithmetic<ArithmeticOp::Pow>},
        {"__unm", unary_minus},
        {"__len", length},
        {"__tostring", text},
        {"__gc", series_gc},
    };
    for (const auto& reg : operators) {
        lua_pushcfunction(L, reg.func);
        lua_setfield(L, -2, reg.name);
    }
    lua_newtable(L);
    register_series_methods(L);
    lua_pushcclosure(L, index, 1);
    lua_setfield(L, -2, "__index");
    // Hidden from scripts: its __gc called on a Series still held would free the cells under it.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

int series_constructor(lua_State* L) {
    check_table_argument(L, 1, false);
    check_table_argument(L, 2, true);
    SeriesCells values = read_cells(L, 1, 1);
    SeriesCells times;
    if (lua_type(L, 2) == LUA_TTABLE) {
        times = read_cells(L, 2, 2);
        if (times.size() != values.size())
            raise(L, "series: " + std::to_string(values.size()) + " values but " +
                         std::to_string(times.size()) + " timestamps");
    } else {
        times = default_times(values.size());
    }
    std::size_t bytes = (values.size() + times.size()) * sizeof(std::optional<double>);
    push_series(L, {share_cells(std::move(values)), share_cells(std::move(times))}, bytes);
    return 1;
}

}  // namespace kelvanor::telemetry::scripting::series
