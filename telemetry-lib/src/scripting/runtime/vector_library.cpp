/*
 * Provides the vector type to scripts as a full userdata holding three floats, recognised by a
 * metatable registered under one name. Library functions and metamethods copy their operands out
 * through check_vector or operand, compute on plain Vector values, and hand each vector result to
 * push_vector as a new object. push_vector_library must run first in a state, because it registers
 * the metatable that marks an object as a vector.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "scripting/runtime/library_functions.hpp"
#include "telemetry-lib/scripting/runtime/number_text.hpp"

// Luau's vector type: an immutable value of three 32-bit float components
// with arithmetic, equality and component access (x, y, z or X, Y, Z).
namespace kelvanor::telemetry::scripting::runtime {
namespace {

// Registry name of the metatable. Creating and recognising vectors both look it up, so they must
// use the same key.
constexpr const char* kVectorMetatable = "kelvanor.vector";

struct Vector {
    float x, y, z;
};

// Returns null for anything that is not a vector. The pointer leads into memory owned by the Lua
// collector, so it is valid only while the value stays reachable.
Vector* to_vector(lua_State* L, int idx) {
    return static_cast<Vector*>(luaL_testudata(L, idx, kVectorMetatable));
}

Vector check_vector(lua_State* L, int idx) {
    Vector* v = to_vector(L, idx);
    if (!v)
        luaL_typerror(L, idx, "vector");
    return *v;
}

// Leaves the new object on the stack top. The metatable must already be registered; without it the
// object would not pass to_vector.
void push_vector(lua_State* L, Vector v) {
    auto* out = static_cast<Vector*>(lua_newuserdata(L, sizeof(Vector)));
    *out = v;
    luaL_getmetatable(L, kVectorMetatable);
    lua_setmetatable(L, -2);
}

float component(lua_State* L, int idx) {
    return static_cast<float>(luaL_checknumber(L, idx));
}

// The third component may be left out or nil and is then 0; the first two are required.
int vector_create(lua_State* L) {
    push_vector(L,
                {component(L, 1), component(L, 2), lua_isnoneornil(L, 3) ? 0.0f : component(L, 3)});
    return 1;
}

// Products and sums are formed in double, so squaring a large float such as 1e30 gives 1e60
// instead of overflowing to infinity.
double dot(Vector a, Vector b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.z) * b.z;
}

int vector_magnitude(lua_State* L) {
    Vector v = check_vector(L, 1);
    lua_pushnumber(L, static_cast<float>(std::sqrt(dot(v, v))));
    return 1;
}

// A zero vector has length 0, so each component becomes 0/0, which is NaN; no error is raised.
int vector_normalize(lua_State* L) {
    Vector v = check_vector(L, 1);
    auto m = static_cast<float>(std::sqrt(dot(v, v)));
    push_vector(L, {v.x / m, v.y / m, v.z / m});
    return 1;
}

Vector cross(Vector a, Vector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int vector_cross(lua_State* L) {
    push_vector(L, cross(check_vector(L, 1), check_vector(L, 2)));
    return 1;
}

int vector_dot(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(dot(check_vector(L, 1), check_vector(L, 2))));
    return 1;
}

// Takes the angle from the cross product's length and the dot product, so the inputs need not have
// unit length. For (1,0,0) and (0,1,0) these are 1 and 0, which gives pi/2.
int vector_angle(lua_State* L) {
    Vector a = check_vector(L, 1);
    Vector b = check_vector(L, 2);
    Vector c = cross(a, b);
    double sin_a = std::sqrt(dot(c, c));
    double angle = std::atan2(sin_a, dot(a, b));
    // An optional axis gives the angle a sign: it turns negative when the cross product points
    // away from the axis. In the example above the cross product is (0,0,1), so the axis (0,0,-1)
    // yields -pi/2.
    if (!lua_isnoneornil(L, 3) && dot(c, check_vector(L, 3)) < 0)
        angle = -angle;
    lua_pushnumber(L, static_cast<float>(angle));
    return 1;
}

// The function is a template argument, so each instance is a plain C function that fits the
// registration table without upvalues.
template <float (*F)(float)>
int vector_map(lua_State* L) {
    Vector v = check_vector(L, 1);
    push_vector(L, {F(v.x), F(v.y), F(v.z)});
    return 1;
}

// NaN fails both comparisons and therefore gives 0.
float sign_of(float f) {
    return f > 0 ? 1.0f : f < 0 ? -1.0f : 0.0f;
}
float floor_of(float f) {
    return std::floor(f);
}
float ceil_of(float f) {
    return std::ceil(f);
}
float abs_of(float f) {
    return std::fabs(f);
}

int vector_clamp(lua_State* L) {
    Vector v = check_vector(L, 1);
    Vector lo = check_vector(L, 2);
    Vector hi = check_vector(L, 3);
    // Rejects crossed bounds before clamping; the message names the first component, in x, y, z
    // order, whose bounds are crossed.
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        return luaL_error(L, "max.%c must be greater than or equal to min.%c",
                          lo.x > hi.x   ? 'x'
                          : lo.y > hi.y ? 'y'
                                        : 'z',
                          lo.x > hi.x   ? 'x'
                          : lo.y > hi.y ? 'y'
                                        : 'z');
    }
    // fmax and fmin ignore a NaN operand, so a NaN component of the value comes out as its lower
    // bound.
    push_vector(L, {std::fmin(std::fmax(v.x, lo.x), hi.x), std::fmin(std::fmax(v.y, lo.y), hi.y),
                    std::fmin(std::fmax(v.z, lo.z), hi.z)});
    return 1;
}

// Works per component, so the result can mix arguments: the maximum of (1,5,0) and (3,2,0) is
// (3,5,0). At least one vector is required.
template <bool Max>
int vector_extreme(lua_State* L) {
    Vector r = check_vector(L, 1);
    for (int i = 2; i <= lua_gettop(L); ++i) {
        Vector v = check_vector(L, i);
        r = Max ? Vector{std::fmax(r.x, v.x), std::fmax(r.y, v.y), std::fmax(r.z, v.z)}
                : Vector{std::fmin(r.x, v.x), std::fmin(r.y, v.y), std::fmin(r.z, v.z)};
    }
    push_vector(L, r);
    return 1;
}

// Either operand may be a number, which applies to every component.
Vector operand(lua_State* L, int idx) {
    // Tests the actual type, so a numeric string such as "2" is not converted and ends in the
    // error below.
    if (lua_type(L, idx) == LUA_TNUMBER) {
        auto f = static_cast<float>(lua_tonumber(L, idx));
        return {f, f, f};
    }
    Vector* v = to_vector(L, idx);
    if (!v) {
        luaL_error(L, "attempt to perform arithmetic on a vector and a %s", luaL_typename(L, idx));
    }
    return *v;
}

template <char Op>
int vector_arith(lua_State* L) {
    // Lua also calls the metamethod when only the right operand is a vector, as in 2 * v, so both
    // positions accept a number.
    Vector a = operand(L, 1);
    Vector b = operand(L, 2);
    switch (Op) {
        case '+':
            push_vector(L, {a.x + b.x, a.y + b.y, a.z + b.z});
            break;
        case '-':
            push_vector(L, {a.x - b.x, a.y - b.y, a.z - b.z});
            break;
        case '*':
            push_vector(L, {a.x * b.x, a.y * b.y, a.z * b.z});
            break;
        case '/':
            push_vector(L, {a.x / b.x, a.y / b.y, a.z / b.z});
            break;
        // Floor division, which the operator table registers with 'f' because it has no
        // single-character operator.
        default:
            push_vector(L, {std::floor(a.x / b.x), std::floor(a.y / b.y), std::floor(a.z / b.z)});
            break;
    }
    return 1;
}

int vector_unm(lua_State* L) {
    Vector v = check_vector(L, 1);
    push_vector(L, {-v.x, -v.y, -v.z});
    return 1;
}

// Compares as floats, not as bytes: 0 equals -0, and a vector with a NaN component is unequal even
// to itself.
int vector_eq(lua_State* L) {
    Vector* a = to_vector(L, 1);
    Vector* b = to_vector(L, 2);
    lua_pushboolean(L, a && b && a->x == b->x && a->y == b->y && a->z == b->z);
    return 1;
}

int vector_index(lua_State* L) {
    Vector v = check_vector(L, 1);
    std::size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    // Only one-character keys can name a component; anything else, including a non-string key,
    // reaches the error at the end.
    if (key && len == 1) {
        switch (key[0]) {
            case 'x':
            case 'X':
                lua_pushnumber(L, v.x);
                return 1;
            case 'y':
            case 'Y':
                lua_pushnumber(L, v.y);
                return 1;
            case 'z':
            case 'Z':
                lua_pushnumber(L, v.z);
                return 1;
            default:
                break;
        }
    }
    return luaL_error(L, "attempt to index vector with '%s'", key ? key : luaL_typename(L, 2));
}

int vector_newindex(lua_State* L) {
    return luaL_error(L, "attempt to modify a readonly vector");
}

// Shortest digits of the float component, in Luau's number text.
std::string component_text(float f) {
    char buf[32];
    // Widening the float directly would show its rounding error: 0.1f is 0.10000000149011612 as a
    // double. Writing the shortest float text, "0.1", and reading it back as a double gives the
    // number that prints as 0.1.
    auto result = std::to_chars(buf, buf + sizeof buf, f);
    double shortest = 0;
    std::from_chars(buf, result.ptr, shortest);
    // Infinity and NaN have no digits to shorten, so they are passed on directly.
    return luau_number_text(std::isfinite(f) ? shortest : static_cast<double>(f));
}

int vector_tostring(lua_State* L) {
    Vector v = check_vector(L, 1);
    std::string text =
        component_text(v.x) + ", " + component_text(v.y) + ", " + component_text(v.z);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

const luaL_Reg kVectorFunctions[] = {
    {"create", vector_create},
    {"magnitude", vector_magnitude},
    {"normalize", vector_normalize},
    {"cross", vector_cross},
    {"dot", vector_dot},
    {"angle", vector_angle},
    {"floor", vector_map<floor_of>},
    {"ceil", vector_map<ceil_of>},
    {"abs", vector_map<abs_of>},
    {"sign", vector_map<sign_of>},
    {"clamp", vector_clamp},
    {"max", vector_extreme<true>},
    {"min", vector_extreme<false>},
    {nullptr, nullptr},
};

// Kept apart from the other metamethods because this list is installed through
// set_operator_metamethods, not field by field.
const luaL_Reg kVectorOperators[] = {
    {"__add", vector_arith<'+'>}, {"__sub", vector_arith<'-'>},  {"__mul", vector_arith<'*'>},
    {"__div", vector_arith<'/'>}, {"__idiv", vector_arith<'f'>}, {nullptr, nullptr},
};

const luaL_Reg kVectorMetamethods[] = {
    {"__unm", vector_unm},           {"__eq", vector_eq},
    {"__index", vector_index},       {"__newindex", vector_newindex},
    {"__tostring", vector_tostring}, {nullptr, nullptr},
};

}  // namespace

bool is_vector(lua_State* L, int idx) {
    return to_vector(L, idx) != nullptr;
}

// Registers the metatable, then leaves the library table on the stack top for the caller.
void push_vector_library(lua_State* L) {
    luaL_newmetatable(L, kVectorMetatable);
    set_operator_metamethods(L, kVectorOperators);
    for (const luaL_Reg* r = kVectorMetamethods; r->name != nullptr; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    lua_pushliteral(L, "vector");
    lua_setfield(L, -2, "__type");
    // The standard getmetatable returns this field instead of the table, so scripts get false and
    // cannot reach the metamethods that way.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    // The registry still holds the metatable under its name, so only the stack copy goes away.
    lua_pop(L, 1);
    lua_newtable(L);
    for (const luaL_Reg* r = kVectorFunctions; r->name != nullptr; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    // Needs the finished registration above, since push_vector looks the metatable up. The
    // constants can be shared because __newindex refuses writes.
    push_vector(L, {0, 0, 0});
    lua_setfield(L, -2, "zero");
    push_vector(L, {1, 1, 1});
    lua_setfield(L, -2, "one");
}

}  // namespace kelvanor::telemetry::scripting::runtime
