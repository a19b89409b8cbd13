/*
 * Checks validate_script, which compiles a script, reads its declaration, runs its callbacks on
 * synthetic samples and reports errors and warnings tagged with the stage they came from. Math and
 * events scripts run on fixtures of 500 and 1237 samples unless the options set other sizes;
 * aggregations are also fed in parts and read twice. A source judged to be a module gets module
 * checks and no summary. Most tests go through validate and compare the diagnostics as rendered
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// One line per diagnostic, with the line number added just when it is known. An empty list renders
// as an empty string, so comparing the whole text also checks the number and order of diagnostics.
std::string render(const std::vector<ScriptDiagnostic>& list) {
    std::string out;
    for (const auto& d : list) {
        out += d.stage + "|" + d.message;
        if (d.line)
            out += "|line " + std::to_string(*d.line);
        out += "\n";
    }
    return out;
}

// The path is more than a label: a source under lib/ is treated as a module, while the default
// "s.luau" lets a declaration count as a script.
ScriptValidation validate(const std::string& source, const std::string& path = "s.luau",
                          CancelFlag cancel = nullptr) {
    return validate_script(path, source, std::move(cancel));
}

TEST(ScriptValidation, CompileAndMetaStages) {
    auto broken = validate("local x = \nreturn {");
    EXPECT_FALSE(broken.valid);
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_EQ(broken.errors[0].stage, "compile");
    EXPECT_TRUE(broken.errors[0].line);
    EXPECT_FALSE(broken.summary);

    // The source compiles, but its declaration has no name, so the error moves to the meta stage
    // and there is still no summary.
    auto no_name = validate("return { on_sample = function() end }");
    ASSERT_EQ(no_name.errors.size(), 1u);
    EXPECT_EQ(no_name.errors[0].stage, "meta");
    EXPECT_FALSE(no_name.summary);

    // An unknown unit is a warning and not an error: the script stays valid and its values are
    // treated as custom.
    auto plain = validate(R"(return { name = "m", unit = "furlongs",
        on_sample = function(state, sample, emit) emit({ timestamp = sample.time, value = 1 }) end })");
    EXPECT_TRUE(plain.valid) << render(plain.errors);
    EXPECT_EQ(render(plain.warnings),
              "meta|script declares no description\n"
              "meta|unit 'furlongs' is not a known unit; values will not be convertible (treated "
              "as custom)\n");
    ASSERT_TRUE(plain.summary);
    EXPECT_EQ(plain.summary->name, "m");
    EXPECT_EQ(plain.summary->unit_kind, CanonicalUnit::Custom);
}

// Blank is judged by Unicode's white space: a description or unit of only
// no-break or ideographic spaces declares nothing.
TEST(ScriptValidation, ADescriptionOrUnitOfUnicodeSpacesIsBlank) {
    struct Case {
        const char* what;
        const char* blank;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"ascii blanks", " \t "},
        {"no-break space", "\u00A0"},
        {"ideographic space", "\u3000\u3000"},
        {"mixed", " \u00A0\u2003\t"},
    };
    for (const Case& c : cases) {
        // Ordinary string literals are joined here, not a raw one, so that the blank text can be
        // put between the quotes of the Luau source.
        auto result = validate(std::string("return { name = 'm', description = '") + c.blank +
                               "', unit = '" + c.blank +
                               "', on_sample = function(state, sample, emit) emit({ timestamp = "
                               "sample.time, value = 1 }) end }");
        EXPECT_TRUE(result.valid) << c.what << "\n" << render(result.errors);
        EXPECT_EQ(render(result.warnings),
                  "meta|script declares no description\n"
                  "meta|script declares no unit\n")
            << c.what;
    }
}

TEST(ScriptValidation, MathFixtures) {
    // No fixture value of x exceeds 1000, so nothing is emitted. That gives one warning for each
    // of the two fixtures and leaves the script valid.
    auto conditional = validate(R"(return { name = "c", description = "d", unit = "m",
        inputs = { { name = "x", kind = "channel" } },
        on_sample = function(state, sample, emit)
            local x = sample.channels.x
            if x and x > 1000 then emit({ timestamp = sample.time, value = x }) end
        end })");
    EXPECT_TRUE(conditional.valid);
    EXPECT_EQ(render(conditional.warnings),
              "callbacks|No values emitted for the 500 sample fixture (valid for conditional or "
              "delayed output)\n"
              "callbacks|No values emitted for the 1237 sample fixture (valid for conditional or "
              "delayed output)\n");

    auto unchecked = validate(R"(return { name = "u", description = "d", unit = "m",
        inputs = { { name = "x", kind = "channel" } },
        on_sample = function(state, sample, emit)
            emit({ timestamp = sample.time, value = sample.channels.x * 2 })
        end })");
    EXPECT_FALSE(unchecked.valid);
    ASSERT_EQ(unchecked.errors.size(), 2u);
    EXPECT_EQ(unchecked.errors[0].stage, "callbacks");
    EXPECT_EQ(unchecked.errors[0].line, 4u);
    EXPECT_TRUE(unchecked.errors[0].message.ends_with("(at 500 samples)"))
        << unchecked.errors[0].message;
}

TEST(ScriptValidation, EventsSeeOneSyntheticGapAndALapChange) {
    // The callbacks log how many samples came before them, and on_end raises the log as an error,
    // which puts it into the diagnostics. Level 0 keeps Luau from adding a position in front of
    // the text. Both the gap and the lap change fall at half the samples, 500 / 2 = 250 and 1237 /
    // 2 = 618 rounded down, with the gap first.
    auto events = validate(R"(return { name = "e", kind = "events", description = "d",
        init = function() return { n = 0, log = {} } end,
        on_lap = function(state, lap) table.insert(state.log, "lap " .. lap.lap .. " at " .. state.n) end,
        on_sample = function(state) state.n += 1 end,
        on_gap = function(state, gap) table.insert(state.log, gap.reason .. " at " .. state.n) end,
        on_end = function(state) error(table.concat(state.log, ", "), 0) end })");
    ASSERT_EQ(events.errors.size(), 2u);
    EXPECT_NE(events.errors[0].message.find("synthetic gap at 250, lap 2 at 250 (at 500 samples)"),
              std::string::npos)
        << events.errors[0].message;
    EXPECT_NE(events.errors[1].message.find("synthetic gap at 618, lap 2 at 618 (at 1237 samples)"),
              std::string::npos)
        << events.errors[1].message;
}

// With one sample the middle is sample 0: the synthetic gap comes before it.
TEST(ScriptValidation, AOneSampleFixtureSeesItsGapBeforeTheSample) {
    ValidationOptions options;
    // The middle is the size divided by two without remainder: 1 gives 0 and 2 gives 1. The ";"
    // that the script adds after its log makes the searched text match just when the gap is the
    // last entry.
    options.fixture_sizes = {1, 2};
    auto events = validate_script("e.luau", R"(return { name = "e", kind = "events",
        description = "d",
        init = function() return { n = 0, log = {} } end,
        on_sample = function(state) state.n += 1 end,
        on_gap = function(state, gap) table.insert(state.log, gap.reason .. " at " .. state.n) end,
        on_end = function(state) error(table.concat(state.log, ", ") .. ";", 0) end })",
                                  nullptr, options);
    ASSERT_EQ(events.errors.size(), 2u) << render(events.errors);
    EXPECT_NE(events.errors[0].message.find("synthetic gap at 0; (at 1 samples)"),
              std::string::npos)
        << events.errors[0].message;
    EXPECT_NE(events.errors[1].message.find("synthetic gap at 1; (at 2 samples)"),
              std::string::npos)
        << events.errors[1].message;
}

TEST(ScriptValidation, AggregationRangesAndSplitTest) {
    // The check for n == 0 returns nil for a range without samples, where the division would give
    // NaN.
    auto mean = validate(R"(return { kind = "aggregation", name = "mean", description = "d",
        init = function() return { sum = 0, n = 0 } end,
        on_sample = function(state, s) state.sum += s.value state.n += 1 end,
        result = function(state) if state.n == 0 then return nil end return state.sum / state.n end })");
    EXPECT_TRUE(mean.valid) << render(mean.errors);
    EXPECT_TRUE(mean.warnings.empty()) << render(mean.warnings);

    // The counter lives outside the state, so it goes on across ranges and grows with each read.
    // Feeding the samples in parts or reading the result twice then gives different numbers, which
    // is what the check looks for.
    auto counting = validate(R"(local calls = 0
        return { kind = "aggregation", name = "calls", description = "d",
        on_sample = function() end,
        result = function() calls += 1 return calls end })");
    EXPECT_EQ(render(counting.errors),
              "callbacks|result differs when the 1237 samples are fed in parts or read twice; keep "
              "all progress in the state from init and do not change it in result\n");

    auto nothing = validate(R"(return { kind = "aggregation", name = "nil", description = "d",
        on_sample = function() end, result = function() return nil end })");
    EXPECT_TRUE(nothing.valid);
    EXPECT_EQ(render(nothing.warnings),
              "callbacks|result returned nil for every synthetic range\n");

    // A number input read from a script setting validates with its declared
    // default, whether or not the user has set the setting yet.
    auto from_setting =
        validate(R"(return { kind = "aggregation", name = "above", description = "d",
        inputs = { { name = "limit", kind = "number", setting = "Shift rpm" },
                   { name = "floor", kind = "number", setting = "Floor", default = 2 } },
        on_sample = function(state, sample, args) state.sum = args.limit + args.floor end,
        result = function(state) return state.sum end })");
    EXPECT_TRUE(from_setting.valid) << render(from_setting.errors);

    // The sample times pass 5 s in the first range tried, so the first error names the 500 samples
    // and the clipped range. The raising line is the second of the script.
    auto failing = validate(R"(return { kind = "aggregation", name = "f", description = "d",
        on_sample = function(state, s) if s.time > 5 then error("late") end end,
        result = function() return 1 end })");
    ASSERT_FALSE(failing.errors.empty());
    EXPECT_TRUE(failing.errors[0].message.ends_with("(for 500 samples, clipped range)"))
        << failing.errors[0].message;
    EXPECT_EQ(failing.errors[0].line, 2u);
}

TEST(ScriptValidation, CancelledRunStopsAtTheFirstStep) {
    // The flag is already raised when validation begins, so a single error at the compile stage is
    // expected and the missing unit or output warnings never come up.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    auto cancelled = validate(R"(return { name = "m", description = "d", unit = "m",
        on_sample = function() end })",
                              "s.luau", flag);
    EXPECT_EQ(render(cancelled.errors), "compile|script validation cancelled\n");
    EXPECT_FALSE(cancelled.valid);
}

TEST(ModuleValidation, StagesAndLines) {
    auto valid = validate("return { f = function() return 1 end }", "lib/ok.luau");
    EXPECT_TRUE(valid.valid);
    EXPECT_TRUE(valid.module);
    EXPECT_FALSE(valid.summary);

    // This table would pass for a script declaration, but the lib/ path decides that it is a
    // module.
    auto declaration = validate("return { name = 'x', on_sample = function() end }", "lib/d.luau");
    EXPECT_TRUE(declaration.module);

    std::string eleven_lines(11, '\n');
    auto syntax = validate(eleven_lines + "local = 1\nreturn {}", "lib/s.luau");
    ASSERT_EQ(syntax.errors.size(), 1u);
    EXPECT_EQ(syntax.errors[0].stage, "compile");
    EXPECT_EQ(syntax.errors[0].line, 12u);

    auto raises = validate("\n\n\n\n\n\nerror('broken')\nreturn {}", "lib/r.luau");
    ASSERT_EQ(raises.errors.size(), 1u);
    EXPECT_EQ(raises.errors[0].stage, "module");
    EXPECT_EQ(raises.errors[0].line, 7u);

    auto returns_nil = validate("return nil", "lib/n.luau");
    ASSERT_EQ(returns_nil.errors.size(), 1u);
    EXPECT_NE(returns_nil.errors[0].message.find(
                  "module 'lib/n.luau' must return a value, such as a table of functions"),
              std::string::npos)
        << returns_nil.errors[0].message;
    // Returning nil is a fault of the whole module and no statement raised it, so there is no line
    // to give.
    EXPECT_FALSE(returns_nil.errors[0].line);

    // This path lies outside lib/, yet the source counts as a module because 5 is not a script
    // declaration.
    auto helper = validate("return 5", "helper.luau");
    EXPECT_TRUE(helper.module);
}

TEST(ModuleValidation, LineAfterTheModuleName) {
    // The number must directly follow the module name and a colon, wherever in the message the
    // name stands. A plus sign is accepted and a minus sign is not. 99999999999 does not fit into
    // 32 bits, so it gives no line instead of a wrapped one.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"lib/a.luau:7: boom", 7u},
        {"x lib/a.luau:+12: boom", 12u},
        {"lib/a.luau:-3: boom", std::nullopt},
        {"lib/a.luau: boom", std::nullopt},
        {"lib/a.luau:99999999999: boom", std::nullopt},
        {"elsewhere:4: boom", std::nullopt},
    };
    for (const auto& [message, line] : cases)
        EXPECT_EQ(line_after_module_name(message, "lib/a.luau"), line) << message;
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
