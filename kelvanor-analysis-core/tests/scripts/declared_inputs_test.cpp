// A script's declared inputs against the arguments of its run: which stay
// unbound, and how each channel input resolves on an outing.
#include "kelvanor-analysis-core/scripts/declared_inputs.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
using application::Json;

// The name is the one part that varies; the rest is empty or default-constructed, so a list of
// these can be checked by names alone.
ts::ScriptInputDecl number_input(std::string name) {
    return {std::move(name), std::nullopt, ts::NumberInputDecl{}};
}

std::vector<std::string> names_of(const std::vector<ts::ScriptInputDecl>& inputs) {
    std::vector<std::string> names;
    for (const auto& input : inputs) {
        names.push_back(input.name);
    }
    return names;
}

// The table rows pin what counts as a value: in the third, null under "b" leaves it unbound, while
// 0 under "d" binds it, so a, b and c stay.
TEST(RetainUnbound, OnlyInputsTheTableGivesAValueLeaveTheList) {
    const std::vector<ts::ScriptInputDecl> declared = {number_input("a"), number_input("b"),
                                                       number_input("c"), number_input("d")};
    using Table = std::map<std::string, Json, std::less<>>;
    struct Case {
        const char* name;
        Table table;
        // Names expected to remain, in declaration order. EXPECT_EQ on vectors compares order too,
        // so a reordering would fail as well as a wrong removal.
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"an empty table", {}, {"a", "b", "c", "d"}},
        {"values for the first and third", {{"a", 1}, {"c", "x"}}, {"b", "d"}},
        {"a null entry supplies nothing", {{"b", nullptr}, {"d", 0}}, {"a", "b", "c"}},
        {"names that are not declared", {{"z", 1}}, {"a", "b", "c", "d"}},
        {"every input", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, {}},
    };
    for (const Case& c : cases) {
        // retain_unbound edits the vector it is given, so each case starts from a fresh copy;
        // otherwise removals of one case would carry into the next.
        std::vector<ts::ScriptInputDecl> inputs = declared;
        retain_unbound(inputs, c.table);
        EXPECT_EQ(names_of(inputs), c.kept) << c.name;
    }
    // Script arguments always hold a value, a number or a channel.
    std::vector<ts::ScriptInputDecl> inputs = declared;
    ts::ScriptArgs arguments;
    arguments["b"] = ts::ScriptArgBinding{2.0};
    retain_unbound(inputs, arguments);
    EXPECT_EQ(names_of(inputs), (std::vector<std::string>{"a", "c", "d"}));
}

// One number input stands ahead of four channel inputs, so positions in the declaration and in the
// resolved list differ by one: pace is second here but resolved[0] below.
constexpr const char* declaring = R"luau(
return { name = "inputs",
    inputs = {
        { name = "rate", kind = "number", default = 1 },
        { name = "pace", kind = "channel", default = { predefined = "speed" } },
        { name = "gap", kind = "channel", default = { predefined = "delta_t" } },
        { name = "oil", kind = "channel", optional = true },
        { name = "bound", kind = "channel" },
    },
    on_sample = function(state, sample, emit) end }
)luau";

TEST(ResolveDeclaredInputs, ChannelInputsResolveInDeclarationOrder) {
    auto meta = ts::parse_script_meta_cached(declaring, {});
    ASSERT_TRUE(meta) << meta.error().fmt();
    const telemetry::TelemetryFile file =
        telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2}));
    const ts::FileOutingView outing(file);
    ts::ScriptArgs arguments;
    // This input has neither a default nor the optional flag, so the argument is its one way to
    // resolve.
    arguments["bound"] = ts::ScriptArgBinding{ts::Channel(telemetry::testing::named("distance"))};
    // A number given for a channel input binds no channel.
    arguments["oil"] = ts::ScriptArgBinding{3.0};

    // Both passes use the same script, arguments and outing, so the flag alone accounts for the
    // change in "gap".
    for (const bool reference : {false, true}) {
        const auto resolved = resolve_declared_inputs(**meta, arguments, outing, reference);
        // Five inputs are declared, but the number input "rate" gets no entry, which leaves four.
        // An assertion is needed here because the indexing below relies on the size.
        ASSERT_EQ(resolved.size(), 4u);
        EXPECT_EQ(resolved[0].name, "pace");
        EXPECT_TRUE(resolved[0].result);
        EXPECT_FALSE(resolved[0].explicit_binding);
        // A default that reads the reference lap resolves only with one.
        EXPECT_EQ(resolved[1].name, "gap");
        EXPECT_EQ(resolved[1].result.has_value(), reference);
        EXPECT_EQ(resolved[2].name, "oil");
        // An input that finds no channel keeps its entry with a failed result, and the optional
        // flag beside it tells a tolerable absence from a real one.
        EXPECT_FALSE(resolved[2].result);
        EXPECT_TRUE(resolved[2].optional);
        EXPECT_EQ(resolved[3].name, "bound");
        ASSERT_TRUE(resolved[3].result) << resolved[3].result.error();
        EXPECT_TRUE(resolved[3].explicit_binding);
        EXPECT_FALSE(resolved[3].optional);
    }
}

}  // namespace
}  // namespace kelvanor::analysis
