/*
 * Checks three steps in setting up an event detector: reading its scope from JSON, choosing the
 * script declaration it uses, and laying its setting overrides over the declared defaults. A
 * library entry, when one is passed, decides the result or the refusal; without one the saved
 * declaration is used if the detector has it. Refusals come back as the error of the result, and
 * their text is part of what is checked.
 */
#include "kelvanor-desk-model/state/event_scope.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;
using telemetry::scripting::NumberInputDecl;
using telemetry::scripting::ScriptKind;
using telemetry::scripting::ScriptMeta;

TEST(EventScope, ReadsANameOrAOneKeyObject) {
    EXPECT_EQ(read_event_scope(Json("All")), EventScope::All);
    EXPECT_EQ(read_event_scope(Json{{"All", nullptr}}), EventScope::All);
    EXPECT_EQ(read_event_scope(Json("VisibleRange")), EventScope::VisibleRange);
    const auto number = read_event_scope(Json(3));
    ASSERT_FALSE(number);
    EXPECT_NE(number.error().find("string or map"), std::string::npos);
    const auto unknown = read_event_scope(Json("Everything"));
    ASSERT_FALSE(unknown);
    // Searching backwards from position 0 can only match at the start, so this checks how the
    // message begins and leaves the rest of it free.
    EXPECT_EQ(unknown.error().rfind("unknown variant `Everything`", 0), 0U);
}

// Builds a declaration with one number input whose default is 1.0. The input and its setting share
// the name "threshold", which is the name the override test uses.
std::shared_ptr<const ScriptMeta> declaration(ScriptKind kind, std::string name) {
    auto meta = std::make_shared<ScriptMeta>();
    meta->kind = kind;
    meta->name = std::move(name);
    NumberInputDecl threshold;
    threshold.default_value = 1.0;
    threshold.setting = "threshold";
    meta->inputs.push_back({.name = "threshold", .description = {}, .kind = threshold});
    return meta;
}

TEST(EventScope, ADetectorResolvesItsScriptFromTheLibraryOrItsSavedDeclaration) {
    const auto saved = declaration(ScriptKind::Events, "saved");
    const auto library = declaration(ScriptKind::Events, "library");
    const auto math = declaration(ScriptKind::Math, "math");
    struct Case {
        std::string name;
        DetectorScriptReference detector;
        std::optional<DetectorLibraryEntry> entry;
        std::string declared;  // or the refusal
        bool refused;
    };
    // The declaration's name tells where a result came from, "saved" or "library". An entry of
    // nullopt is a path the library does not have, and it falls back to the saved declaration. An
    // entry that is there but failed to load is refused, even when the detector has a saved
    // declaration.
    const std::vector<Case> cases = {
        {"neither a path nor a saved declaration",
         {},
         std::nullopt,
         choose_event_script_text,
         true},
        {"no path: the saved declaration",
         {.saved_declaration = saved},
         std::nullopt,
         "saved",
         false},
        {"a deleted library script keeps its saved declaration",
         {.library_path = "gone.luau", .saved_declaration = saved},
         std::nullopt,
         "saved",
         false},
        {"a deleted library script without one",
         {.library_path = "gone.luau"},
         std::nullopt,
         "Script \"gone.luau\" is missing from the library.",
         true},
        {"a library script that did not load",
         {.library_path = "bad.luau", .saved_declaration = saved},
         DetectorLibraryEntry{.load_error = "syntax error"},
         "syntax error",
         true},
        {"a load failure without text",
         {.library_path = "bad.luau"},
         DetectorLibraryEntry{},
         script_not_loaded_text,
         true},
        {"a math script",
         {.library_path = "m.luau"},
         DetectorLibraryEntry{.declaration = math},
         choose_event_script_text,
         true},
        {"the library's event script",
         {.library_path = "e.luau", .saved_declaration = saved},
         DetectorLibraryEntry{.declaration = library},
         "library",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = resolve_detector_script(c.detector, c.entry);
        if (c.refused) {
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error(), c.declared);
        } else {
            ASSERT_TRUE(resolved) << resolved.error();
            EXPECT_EQ((*resolved)->name, c.declared);
        }
    }
}

TEST(EventScope, SettingOverridesReplaceTheDeclaredDefaults) {
    DetectorScriptReference detector{.saved_declaration = declaration(ScriptKind::Events, "saved")};
    set_setting_override(detector, "threshold", 4.5);
    set_setting_override(detector, "other", 1.0);
    // Passing nullopt takes the override away again, so of the two names set only "threshold"
    // remains.
    set_setting_override(detector, "other", std::nullopt);
    EXPECT_EQ(detector.overrides.size(), 1U);
    const auto resolved = resolve_detector_script(detector, std::nullopt);
    ASSERT_TRUE(resolved);
    // The override of 4.5 takes the place of the declared 1.0 in the resolved declaration. The
    // saved one is shared through a pointer to const, so resolving has to apply overrides to a
    // copy.
    EXPECT_DOUBLE_EQ((*resolved)->inputs[0].number()->default_value, 4.5);
    EXPECT_DOUBLE_EQ(detector.saved_declaration->inputs[0].number()->default_value, 1.0)
        << "the saved declaration itself is not changed";
}

}  // namespace
}  // namespace kelvanor::desk
