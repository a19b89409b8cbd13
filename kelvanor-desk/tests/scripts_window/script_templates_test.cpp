// The starter scripts New writes: the module's helper behaves as its comment says for every
// input, and each starter tells the person the facts they need to adapt it.

#include "kelvanor-desk/scripts_window/script_templates.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// Runs `body` at the top level of a script beside the module starter saved as lib/helpers.luau.
std::string run_beside_helpers(const std::string& body) {
    script_modules::ModuleSources sources;
    sources["lib/helpers.luau"] = std::make_shared<const std::string>(std::string(module_template));
    const script_modules::ScriptModules modules("main.luau", std::move(sources));
    const std::string source = "local helpers = require('@lib/helpers')\n" + body +
                               "\nreturn { name = 'm', on_sample = function() end }";
    auto session =
        ts::ScriptSession::open(source, modules, {}, "validation", ts::kStandardScriptLimits);
    return session ? "ok" : session.error().fmt();
}

TEST(ScriptTemplates, TheModulesClampLimitsTheValueAndPassesNothingThrough) {
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"helpers.clamp(5, 0, 10)", "5"},   {"helpers.clamp(-1, 0, 10)", "0"},
        {"helpers.clamp(11, 0, 10)", "10"}, {"helpers.clamp(nil, 0, 10)", "nil"},
        {"helpers.clamp(5, 10, 0)", "10"},  // bounds the wrong way round give the low one
    };
    for (const auto& c : cases) {
        const std::string check = std::string("local got = tostring(") + c.call +
                                  ")\nassert(got == '" + c.expected + "', got)";
        EXPECT_EQ(run_beside_helpers(check), "ok") << c.call;
    }
}

TEST(ScriptTemplates, EachStarterSaysWhatThePersonAdaptingItNeedsToKnow) {
    const struct {
        const char* starter;
        std::string_view text;
        std::vector<const char*> facts;
    } cases[] = {
        {"event script", event_script_template, {"oversteer metric", "all interval policy"}},
        {"aggregation",
         aggregation_template,
         {"value and table widgets", "lap details", "% for throttle", "bar or psi",
          "0.95 is 95% for pedals", "must not change the state", "live laps feed only new samples",
          "{ total = 0, samples = 0 }"}},
        {"module", module_template, {"require(\"@lib/helpers\")", "\"./helpers\"", "once per"}},
    };
    for (const auto& c : cases)
        for (const char* fact : c.facts)
            EXPECT_NE(c.text.find(fact), std::string_view::npos) << c.starter << ": " << fact;
}

}  // namespace
}  // namespace kelvanor::desk
