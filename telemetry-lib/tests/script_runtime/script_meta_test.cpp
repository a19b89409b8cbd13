/*
 * Checks how a script's returned table is read into a declaration, and how library files are
 * classified as scripts or modules. parse_script_meta_cached evaluates a source and keeps a
 * successful result; cached_script_meta only looks one up, so the two are tested against each
 * other. Other tests cover setting names, the units of aggregation results with their conversion,
 * and lookup of inputs by name. The cache is shared by calls across the tests, so a test that
 * expects a miss needs a source text that no other test parses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Returns "ok" for a source that parses, so a case whose fault goes unnoticed fails with a
// readable text instead of reading an absent error.
std::string declaration_error(const std::string& source) {
    auto meta = parse_script_meta_cached(source, {});
    return meta ? "ok" : meta.error().fmt();
}

TEST(ScriptMetaFaults, EachFaultHasItsOneMessage) {
    struct Case {
        const char* body;  // the returned declaration table
        const char* error;
    };
    // Each body has the fault under test and is otherwise complete enough to reach that check. A
    // number input with neither default nor setting starts at 0, which is why min = 1 alone is
    // refused as being outside min..max. For min 2 and max 1.5 the reversed range is reported,
    // although 0 is outside it as well.
    const std::vector<Case> cases = {
        {"{ kind = 'Math', name = 'x' }",
         "invalid script kind 'Math' (expected \"math\", \"events\" or \"aggregation\")"},
        {"{ name = '   ', on_sample = function() end }", "script declares no 'name'"},
        {"{ name = 5 }", "'name' must be a string, got number"},
        {"{ name = 'x' }",
         "script has no 'on_sample' function; the compute/Series interface is no longer "
         "supported"},
        {"{ name = 'x', on_sample = 1 }", "'on_sample' must be a function, got number"},
        {"{ name = 'x', on_sample = function() end, on_end = {} }", "'on_end' must be a function"},
        {"{ name = 'x', on_sample = function() end, inputs = 5 }",
         "'inputs' must be a table, got number"},
        {"{ name = 'x', on_sample = function() end, inputs = { 5 } }", "input #1 must be a table"},
        {"{ name = 'x', on_sample = function() end, inputs = { { kind = 'number' } } }",
         "input #1 has no 'name'"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'a' } } }",
         "input 'a' has no 'kind'"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'a', kind = 'text' } } }",
         "input 'a' has invalid kind 'text' (expected \"channel\" or \"number\")"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'a', kind = 'number' }, "
         "{ name = 'a', kind = 'channel' } } }",
         "duplicate input name 'a'"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "min = 1 } } }",
         "input 'x': default 0 is outside min..max"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "min = 2, max = 1.5 } } }",
         "input 'x': min 2 is greater than max 1.5"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "unit = 'parsecs' } } }",
         "input 'x': unknown unit 'parsecs'"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "unit = 'channel' } } }",
         "input 'x': unit = \"channel\" is only available in aggregation scripts"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "setting = ' lead' } } }",
         "input 'x': A setting name cannot start or end with a space."},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'x', kind = 'number', "
         "default = 0/0 } } }",
         "'default' must be finite"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'c', kind = 'channel', "
         "default = { predefined = 'speed', system = 'x' } } } }",
         "input 'c': default requires a known predefined channel"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'c', kind = 'channel', "
         "default = { channel = '' } } } }",
         "input 'c': default requires a known predefined channel"},
        {"{ name = 'x', on_sample = function() end, inputs = { { name = 'c', kind = 'channel', "
         "default = 'speed' } } }",
         "cannot convert string to table"},
        {"{ name = 'a', kind = 'aggregation', unit = 'Value', on_sample = function() end, "
         "result = function() end }",
         "aggregation unit 'Value' is invalid (expected \"value\", \"value*s\", \"s\" or "
         "\"none\")"},
        {"{ name = 'a', kind = 'aggregation', on_sample = function() end, result = function() "
         "end, on_lap = function() end }",
         "aggregation scripts have no 'on_lap' callback; use on_sample, on_gap and result"},
        {"{ name = 'a', kind = 'aggregation', on_sample = function() end }",
         "aggregation script has no 'result' function"},
        {"{ name = 'a', kind = 'aggregation', on_sample = function() end, result = 3 }",
         "'result' must be a function, got number"},
        {"{ name = 'a', kind = 'aggregation', aggregate = function() end }",
         "aggregation scripts use on_sample and result instead of 'aggregate'"},
    };
    for (const auto& c : cases) {
        std::string got = declaration_error(std::string("return ") + c.body);
        // A search is used here because the message may sit inside a longer text, for instance
        // behind a script position.
        EXPECT_NE(got.find(c.error), std::string::npos) << c.body << "\n got: " << got;
        // rfind with position 0 can match only at the very start, so this tests the prefix without
        // scanning the rest.
        EXPECT_EQ(got.rfind("invalid script: ", 0), 0u) << got;
    }
}

// One declaration covers both ways to name a default channel, unit conversion of a number input,
// and a number input tied to a setting.
TEST(ScriptMetaReading, InputsDefaultsAndUnits) {
    auto meta = parse_script_meta_cached(R"luau(
return {
    name = "Brake bias", unit = "%", on_sample = function() end,
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" }, unit = "km/h" },
        { name = "oil", kind = "channel", optional = true, default = { channel = "Speed" } },
        { name = "limit", kind = "number", unit = "km/h", default = 36, min = 0, max = 360 },
        { name = "threshold", kind = "number", setting = "Brake threshold", min = 1 },
    },
}
)luau",
                                         {});
    ASSERT_TRUE(meta) << meta.error().fmt();
    // The table declares no kind, and math is what it gets.
    EXPECT_EQ((*meta)->kind, ScriptKind::Math);
    EXPECT_EQ((*meta)->canonical_unit, CanonicalUnit::Percentage);
    ASSERT_EQ((*meta)->inputs.size(), 4u);
    const auto* speed = (*meta)->inputs[0].channel();
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->canonical_unit, CanonicalUnit::Speed);
    // A predefined default keeps the given word as its key, while default = { channel = "Speed" }
    // below becomes a recorded name without a system. The two stay different even though the words
    // look alike.
    EXPECT_EQ(speed->default_channel, (ChannelDefault{ChannelDefault::Predefined{"speed"}}));
    const auto* oil = (*meta)->inputs[1].channel();
    EXPECT_TRUE(oil->optional);
    EXPECT_EQ(oil->default_channel,
              (ChannelDefault{ChannelDefault::Recorded{"Speed", std::nullopt}}));
    const auto* limit = (*meta)->inputs[2].number();
    // Number inputs are stored in canonical units: 36 km/h divided by 3.6 is 10 m/s, and the
    // maximum of 360 km/h becomes 100.
    EXPECT_DOUBLE_EQ(limit->default_value, 10.0);
    EXPECT_DOUBLE_EQ(*limit->max, 100.0);
    const auto* threshold = (*meta)->inputs[3].number();
    // A setting without a declared default makes the input required. Its default value still has
    // to lie in the range, so it is 1, the minimum, where the same input without a setting would
    // be refused.
    EXPECT_TRUE(threshold->required);
    EXPECT_EQ(threshold->default_value, 1.0);
}

TEST(ScriptMetaReading, AggregationUnitsAreNormalised) {
    struct Case {
        const char* unit;
        const char* word;
    };
    // An omitted word means "value", outer blanks are dropped, and a middle dot is accepted in
    // place of the asterisk. The stored unit is the plain spelling in each case.
    for (Case c : {Case{"", "value"}, Case{" value*s ", "value*s"},
                   Case{"value\xC2\xB7s", "value*s"}, Case{"s", "s"}, Case{"none", "none"}}) {
        auto meta = parse_script_meta_cached(
            std::string("return { name = 'a', kind = 'aggregation', unit = '") + c.unit +
                "', on_sample = function() end, result = function() end, inputs = { { name = 'c', "
                "kind = 'number', unit = 'channel' } } }",
            {});
        ASSERT_TRUE(meta) << meta.error().fmt();
        EXPECT_EQ((*meta)->unit, c.word);
        // These words describe the result in relation to the aggregated channel, so none of them
        // names a canonical unit.
        EXPECT_EQ((*meta)->canonical_unit, CanonicalUnit::None);
        // unit = "channel" leaves the concrete unit empty, because the channel is not known when
        // the declaration is read.
        EXPECT_FALSE((*meta)->inputs[0].number()->concrete_unit);
    }
}

TEST(ScriptMetaCache, HitsShareOneDeclarationAndAFullCacheEmpties) {
    const std::string source = "return { name = 'cached', on_sample = function() end }";
    auto first = parse_script_meta_cached(source, {});
    ASSERT_TRUE(first);
    // Pointers are compared, so equality means the very same declaration object and not merely one
    // with equal contents.
    EXPECT_EQ(cached_script_meta(source, {}), *first);
    EXPECT_EQ(*parse_script_meta_cached(source, {}), *first);
    // A lookup alone never parses, so a source that was not read before gives null.
    EXPECT_EQ(cached_script_meta("return { name = 'never read' }", {}), nullptr);
    // Failures are not cached.
    ASSERT_FALSE(parse_script_meta_cached("return { name = 'bad' }", {}));
    EXPECT_EQ(cached_script_meta("return { name = 'bad' }", {}), nullptr);
    // Each name differs, so each source is a separate entry. The count has to exceed what the
    // cache can hold; if its capacity grows beyond 70, this loop must grow with it or the last
    // check fails.
    for (int i = 0; i < 70; ++i) {
        ASSERT_TRUE(parse_script_meta_cached(
            "return { name = 'n" + std::to_string(i) + "', on_sample = function() end }", {}));
    }
    EXPECT_EQ(cached_script_meta(source, {}), nullptr) << "a full cache lets go of old entries";
}

TEST(SettingNames, LengthControlAndEdgeBlanks) {
    const std::string too_long =
        "Use a setting name of 1-64 characters without control characters.";
    const std::string edge = "A setting name cannot start or end with a space.";
    struct Case {
        std::string name;
        // Empty when the name is accepted.
        std::optional<std::string> fault;
    };
    // 40 letters of two bytes each make 80 bytes. The refusal shows that the limit of 64 applies
    // to bytes and not to letters.
    std::string two_byte_40;
    for (int i = 0; i < 40; ++i)
        two_byte_40 += "\xC3\xA9";
    // A name made only of blanks gets the general message rather than the one about its edges, so
    // that check comes first. The edge message is left for names that are otherwise fine.
    const std::vector<Case> cases = {
        {"Brake threshold", std::nullopt},
        {std::string(64, 'a'), std::nullopt},
        {std::string(65, 'a'), too_long},
        {two_byte_40, too_long},
        {"   ", too_long},
        {"", too_long},
        {"tab\there", too_long},
        {" lead", edge},
        {"trail ", edge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_setting_name(c.name), c.fault) << c.name;
}

TEST(AggregationResultUnits, TextsConversionAndCompactNumbers) {
    EXPECT_EQ(parse_aggregation_result_unit("  value*s "),
              AggregationResultUnit::ValueTimesSeconds);
    // The words are case sensitive, and an unknown one gives an empty result instead of falling
    // back to "value".
    EXPECT_EQ(parse_aggregation_result_unit("Value"), std::nullopt);
    // Any white space around the word is trimmed, a no-break or ideographic space too.
    EXPECT_EQ(parse_aggregation_result_unit("\u00A0s\u3000"), AggregationResultUnit::Seconds);
    // Text that is blank after trimming means the same as no unit at all.
    EXPECT_EQ(parse_aggregation_result_unit("\u2003"), AggregationResultUnit::Value);
    EXPECT_EQ(result_unit_text(AggregationResultUnit::ValueTimesSeconds, "km/h"), "km/h s");
    // Without a channel unit the text is a bare "s", with no leading blank.
    EXPECT_EQ(result_unit_text(AggregationResultUnit::ValueTimesSeconds, ""), "s");
    EXPECT_EQ(result_unit_text(AggregationResultUnit::None, "km/h"), "");
    ConcreteUnit celsius = TemperatureUnit::Celsius;
    ConcreteUnit fahrenheit = TemperatureUnit::Fahrenheit;
    double canonical = celsius.to_canonical(0.0);
    // Converting zero isolates the constant part of the temperature conversion, which a value
    // multiplied by time must not take just once.
    double offset = fahrenheit.from_canonical(0.0);
    // If from_canonical(x) is a*x + b, a sum over 10 seconds has to become a*canonical + 10*b,
    // since the shift applies for every second. Converting the sum directly would add b a single
    // time.
    EXPECT_NEAR(convert_aggregation_result(AggregationResultUnit::ValueTimesSeconds, canonical,
                                           10.0, fahrenheit),
                10.0 * offset + (fahrenheit.from_canonical(canonical) - offset), 1e-9);
    // A result in seconds is a duration, so 3 stays 3 whatever the channel's unit is.
    EXPECT_DOUBLE_EQ(
        convert_aggregation_result(AggregationResultUnit::Seconds, 3.0, 10.0, fahrenheit), 3.0);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting

namespace kelvanor::telemetry::scripting {
namespace {

// The path and the returned value together decide the kind: a table with on_sample is a module
// under lib/, yet a named one at the top level is a script. A top-level table with kind = 'events'
// but no name is taken for a script with a fault, not for a module. A source that does not compile
// there is Failed, as nothing can be told about its purpose.
TEST(LibraryFiles, ScriptsModulesAndFailuresAreToldApart) {
    using Kind = LibraryFileKind::Kind;
    struct Case {
        const char* path;
        const char* source;
        Kind kind;
        // Part of the expected error text; empty where no error is checked.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"lib/helpers.luau", "return { f = function() end }", Kind::Module, ""},
        {"lib/helpers.luau", "return { on_sample = function() end }", Kind::Module, ""},
        {"lib/nil.luau", "return nil", Kind::ModuleFailed,
         "module 'lib/nil.luau' must return a value, such as a table of functions"},
        {"lib/raise.luau", "error('boom')", Kind::ModuleFailed, "boom"},
        {"tools.luau", "return { f = function() end }", Kind::Module, ""},
        {"tools.luau", "return setmetatable({}, { __index = function() return nil end })",
         Kind::Module, ""},
        {"empty.luau", "return nil", Kind::ModuleFailed,
         "a module must return a value, such as a table of functions; a script returns its "
         "declaration table"},
        {"bad.luau", "return { kind = 'events' }", Kind::InvalidScript,
         "script declares no 'name'"},
        {"broken.luau", "return {", Kind::Failed, "compile error"},
        {"speed.luau", "return { name = 'library speed', on_sample = function() end }",
         Kind::Script, ""},
    };
    for (const auto& c : cases) {
        LibraryFileKind kind = read_declaration_or_module(c.path, c.source, {});
        EXPECT_EQ(kind.kind, c.kind) << c.path << ": " << c.source;
        if (*c.error) {
            // The assertion must precede the next line, which dereferences the error.
            ASSERT_TRUE(kind.error) << c.source;
            EXPECT_NE(kind.error->fmt().find(c.error), std::string::npos) << kind.error->fmt();
        }
    }
    // Classifying the last case also left its declaration in the cache, so a later read of the
    // same text can be served from there. The source has to match that case character for
    // character.
    EXPECT_TRUE(
        cached_script_meta("return { name = 'library speed', on_sample = function() end }", {}));
}

TEST(ScriptMetaReading, InputsAreFoundByExactName) {
    auto meta = parse_script_meta_cached(
        "return { name = 'x', on_sample = function() end, inputs = { { name = 'Gain', kind = "
        "'number' } } }",
        {});
    ASSERT_TRUE(meta);
    EXPECT_TRUE((*meta)->input("Gain"));
    // Lookup is case sensitive, and a name that is not declared gives null rather than an error.
    EXPECT_EQ((*meta)->input("gain"), nullptr);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
