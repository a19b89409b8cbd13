// The value widget's settings against its saved form, directly and as the assistant's settings
// feature reads and changes them: what is taken, what is refused with which message, and that a
// refusal changes nothing.

#include "kelvanor-desk/widgets/value/value_settings.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/widgets/widget_settings_adapters.hpp"
#include "support/saved_script.hpp"
#include "widgets/aggregation_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
using application::ErrorCode;
using application::Json;

// Reads a settings form from a saved value widget and writes it back, first on the record with
// value_settings_of and apply_value_settings, then on its JSON with adapted_settings and
// with_adapted_settings. The form names a script by its path and arguments, so the source has to
// come from the saved widget or from the library that is passed in. scripted_value supplies the
// starting widget of each test. The messages are compared word for word, so a new wording in the
// tested code has to be repeated here.
constexpr const char* unresolved =
    "Aggregation script 'aggregations/lap_delta.luau' is not resolved against the script library.";
constexpr const char* bad_label =
    "Widget labels must be at most 256 bytes without control characters.";

telemetry::scripting::SharedScriptedAggregation lap_delta() {
    return testing::saved_script({.name = "Lap delta",
                                  .source = "return 0",
                                  .file_name = "aggregations/lap_delta.luau",
                                  .args = {{"window", 2.0}}});
}

// The width is set although the settings form does not change it, so the JSON test can show that
// it survives a write.
wr::PersistedValueWidget scripted_value() {
    wr::PersistedValueWidget saved;
    saved.width = 0.5F;
    saved.name = "Delta";
    saved.aggregation = {lap_delta()};
    return saved;
}

// Dumps the whole record, so comparing two texts covers all it serialises and not just the fields
// a settings form can reach.
std::string saved_text(const wr::PersistedValueWidget& saved) {
    return application::write_value<application::Record<wr::PersistedValueWidget>>(saved).dump();
}

TEST(ValueSettings, AnUnchangedScriptKeepsItsSourceAndABuiltInReplacesIt) {
    wr::PersistedValueWidget saved = scripted_value();
    wr::ValueSettings settings = value_settings_of(saved);
    EXPECT_EQ(std::get<ss::ScriptAggregationSetting>(settings.aggregation.value).script,
              "aggregations/lap_delta.luau");
    // Only the name changes. Path and arguments still match the saved script, so
    // apply_value_settings can keep that script, source included, without a library.
    settings.name = "Lap delta";
    ASSERT_TRUE(apply_value_settings(saved, settings));
    EXPECT_EQ(saved.name, "Lap delta");
    ASSERT_TRUE(std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
        saved.aggregation.value));
    EXPECT_EQ(
        *std::get<telemetry::scripting::SharedScriptedAggregation>(saved.aggregation.value)->source,
        "return 0");

    // The same form and widget go on from the rename; a built-in kind needs no script, so nothing
    // has to be resolved.
    settings.aggregation = {wr::AggregationKind::current};
    ASSERT_TRUE(apply_value_settings(saved, settings));
    EXPECT_EQ(std::get<wr::AggregationKind>(saved.aggregation.value), wr::AggregationKind::current);
}

TEST(ValueSettings, RefusalsNameTheirRuleAndLeaveTheWidgetAsItWas) {
    using Change = std::function<void(wr::ValueSettings&)>;
    // Each case holds its name, the change to the form and the expected message. 257 bytes is one
    // more than the label rule allows, and the tab breaks the rule on control characters at a
    // permitted length.
    const std::vector<std::tuple<std::string, Change, std::string>> cases = {
        {"257 bytes", [](wr::ValueSettings& s) { s.name = std::string(257, 'x'); }, bad_label},
        {"a tab", [](wr::ValueSettings& s) { s.name = "Lap\tdelta"; }, bad_label},
        {"another argument",
         [](wr::ValueSettings& s) {
             // The saved script was bound with a window of 2.0. Asking for 3.0 no longer matches
             // it, and apply_value_settings is given no library to bind it anew.
             std::get<ss::ScriptAggregationSetting>(s.aggregation.value)
                 .arguments.insert_or_assign("window", ss::ArgumentChoice{3.0});
         },
         unresolved},
        // The label is checked first: both wrong reports the label.
        {"both",
         [](wr::ValueSettings& s) {
             s.name = std::string(300, 'x');
             std::get<ss::ScriptAggregationSetting>(s.aggregation.value).script = "other.luau";
         },
         bad_label},
    };
    for (const auto& [name, change, message] : cases) {
        // Every case starts from a fresh widget, so a change that slipped through one refusal
        // could not colour the next.
        wr::PersistedValueWidget saved = scripted_value();
        const std::string before = saved_text(saved);
        wr::ValueSettings settings = value_settings_of(saved);
        change(settings);
        const auto applied = apply_value_settings(saved, settings);
        ASSERT_FALSE(applied) << name;
        EXPECT_EQ(applied.error().code, ErrorCode::invalid_arguments) << name;
        EXPECT_EQ(applied.error().message, message) << name;
        EXPECT_EQ(saved_text(saved), before) << name;
    }
}

TEST(ValueSettings, TheSettingsFeatureReadsTheNamedFormAndWritesTheResolvedOne) {
    const Json saved =
        application::write_value<application::Record<wr::PersistedValueWidget>>(scripted_value());
    ASSERT_TRUE(has_settings_adapter("widget_value"));
    const auto settings = adapted_settings("widget_value", saved);
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["name"], "Delta");
    EXPECT_EQ((*settings)["aggregation"]["script"], "aggregations/lap_delta.luau");

    Json renamed = *settings;
    renamed["name"] = "Renamed";
    // No library is passed, and none is needed while the form still names the saved script with
    // its saved arguments.
    const auto written = with_adapted_settings("widget_value", saved, renamed, nullptr);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ((*written)["name"], "Renamed");
    EXPECT_EQ((*written)["aggregation"], saved["aggregation"]) << "the script keeps its source";
    EXPECT_EQ((*written)["id"], saved["id"]);
    EXPECT_EQ((*written)["width"], saved["width"]);

    // Another script is bound against the library: one it holds is taken whole, one it lacks
    // is refused with the library's answer, as without a published library.
    const LibraryScripts library = testing::peak_library();
    // Starts from the form as it was read, not from the renamed one, which is why the name below
    // is still "Delta".
    Json other = *settings;
    other["aggregation"] = {{"script", testing::peak_path}, {"arguments", Json::object()}};
    const auto bound = with_adapted_settings("widget_value", saved, other, library);
    ASSERT_TRUE(bound) << bound.error().message;
    EXPECT_EQ((*bound)["aggregation"]["script"]["source"], std::string(testing::peak_source))
        << "the library's script is kept whole";
    EXPECT_EQ((*bound)["name"], "Delta");

    // Only the path changes. The same request then goes to a library that lacks the script and to
    // no library at all, which give different messages; the second is a busy error with a wait of
    // 250 ms, so the caller can retry.
    other["aggregation"]["script"] = "aggregations/other.luau";
    const auto missing = with_adapted_settings("widget_value", saved, other, library);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Script 'aggregations/other.luau' is not in the library.");
    const auto unpublished = with_adapted_settings("widget_value", saved, other, nullptr);
    ASSERT_FALSE(unpublished);
    EXPECT_EQ(unpublished.error().message,
              "The script library has not been published. Reload it and retry.");
    EXPECT_EQ(unpublished.error().code, ErrorCode::busy) << "the library comes soon";
    EXPECT_EQ(unpublished.error().retry_after_ms, 250U);
    // A bad label is reported before the library is asked.
    other["name"] = std::string(300, 'x');
    // `other` still names the script the library lacks, so getting the label's message shows which
    // of the two checks comes first.
    const auto labelled = with_adapted_settings("widget_value", saved, other, library);
    ASSERT_FALSE(labelled);
    EXPECT_EQ(labelled.error().message, bad_label);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// An aggregation setting binds only the inputs it names: one it leaves out keeps what the script
// declares for it, even an input that waits for a script setting.
TEST(ValueSettings, AnAggregationInputTheSettingLeavesOutIsNotRefused) {
    namespace ts = telemetry::scripting;
    const LibraryScripts peak = testing::peak_library();
    // The script and its meta are both copied before the change, since the library hands out
    // pointers to shared const scripts.
    auto script = std::make_shared<LibraryScript>(*peak->front());
    auto meta = std::make_shared<ts::ScriptMeta>(*script->meta);
    ts::NumberInputDecl window;
    window.setting = "window_length";
    // A required input tied to a setting that this test gives no value: a binding that insisted on
    // every input would refuse it.
    window.required = true;
    meta->inputs.push_back(
        ts::ScriptInputDecl{.name = "window", .description = {}, .kind = window});
    script->meta = meta;
    const LibraryScripts library =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            std::vector<std::shared_ptr<const LibraryScript>>{script});

    const Json saved =
        application::write_value<application::Record<wr::PersistedValueWidget>>(scripted_value());
    Json changed = *adapted_settings("widget_value", saved);
    // The empty arguments leave "window" unnamed, which is the case under test.
    changed["aggregation"] = {{"script", testing::peak_path}, {"arguments", Json::object()}};
    const auto bound = with_adapted_settings("widget_value", saved, changed, library);
    ASSERT_TRUE(bound) << bound.error().message;
    EXPECT_EQ((*bound)["aggregation"]["script"]["source"], std::string(testing::peak_source));
}

}  // namespace
}  // namespace kelvanor::desk
