// Reads a script's declaration table into a ScriptMeta, one message per fault.
#include "telemetry-lib/scripting/session/script_meta.hpp"

#include <cmath>
#include <set>

#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using session_detail::luau_type_name;
using session_detail::shortest_number_text;

// With an optional inside, a read has three outcomes: an error, an empty optional for a nil key,
// or a value. Callers therefore test twice, first `!x` for the error and then `!*x` for the absent
// key.
template <typename T>
using Read = std::expected<T, ScriptError>;

ScriptError invalid(std::string message) {
    return ScriptError::invalid_script(std::move(message));
}

// Walks the text one encoded character at a time and stops at the first that is not white space.
// Empty text counts as blank, so callers use this one test for both an empty and an all-space
// name.
bool is_blank(std::string_view text) {
    // Trims white space of every script the UTF-8 text may hold, the way the
    // declaration's names are judged.
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) == 0x85 ||
                    static_cast<unsigned char>(text[i + 1]) == 0xA0)) {
            // Each branch advances by the full length of the character it matched, so the next
            // pass starts on a lead byte again.
            i += 2;
        } else if (c == 0xE1 && text.substr(i, 3) == "\xE1\x9A\x80") {
            // `substr` clamps at the end of the text, so a sequence cut short compares unequal and
            // falls through to "not blank" without a bounds test. The branch below indexes the
            // bytes directly and needs its explicit length check.
            i += 3;
        } else if (c == 0xE2 && i + 2 < text.size()) {
            unsigned char b1 = static_cast<unsigned char>(text[i + 1]);
            unsigned char b2 = static_cast<unsigned char>(text[i + 2]);
            // With lead byte E2, second byte 80 covers U+2000 to U+200A, U+2028, U+2029 and
            // U+202F, and second byte 81 covers U+205F. The zero-width space U+200B is E2 80 8B,
            // one past the range, so it counts as visible text.
            bool space = (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
                         (b1 == 0x81 && b2 == 0x9F);
            if (!space)
                return false;
            i += 3;
        } else if (c == 0xE3 && text.substr(i, 3) == "\xE3\x80\x80") {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Reads one key of the table at `table` and hands the value (on the stack top)
// to `take`, which must leave the stack as it found it.
class KeyReader {
  public:
    // The table index is made absolute because every read pushes a value, which would shift a
    // relative index. With five values on the stack, -1 becomes 5 + (-1) + 1 = 5 and stays right
    // as the stack grows. The table must stay at that slot while the reader is in use, and only
    // real stack positions may be passed, not pseudo-indices.
    KeyReader(ScriptEngine& engine, int table) : engine_(engine), L_(engine.state()) {
        table_ = table < 0 ? lua_gettop(L_) + table + 1 : table;
    }

    Read<std::optional<std::string>> text(std::string_view key) {
        if (auto got = push(key); !got)
            return std::unexpected(got.error());
        Popper pop{L_};
        if (lua_isnil(L_, -1))
            return std::nullopt;
        // `lua_type` is compared instead of calling `lua_isstring`, which also accepts numbers. A
        // declaration with `unit = 5` is refused here, not read as "5".
        if (lua_type(L_, -1) != LUA_TSTRING) {
            return std::unexpected(invalid("'" + std::string(key) + "' must be a string, got " +
                                           luau_type_name(L_, -1)));
        }
        // The result is built before the destructor of `pop` runs, so the Lua string is still on
        // the stack while its bytes are read.
        return utf8::to_valid_lossy(session_detail::string_at(L_, -1));
    }

    Read<std::optional<double>> number(std::string_view key) {
        if (auto got = push(key); !got)
            return std::unexpected(got.error());
        Popper pop{L_};
        if (lua_isnil(L_, -1))
            return std::nullopt;
        if (lua_type(L_, -1) != LUA_TNUMBER) {
            return std::unexpected(invalid("'" + std::string(key) + "' must be a number, got " +
                                           luau_type_name(L_, -1)));
        }
        double value = lua_tonumber(L_, -1);
        // NaN and infinities are refused here because the later min, max and default checks
        // compare with < and >, and a NaN would pass each of them.
        if (!std::isfinite(value))
            return std::unexpected(invalid("'" + std::string(key) + "' must be finite"));
        return value;
    }

    // Follows Lua truth: nil and false give false, anything else gives true, including 0 and the
    // string "false". A missing key is therefore the same as false and no type error is raised.
    Read<bool> flag(std::string_view key) {
        if (auto got = push(key); !got)
            return std::unexpected(got.error());
        Popper pop{L_};
        return lua_toboolean(L_, -1) != 0;
    }

    // Leaves the value on the stack (the caller pops it).
    Read<int> value_type(std::string_view key) {
        // When the lookup fails nothing has been left for the caller, so the pop is owed only
        // after a successful return.
        if (auto got = push(key); !got)
            return std::unexpected(got.error());
        return lua_type(L_, -1);
    }

    lua_State* state() const { return L_; }

  private:
    // Create this only after `push` has succeeded. It then balances the stack on every return
    // path, including the type errors that still need the value to name its type.
    struct Popper {
        lua_State* L;
        ~Popper() { lua_pop(L, 1); }
    };

    // Pushes the value of `key` on success. A failed lookup becomes an invalid-script error
    // carrying the original text, so callers can treat it like any other fault in the declaration.
    std::expected<void, ScriptError> push(std::string_view key) {
        auto got = session_detail::protected_get(engine_, table_, key);
        if (!got)
            return std::unexpected(invalid(got.error().fmt()));
        return {};
    }

    ScriptEngine& engine_;
    lua_State* L_;
    int table_ = 0;
};

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// A function-valued callback key: `required` refuses nil.
std::expected<void, ScriptError> check_callback(KeyReader& keys, std::string_view name,
                                                bool required, bool name_type) {
    auto type = keys.value_type(name);
    if (!type)
        return std::unexpected(type.error());
    // The type name has to be taken before the pop, since it is read from the value on the stack
    // top.
    std::string got = luau_type_name(keys.state(), -1);
    lua_pop(keys.state(), 1);
    if (*type == LUA_TFUNCTION || (*type == LUA_TNIL && !required))
        return {};
    if (*type == LUA_TNIL)
        return std::unexpected(invalid("aggregation script has no " + quoted(name) + " function"));
    if (name_type)
        return std::unexpected(invalid(quoted(name) + " must be a function, got " + got));
    return std::unexpected(invalid(quoted(name) + " must be a function"));
}

// Expects the `default` table on the stack top and leaves it there. All three keys are read before
// a form is chosen, so a key of the wrong type is reported even when the other keys would already
// decide the case.
Read<ChannelDefault> read_channel_default(ScriptEngine& engine, const std::string& name) {
    KeyReader keys(engine, -1);
    auto predefined = keys.text("predefined");
    if (!predefined)
        return std::unexpected(predefined.error());
    auto channel = keys.text("channel");
    if (!channel)
        return std::unexpected(channel.error());
    auto system = keys.text("system");
    if (!system)
        return std::unexpected(system.error());
    // The two forms exclude each other. `channel` with or without `system` gives a recorded
    // channel, a known `predefined` alone gives a predefined one, and a mix such as `predefined`
    // plus `channel` matches neither test and ends in the error below. An empty `channel` string
    // is also refused.
    if (!*predefined && *channel && !(*channel)->empty())
        return ChannelDefault{ChannelDefault::Recorded{std::move(**channel), std::move(*system)}};
    if (*predefined && !*channel && !*system && is_predefined_name(**predefined))
        return ChannelDefault{ChannelDefault::Predefined{std::move(**predefined)}};
    return std::unexpected(
        invalid("input '" + name +
                "': default requires a known predefined channel or an exact recorded channel "
                "name (and optional system)"));
}

Read<ChannelInputDecl> read_channel_decl(ScriptEngine& engine, KeyReader& keys,
                                         const std::string& name) {
    ChannelInputDecl decl;
    auto unit = keys.text("unit");
    if (!unit)
        return std::unexpected(unit.error());
    if (*unit) {
        // The unit is parsed before its text is moved into the declaration; the other way round,
        // the parser would see a moved-from string. Unlike a number input, a channel input is not
        // refused for a unit that parses to no concrete kind.
        decl.canonical_unit = ConcreteUnit::parse(**unit).kind();
        decl.unit = std::move(*unit);
    }
    auto optional = keys.flag("optional");
    if (!optional)
        return std::unexpected(optional.error());
    decl.optional = *optional;
    auto type = keys.value_type("default");
    if (!type)
        return std::unexpected(type.error());
    lua_State* L = keys.state();
    // `value_type` left the `default` value on the stack. It must stay there until
    // `read_channel_default` has read it from the top, and this guard removes it on each return
    // after that.
    struct Popper {
        lua_State* L;
        ~Popper() { lua_pop(L, 1); }
    } pop{L};
    if (*type == LUA_TNIL)
        return decl;
    if (*type != LUA_TTABLE)
        return std::unexpected(
            invalid(session_detail::conversion_error(luau_type_name(L, -1), "table")));
    auto default_channel = read_channel_default(engine, name);
    if (!default_channel)
        return std::unexpected(default_channel.error());
    decl.default_channel = std::move(*default_channel);
    return decl;
}

// None and Custom mark a text that names no known unit, so there is no conversion to apply to a
// number input's limits.
bool is_concrete(const ConcreteUnit& unit) {
    return unit.kind() != CanonicalUnit::None && unit.kind() != CanonicalUnit::Custom;
}

// Works in the unit the script wrote until all checks have passed, then converts the default and
// both limits to canonical units in one step at the end.
Read<NumberInputDecl> read_number_decl(KeyReader& keys, const std::string& name) {
    NumberInputDecl decl;
    auto unit = keys.text("unit");
    if (!unit)
        return std::unexpected(unit.error());
    // A blank unit is treated like a missing one: `unit` and `concrete_unit` both stay unset and
    // the number is plain.
    if (*unit && !is_blank(**unit)) {
        // "channel" is kept as text with no concrete unit, so no conversion happens below. This
        // reader does not know the script kind; `ScriptMeta::from_table` refuses such inputs later
        // for math and events scripts.
        if (**unit != "channel") {
            ConcreteUnit parsed = ConcreteUnit::parse(**unit);
            if (!is_concrete(parsed)) {
                return std::unexpected(invalid(
                    "input '" + name + "': unknown unit '" + **unit +
                    "' (use a unit such as \"km/h\", \"bar\", \"%\", \"s\" or \"deg\", "
                    "\"channel\" in aggregation scripts, or omit unit for a plain number)"));
            }
            decl.concrete_unit = parsed;
        }
        decl.unit = std::move(*unit);
    }
    auto setting = keys.text("setting");
    if (!setting)
        return std::unexpected(setting.error());
    if (*setting) {
        if (auto fault = validate_setting_name(**setting))
            return std::unexpected(invalid("input '" + name + "': " + *fault));
        decl.setting = std::move(*setting);
    }
    auto default_value = keys.number("default");
    if (!default_value)
        return std::unexpected(default_value.error());
    auto min = keys.number("min");
    if (!min)
        return std::unexpected(min.error());
    auto max = keys.number("max");
    if (!max)
        return std::unexpected(max.error());
    decl.min = *min;
    decl.max = *max;
    if (*default_value) {
        decl.default_value = **default_value;
    } else if (decl.setting) {
        // A setting without a default still needs a number that lies inside its limits, so min is
        // taken first, then max, then 0. With only `min = 2` the placeholder is 2, with only `max
        // = -5` it is -5. `required` records that the script gave no default of its own.
        decl.default_value = min->value_or(max->value_or(0.0));
        decl.required = true;
    }
    // Tested before the default so that crossed limits get their own message. With `min = 10, max
    // = 5` every default would fall outside, and the range message would hide the cause.
    if (decl.min && decl.max && *decl.min > *decl.max) {
        return std::unexpected(invalid("input '" + name + "': min " +
                                       shortest_number_text(*decl.min) + " is greater than max " +
                                       shortest_number_text(*decl.max)));
    }
    // Both ends are inclusive: with `min = 0, max = 10` a default of 0 or 10 passes and 10.5 is
    // refused.
    if ((decl.min && decl.default_value < *decl.min) ||
        (decl.max && decl.default_value > *decl.max)) {
        return std::unexpected(invalid("input '" + name + "': default " +
                                       shortest_number_text(decl.default_value) +
                                       " is outside min..max"));
    }
    // Conversion must come after the checks, because their messages quote the numbers as the
    // script wrote them. The default and the limits have to be converted together, or they would
    // no longer be comparable.
    if (decl.concrete_unit) {
        decl.default_value = decl.concrete_unit->to_canonical(decl.default_value);
        if (decl.min)
            decl.min = decl.concrete_unit->to_canonical(*decl.min);
        if (decl.max)
            decl.max = decl.concrete_unit->to_canonical(*decl.max);
    }
    return decl;
}

// Reads the entry on the stack top and leaves it there for `read_inputs` to pop. `position` counts
// from 1 as Lua does and identifies the entry in messages until its name is known.
Read<ScriptInputDecl> read_input(ScriptEngine& engine, std::size_t position) {
    lua_State* L = engine.state();
    std::string number = std::to_string(position);
    if (!lua_istable(L, -1))
        return std::unexpected(invalid("input #" + number + " must be a table"));
    KeyReader keys(engine, -1);
    // The name is read before the other keys because nearly all later messages about this input
    // quote it.
    auto name = keys.text("name");
    if (!name)
        return std::unexpected(name.error());
    if (!*name || is_blank(**name))
        return std::unexpected(invalid("input #" + number + " has no 'name'"));
    ScriptInputDecl input;
    input.name = std::move(**name);
    auto description = keys.text("description");
    if (!description)
        return std::unexpected(description.error());
    input.description = std::move(*description);
    auto kind = keys.text("kind");
    if (!kind)
        return std::unexpected(kind.error());
    if (!*kind)
        return std::unexpected(invalid("input '" + input.name + "' has no 'kind'"));
    if (**kind == "channel") {
        auto decl = read_channel_decl(engine, keys, input.name);
        if (!decl)
            return std::unexpected(decl.error());
        input.kind = std::move(*decl);
    } else if (**kind == "number") {
        auto decl = read_number_decl(keys, input.name);
        if (!decl)
            return std::unexpected(decl.error());
        input.kind = std::move(*decl);
    } else {
        return std::unexpected(invalid("input '" + input.name + "' has invalid kind '" + **kind +
                                       "' (expected \"channel\" or \"number\")"));
    }
    return input;
}

Read<std::vector<ScriptInputDecl>> read_inputs(ScriptEngine& engine, KeyReader& keys) {
    lua_State* L = engine.state();
    auto type = keys.value_type("inputs");
    if (!type)
        return std::unexpected(type.error());
    // Keeps the `inputs` table on the stack for the whole loop and pops it on every exit, also
    // when the value is nil or of the wrong type.
    struct Popper {
        lua_State* L;
        ~Popper() { lua_pop(L, 1); }
    } pop{L};
    std::vector<ScriptInputDecl> inputs;
    if (*type == LUA_TNIL)
        return inputs;
    if (*type != LUA_TTABLE)
        return std::unexpected(invalid("'inputs' must be a table, got " + luau_type_name(L, -1)));
    std::set<std::string, std::less<>> seen;
    // Length and elements are read raw, without metamethods. Should a nil lie within the counted
    // length, `read_input` sees a value that is no table and reports it by its position.
    std::size_t count = lua_objlen(L, -1);
    for (std::size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, static_cast<int>(i));
        auto input = read_input(engine, i);
        // The entry is popped before the result is examined, so an early return leaves only the
        // `inputs` table for the guard to remove.
        lua_pop(L, 1);
        if (!input)
            return std::unexpected(input.error());
        // Names must be unique because `ScriptMeta::input` returns the first match and could never
        // reach a second entry. The comparison is exact, so "Speed" and "speed" are two inputs.
        if (!seen.insert(input->name).second)
            return std::unexpected(invalid("duplicate input name '" + input->name + "'"));
        inputs.push_back(std::move(*input));
    }
    return inputs;
}

std::expected<void, ScriptError> read_aggregation_callbacks(KeyReader& keys) {
    auto aggregate = keys.value_type("aggregate");
    if (!aggregate)
        return std::unexpected(aggregate.error());
    lua_pop(keys.state(), 1);
    // This comes before the required callbacks are checked. A script with only `aggregate` would
    // otherwise be told that `on_sample` is missing and never see how to convert it. Any value
    // other than nil triggers it, even false.
    if (*aggregate != LUA_TNIL) {
        return std::unexpected(
            invalid("aggregation scripts use on_sample and result instead of 'aggregate': keep "
                    "running totals in the state from init and return the value from result"));
    }
    // These two are valid in math and events scripts, so they are refused by name here instead of
    // being silently ignored.
    for (const char* name : {"on_lap", "on_end"}) {
        auto type = keys.value_type(name);
        if (!type)
            return std::unexpected(type.error());
        lua_pop(keys.state(), 1);
        if (*type != LUA_TNIL) {
            return std::unexpected(invalid("aggregation scripts have no " + quoted(name) +
                                           " callback; use on_sample, on_gap and result"));
        }
    }
    struct Callback {
        const char* name;
        bool required;
    };
    for (Callback c : {Callback{"init", false}, Callback{"on_sample", true},
                       Callback{"on_gap", false}, Callback{"result", true}}) {
        if (auto checked = check_callback(keys, c.name, c.required, true); !checked)
            return checked;
    }
    return {};
}

// `on_sample` is handled apart from the other callbacks because its absence has a message of its
// own; the rest are optional and go through `check_callback`.
std::expected<void, ScriptError> read_stream_callbacks(KeyReader& keys) {
    auto type = keys.value_type("on_sample");
    if (!type)
        return std::unexpected(type.error());
    std::string got = luau_type_name(keys.state(), -1);
    lua_pop(keys.state(), 1);
    if (*type == LUA_TNIL) {
        return std::unexpected(
            invalid("script has no 'on_sample' function; the compute/Series "
                    "interface is no longer supported"));
    }
    if (*type != LUA_TFUNCTION)
        return std::unexpected(invalid("'on_sample' must be a function, got " + got));
    for (const char* name : {"init", "on_gap", "on_lap", "on_end"}) {
        if (auto checked = check_callback(keys, name, false, false); !checked)
            return checked;
    }
    return {};
}

Read<ScriptKind> read_kind(KeyReader& keys) {
    auto kind = keys.text("kind");
    if (!kind)
        return std::unexpected(kind.error());
    // A missing `kind` means math, but an empty string is a value that matches no kind and is
    // refused.
    if (!*kind || **kind == "math")
        return ScriptKind::Math;
    if (**kind == "events")
        return ScriptKind::Events;
    if (**kind == "aggregation")
        return ScriptKind::Aggregation;
    return std::unexpected(invalid("invalid script kind '" + **kind +
                                   "' (expected \"math\", \"events\" or \"aggregation\")"));
}

}  // namespace

// Returns the same words that `read_kind` accepts, so the two must change together. The views
// point to string literals and never expire.
std::string_view script_kind_name(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::Math:
            return "math";
        case ScriptKind::Events:
            return "events";
        case ScriptKind::Aggregation:
            return "aggregation";
    }
    // Reached only for a value outside the three enumerators.
    return "math";
}

// Checks run in a fixed order and the first fault ends the read: kind, name, description, unit,
// inputs, callbacks. A script with several faults shows them one at a time. The table at `index`
// is only read, and the stack is level again on return.
std::expected<ScriptMeta, ScriptError> ScriptMeta::from_table(ScriptEngine& engine, int index) {
    KeyReader keys(engine, index);
    ScriptMeta meta;
    // The kind comes first because it decides how the unit is parsed and which callbacks are
    // allowed.
    auto kind = read_kind(keys);
    if (!kind)
        return std::unexpected(kind.error());
    meta.kind = *kind;
    auto name = keys.text("name");
    if (!name)
        return std::unexpected(name.error());
    if (!*name || is_blank(**name))
        return std::unexpected(invalid("script declares no 'name'"));
    meta.name = std::move(**name);
    auto description = keys.text("description");
    if (!description)
        return std::unexpected(description.error());
    // The arrow reaches through the expected to the optional inside it, so a missing description
    // becomes an empty string. An input's description, in contrast, stays optional.
    meta.description = description->value_or("");
    auto unit = keys.text("unit");
    if (!unit)
        return std::unexpected(unit.error());
    std::string unit_text = unit->value_or("");

    // Aggregation units come from a small fixed set of words, not from the physical units, so this
    // branch returns early and leaves `canonical_unit` at its initial value.
    if (meta.kind == ScriptKind::Aggregation) {
        auto result_unit = parse_aggregation_result_unit(unit_text);
        if (!result_unit) {
            return std::unexpected(invalid("aggregation unit '" + unit_text +
                                           "' is invalid (expected \"value\", \"value*s\", \"s\" "
                                           "or \"none\")"));
        }
        // Stores the standard word for the parsed unit, not the text the script wrote.
        meta.unit = std::string(aggregation_result_unit_word(*result_unit));
        auto inputs = read_inputs(engine, keys);
        if (!inputs)
            return std::unexpected(inputs.error());
        meta.inputs = std::move(*inputs);
        if (auto callbacks = read_aggregation_callbacks(keys); !callbacks)
            return std::unexpected(callbacks.error());
        return meta;
    }

    meta.unit = unit_text;
    meta.canonical_unit =
        is_blank(unit_text) ? CanonicalUnit::None : ConcreteUnit::parse(unit_text).kind();
    auto inputs = read_inputs(engine, keys);
    if (!inputs)
        return std::unexpected(inputs.error());
    meta.inputs = std::move(*inputs);
    // Needs the complete input list, and must run for the math and events kinds only, since
    // aggregation scripts have already returned above.
    if (const ScriptInputDecl* input = find_channel_unit_input(meta.inputs)) {
        return std::unexpected(invalid("input '" + input->name +
                                       "': unit = \"channel\" is only available in "
                                       "aggregation scripts"));
    }
    if (auto callbacks = read_stream_callbacks(keys); !callbacks)
        return std::unexpected(callbacks.error());
    return meta;
}

// The pointer refers to an element of `inputs`, so it is valid only while this object lives and
// its list is unchanged. An unknown name gives nullptr.
const ScriptInputDecl* ScriptMeta::input(std::string_view input_name) const {
    for (const auto& declared : inputs) {
        if (declared.name == input_name)
            return &declared;
    }
    return nullptr;
}

// The result is the fault: an empty optional means the name is valid. `read_number_decl` puts the
// input's name in front of the text.
std::optional<std::string> validate_setting_name(std::string_view name) {
    // The limit is compared with `size()`, so it counts UTF-8 bytes.
    constexpr std::size_t kMaxSettingNameBytes = 64;
    bool control = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F)
            control = true;
        // U+0080..U+009F are written C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F)
            control = true;
    }
    // A blank name includes the empty one, so everything after this test can rely on at least one
    // byte being present.
    if (is_blank(name) || name.size() > kMaxSettingNameBytes || control) {
        return "Use a setting name of 1-" + std::to_string(kMaxSettingNameBytes) +
               " characters without control characters.";
    }
    auto edge_blank = [](std::string_view piece) { return is_blank(piece); };
    // A white space character takes one, two or three bytes in UTF-8, so slices of each length are
    // tested at both ends. A name starting with U+00A0 passes the one-byte test, as C2 alone is
    // not blank, and is caught by the two-byte slice. The size checks keep `size() - 2` and
    // `size() - 3` from wrapping around.
    if (edge_blank(name.substr(0, 1)) || edge_blank(name.substr(name.size() - 1)) ||
        (name.size() >= 2 &&
         (is_blank(name.substr(0, 2)) || is_blank(name.substr(name.size() - 2)))) ||
        (name.size() >= 3 &&
         (is_blank(name.substr(0, 3)) || is_blank(name.substr(name.size() - 3))))) {
        return std::string("A setting name cannot start or end with a space.");
    }
    return std::nullopt;
}

}  // namespace kelvanor::telemetry::scripting
