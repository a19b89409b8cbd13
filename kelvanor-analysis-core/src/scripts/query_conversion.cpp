/*
 * Carries JSON onto a Luau stack and reads a Luau value back into JSON, both by recursion over
 * nested arrays, objects and tables. Both directions charge the shared QueryBudget before they
 * handle a value, so its totals keep growing through the whole walk and the depth check stops
 * runaway nesting. A failure travels up as a message while each level pops what it had pushed,
 * which leaves the stack as high as it was before the call. Input tables are filled first and
 * frozen after; output tables are looked at through that freezing to find their contents.
 */
#include "query_conversion.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// Luau numbers are doubles, which hold every integer up to this magnitude; one more,
// 9007199254740993, would be rounded to 9007199254740992.
constexpr std::int64_t exact_integer_limit = 9'007'199'254'740'992;  // 2^53
constexpr std::uint64_t value_bytes = 8;
// JSON text is UTF-8, so a string of other bytes cannot cross unchanged; repairing it would hand
// the caller a result the script never returned.
constexpr const char* not_utf8 = "Returned strings must be valid UTF-8";

// The sum sticks at the maximum instead of wrapping, so a huge charge cannot turn into a small
// total that passes the limits.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::optional<std::string> push_number(lua_State* L, const Json& value) {
    if (value.is_number_float()) {
        lua_pushnumber(L, value.get<double>());
        return std::nullopt;
    }
    // Unsigned values are compared as unsigned: read as int64, one above the signed maximum would
    // come out negative.
    const bool exact =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(exact_integer_limit)
            : std::llabs(value.get<std::int64_t>()) <= exact_integer_limit;
    if (!exact) {
        return "Integer input exceeds Luau's exact range; use the raw query for exact integers "
               "or omit this field";
    }
    lua_pushnumber(L, value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                                 : static_cast<double>(value.get<std::int64_t>()));
    return std::nullopt;
}

// Calls the freeze function on the table at the top, leaving the table there.
void freeze_top(lua_State* L, int freeze_index) {
    // The function goes on top, which puts the table at -2; the call consumes the function and the
    // copy, so the original table stays. freeze_index must be an absolute stack position, because
    // nested tables raise the stack and would shift a negative one.
    lua_pushvalue(L, freeze_index);
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
}

std::optional<std::string> push_array(lua_State* L, int freeze_index, const Json& value,
                                      QueryBudget& budget, std::uint64_t depth) {
    // Only the preallocation is capped, so an oversized array cannot claim a large table before
    // its elements run into the budget.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(value.size(), budget.limits.max_values));
    lua_createtable(L, static_cast<int>(count), 0);
    int index = 0;
    for (const Json& element : value) {
        // The index counts nulls too, so later elements keep their position: [1, null, 3] fills
        // indices 1 and 3 and leaves 2 as nil.
        ++index;
        if (auto failed = query_input_to_luau(L, freeze_index, element, budget, depth + 1)) {
            lua_pop(L, 1);
            return failed;
        }
        if (element.is_null()) {
            continue;  // nothing was pushed: the index stays empty
        }
        lua_rawseti(L, -2, index);
    }
    // Freezing comes last because the table must still accept writes while it is filled; nested
    // tables were frozen by their own recursive calls.
    freeze_top(L, freeze_index);
    return std::nullopt;
}

std::optional<std::string> push_object(lua_State* L, int freeze_index, const Json& value,
                                       QueryBudget& budget, std::uint64_t depth) {
    lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(value.size(), 1 << 16)));
    for (const auto& [key, member] : value.items()) {
        // A key is charged as a value of its own, apart from its member. For {"a": 5} the object
        // costs 8 bytes, the key 1 and the number 8: three values and 17 bytes.
        if (auto failed = charge_query_budget(budget, key.size(), depth)) {
            lua_pop(L, 1);
            return failed;
        }
        if (auto failed = query_input_to_luau(L, freeze_index, member, budget, depth + 1)) {
            lua_pop(L, 1);
            return failed;
        }
        // A null member pushed nothing, so setting a field here would take the table itself as the
        // value. The script reads the missing field as nil.
        if (member.is_null()) {
            continue;
        }
        lua_setfield(L, -2, key.c_str());
    }
    freeze_top(L, freeze_index);
    return std::nullopt;
}

bool is_integral(double number) {
    return std::isfinite(number) && std::floor(number) == number;
}

// A read-only table keeps its contents in a hidden table behind __index and
// refuses writes through __newindex; pushes the table whose pairs to walk.
void push_contents(lua_State* L) {
    // Probes for a first pair. With one, lua_next leaves key and value to pop; on an empty table
    // it has already removed the nil key, so both ways end with the table on top.
    lua_pushnil(L);
    const bool empty = lua_next(L, -2) == 0;
    if (!empty) {
        lua_pop(L, 2);
    }
    // A table with entries of its own is walked directly, even if it has a metatable; just an
    // empty one can be a read-only front.
    if (empty && lua_getmetatable(L, -1) != 0) {
        lua_getfield(L, -1, "__index");
        lua_getfield(L, -2, "__newindex");
        const bool frozen = lua_istable(L, -2) && lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (frozen) {
            lua_remove(L, -2);  // the metatable
            return;
        }
        lua_pop(L, 2);
    }
    // An ordinary table is pushed a second time, so the caller has exactly one extra slot to pop
    // in either case.
    lua_pushvalue(L, -1);
}

std::expected<Json, std::string> table_to_json(lua_State* L, QueryBudget& budget,
                                               std::uint64_t depth,
                                               std::vector<const void*>& path) {
    const void* table = lua_topointer(L, -1);
    // The path holds just the tables still open above this one. A table that contains itself is
    // refused, while one table shared by two sibling fields is converted twice.
    if (std::find(path.begin(), path.end(), table) != path.end()) {
        return std::unexpected(std::string("Cyclic output is unsupported; return a summary"));
    }
    path.push_back(table);
    push_contents(L);
    std::map<std::uint64_t, Json> indexed;
    Json object = Json::object();
    std::uint64_t largest = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        auto member = query_output_to_json(L, budget, depth + 1, path);
        if (!member) {
            // Drops the value, the key and the contents table; the table being converted stays for
            // the caller.
            lua_pop(L, 3);
            path.pop_back();
            return member;
        }
        lua_pop(L, 1);  // the value; the key stays for the next step
        const int key_type = lua_type(L, -1);
        // The type is tested before lua_tolstring, which turns a number key into a string in place
        // and would confuse the next lua_next.
        if (key_type == LUA_TSTRING) {
            std::size_t length = 0;
            const char* key = lua_tolstring(L, -1, &length);
            if (auto failed = charge_query_budget(budget, length, depth)) {
                lua_pop(L, 2);
                path.pop_back();
                return std::unexpected(*failed);
            }
            if (!telemetry::utf8::is_valid({key, length})) {
                lua_pop(L, 2);
                path.pop_back();
                return std::unexpected(std::string(not_utf8));
            }
            object[std::string(key, length)] = std::move(*member);
            continue;
        }
        // A key that is neither string nor number becomes 0.0 and fails the range test below,
        // along with fractions such as 1.5 and indices above max_values.
        const double number = key_type == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
        if (key_type != LUA_TNUMBER || !is_integral(number) || number < 1 ||
            number > static_cast<double>(budget.limits.max_values)) {
            lua_pop(L, 2);
            path.pop_back();
            return std::unexpected(
                std::string("Output keys must be strings or positive array indices"));
        }
        const auto index = static_cast<std::uint64_t>(number);
        largest = std::max(largest, index);
        indexed[index] = std::move(*member);
    }
    lua_pop(L, 1);  // the contents
    path.pop_back();
    if (!indexed.empty() && !object.empty()) {
        return std::unexpected(
            std::string("Mixed array/object output is unsupported; use separate fields"));
    }
    // An empty table carries no hint of its kind and becomes {} rather than [].
    if (indexed.empty()) {
        return object;
    }
    // Holes are charged before they are filled: a table with just index 1000 grows to 1000
    // elements, 999 of them null, and costs 8000 more bytes here.
    if (auto failed =
            charge_query_budget(budget, saturating_add(0, largest * value_bytes), depth)) {
        return std::unexpected(*failed);
    }
    Json array = Json::array();
    for (std::uint64_t index = 1; index <= largest; ++index) {
        const auto found = indexed.find(index);
        array.push_back(found == indexed.end() ? Json(nullptr) : std::move(found->second));
    }
    return array;
}

}  // namespace

std::optional<std::string> charge_query_budget(QueryBudget& budget, std::uint64_t bytes,
                                               std::uint64_t depth) {
    // The charge is added before the comparison, so a total that lands exactly on a limit passes
    // and the next value fails. The clock is read at each charge, which lets the deadline
    // interrupt a long conversion.
    budget.values = saturating_add(budget.values, 1);
    budget.bytes = saturating_add(budget.bytes, bytes);
    if (budget.values > budget.limits.max_values || budget.bytes > budget.limits.max_bytes ||
        depth > budget.limits.max_depth) {
        return "Query data limit exceeded; return a smaller summary or range";
    }
    if (telemetry::execution_clock_tick(std::chrono::steady_clock::now()) > budget.deadline) {
        return "script exceeded the time limit";
    }
    return std::nullopt;
}

std::optional<std::string> query_input_to_luau(lua_State* L, int freeze_index, const Json& value,
                                               QueryBudget& budget, std::uint64_t depth) {
    if (auto failed = charge_query_budget(budget, value_bytes, depth)) {
        return failed;
    }
    switch (value.type()) {
        // Null succeeds without pushing anything, so a caller must test for null before it uses
        // the stack top.
        case Json::value_t::null:
            return std::nullopt;
        case Json::value_t::boolean:
            lua_pushboolean(L, value.get<bool>() ? 1 : 0);
            return std::nullopt;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return push_number(L, value);
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            // The text comes on top of the flat charge, so a string counts as two values: "abc"
            // costs 8 + 3 bytes.
            if (auto failed = charge_query_budget(budget, text.size(), depth)) {
                return failed;
            }
            lua_pushlstring(L, text.data(), text.size());
            return std::nullopt;
        }
        case Json::value_t::array:
            return push_array(L, freeze_index, value, budget, depth);
        case Json::value_t::object:
            return push_object(L, freeze_index, value, budget, depth);
        default:
            return "Query input must be JSON";
    }
}

std::expected<Json, std::string> query_output_to_json(lua_State* L, QueryBudget& budget,
                                                      std::uint64_t depth,
                                                      std::vector<const void*>& path) {
    if (auto failed = charge_query_budget(budget, value_bytes, depth)) {
        return std::unexpected(*failed);
    }
    switch (lua_type(L, -1)) {
        case LUA_TNIL:
            return Json(nullptr);
        case LUA_TBOOLEAN:
            return Json(lua_toboolean(L, -1) != 0);
        case LUA_TNUMBER: {
            const double number = lua_tonumber(L, -1);
            // JSON has no form for NaN or infinity.
            if (!std::isfinite(number)) {
                return std::unexpected(
                    std::string("Return finite numbers; use nil for missing values"));
            }
            // Whole numbers turn into JSON integers, so 3.0 is returned as 3. The range is -2^63
            // up to but not including 2^63, since casting a double outside int64 is undefined;
            // 1e19 stays a double.
            if (is_integral(number) && number >= -9.2233720368547758e18 &&
                number < 9.2233720368547758e18) {
                return Json(static_cast<std::int64_t>(number));
            }
            return Json(number);
        }
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            if (auto failed = charge_query_budget(budget, length, depth)) {
                return std::unexpected(*failed);
            }
            if (!telemetry::utf8::is_valid({text, length})) {
                return std::unexpected(std::string(not_utf8));
            }
            return Json(std::string(text, length));
        }
        case LUA_TTABLE:
            return table_to_json(L, budget, depth, path);
        default:
            return std::unexpected(
                std::string("Functions, userdata, threads, and buffers cannot be returned"));
    }
}

}  // namespace kelvanor::analysis
