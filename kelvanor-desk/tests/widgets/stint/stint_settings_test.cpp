// The stint widget's settings against its saved form: what changes, what is refused and with
// which message.

#include "kelvanor-desk/widgets/stint/stint_settings.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "support/saved_script.hpp"
#include "widgets/aggregation_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
using application::ErrorCode;

// Axes of 2 and 3 channels; the first channel's lap value is a library script.
PersistedStintWidget saved_stint() {
    // The second channel of the first axis keeps its default value, so the widget mixes a script,
    // a default and built-in aggregations.
    PersistedStintWidget saved;
    saved.name = "Stint";
    saved.axes.resize(2);
    saved.axes[0].channels.resize(2);
    saved.axes[1].channels.resize(3);
    saved.axes[0].channels[0].value = {
        testing::saved_script({.name = "Lap delta",
                               .file_name = "aggregations/lap_delta.luau",
                               .args = {{"window", 2.0}}})};
    for (std::size_t c = 0; c < 3; ++c)
        saved.axes[1].channels[c].value = {wr::AggregationKind::max};
    return saved;
}

// The whole widget as text, so comparing two of them catches a change in any saved field, not only
// in those a test names.
std::string saved_text(const PersistedStintWidget& saved) {
    return application::write_value<application::Record<PersistedStintWidget>>(saved).dump();
}

// The settings checked, then written on a copy of the saved widget, which takes the copy only
// when all of it was written.
std::expected<void, application::ApplicationError> apply(PersistedStintWidget& saved,
                                                         const StintSettings& settings) {
    // Checked first because these rules need only the settings themselves. Whether they fit this
    // widget's axes and channels is found out in the next step, against its saved form.
    if (auto valid = validate_stint_settings(settings); !valid)
        return valid;
    application::Json json =
        application::write_value<application::Record<PersistedStintWidget>>(saved);
    // Returning here discards the partly written copy, and the caller's widget has not been
    // touched yet.
    if (auto applied = apply_stint_settings_to_saved_widget(json, settings); !applied)
        return applied;
    // Reading the result back shows that what was written is still a valid saved widget, and gives
    // the tests typed fields to look at.
    auto read =
        application::read_value<application::Record<PersistedStintWidget>>(application::Json(json));
    EXPECT_TRUE(read) << read.error();
    saved = std::move(*read);
    return {};
}

TEST(StintSettings, ReadFromTheSavedWidgetAndAppliedBackChangeOnlyWhatChanged) {
    PersistedStintWidget saved = saved_stint();
    StintSettings settings = stint_settings_of(saved);
    ASSERT_EQ(settings.axes.size(), 2U);
    // The settings name the script by its path in the library, while the saved widget holds the
    // script itself.
    const auto& reference =
        std::get<ss::ScriptAggregationSetting>(settings.axes[0].values[0].value);
    EXPECT_EQ(reference.script, "aggregations/lap_delta.luau");
    settings.name = "Whole stint";
    settings.show = wr::StintShow::per_lap;
    settings.axes[1].values[2] = {wr::AggregationKind::median};
    // Taken before the change is applied, as apply replaces the widget in place.
    const std::string before = saved_text(saved);
    ASSERT_TRUE(apply(saved, settings));
    EXPECT_EQ(saved.name, "Whole stint");
    EXPECT_EQ(saved.show, wr::StintShow::per_lap);
    EXPECT_EQ(std::get<wr::AggregationKind>(saved.axes[1].channels[2].value.value),
              wr::AggregationKind::median);
    // These settings carry only a reference and no library is passed, so the script can only come
    // from the widget's own channel.
    EXPECT_TRUE(std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
        saved.axes[0].channels[0].value.value))
        << "an unchanged script reference keeps the channel's script";
    EXPECT_NE(saved_text(saved), before);
}

TEST(StintSettings, RefusalsLeaveTheWidgetAsItWas) {
    using Change = std::function<void(StintSettings&)>;
    // Three axes are within the limit of four, so that case passes the check and fails as a
    // conflict with the saved two. Five axes do not match either, but the check comes first and
    // reports invalid arguments. Likewise 2 + 7 = 9 values exceed eight before their count is
    // compared.
    const std::vector<std::tuple<std::string, Change, ErrorCode, std::string>> cases = {
        {"one axis more", [](StintSettings& s) { s.axes.emplace_back(); }, ErrorCode::conflict,
         "The stint's axes or channels changed. Read its settings again."},
        {"one value fewer", [](StintSettings& s) { s.axes[1].values.pop_back(); },
         ErrorCode::conflict, "The stint's axes or channels changed. Read its settings again."},
        {"five axes", [](StintSettings& s) { s.axes.resize(5); }, ErrorCode::invalid_arguments,
         "A stint has at most four axes and eight channels."},
        {"nine values",
         [](StintSettings& s) { s.axes[1].values.resize(7, {wr::AggregationKind::mean}); },
         ErrorCode::invalid_arguments, "A stint has at most four axes and eight channels."},
        {"current", [](StintSettings& s) { s.axes[1].values[0] = {wr::AggregationKind::current}; },
         ErrorCode::invalid_arguments, "A lap's value aggregates the lap; current is not one."},
        {"another argument",
         [](StintSettings& s) {
             // The path stays and only the window goes from 2 to 3. That is no longer the script
             // the channel holds, and without bindings there is nothing to resolve it against.
             auto& reference = std::get<ss::ScriptAggregationSetting>(s.axes[0].values[0].value);
             reference.arguments.insert_or_assign("window", ss::ArgumentChoice{3.0});
         },
         ErrorCode::invalid_arguments,
         "Aggregation script 'aggregations/lap_delta.luau' is not resolved against the script "
         "library."},
    };
    for (const auto& [name, change, code, message] : cases) {
        PersistedStintWidget saved = saved_stint();
        const std::string before = saved_text(saved);
        StintSettings settings = stint_settings_of(saved);
        // A valid change made in every case. If a refusal came after some fields were written, the
        // new name would show up in the final comparison.
        settings.name = "Changed";
        change(settings);
        const auto applied = apply(saved, settings);
        ASSERT_FALSE(applied) << name;
        EXPECT_EQ(applied.error().code, code) << name;
        EXPECT_EQ(applied.error().message, message) << name;
        EXPECT_EQ(saved_text(saved), before) << name;
    }
}

TEST(StintSettings, AppliedToSavedJsonAMissingValueCountsAsMean) {
    PersistedStintWidget saved = saved_stint();
    // The steps below work on the JSON directly, because a missing key and an extra one cannot be
    // expressed in the typed widget.
    application::Json json =
        application::write_value<application::Record<PersistedStintWidget>>(saved);
    // The channel then has no stored value to compare with or overwrite, and the new one must
    // still be written.
    json["axes"][1]["channels"][0].erase("value");
    // A key that the applied settings do not keep: it is gone after applying, while the colouring
    // is written under color_by.
    json["laps"] = "all";
    StintSettings settings = stint_settings_of(saved);
    settings.axes[1].values[0] = {wr::AggregationKind::first};
    settings.color_by = wr::ColorBy::lap;
    ASSERT_TRUE(apply_stint_settings_to_saved_widget(json, settings));
    EXPECT_EQ(json["axes"][1]["channels"][0]["value"], "first");
    EXPECT_EQ(json["color_by"], "lap");
    EXPECT_FALSE(json.contains("laps"));
    // One axis against the two in the JSON is refused even though the earlier call on the same
    // JSON succeeded.
    settings.axes.pop_back();
    EXPECT_EQ(apply_stint_settings_to_saved_widget(json, settings).error().code,
              ErrorCode::conflict);
}

TEST(StintSettings, ANewScriptLapValueIsBoundAgainstTheLibraryAndTheHeldOneIsNot) {
    const PersistedStintWidget saved = saved_stint();
    // An untouched copy, against which the check decides which script references are new.
    const StintSettings previous = stint_settings_of(saved);
    StintSettings settings = previous;
    // Names the script by path and revision, so the check has an entry of the library to find.
    settings.axes[1].values[2] = {ss::ScriptAggregationSetting{
        .script = testing::peak_path, .script_revision = testing::peak_revision()}};
    const auto library = testing::peak_library();

    // Only references that differ from the previous settings are looked up. The first channel's
    // script is not in this library, so looking it up would fail the whole check.
    const auto bindings = check_stint_setting_scripts(settings, &previous, library);
    ASSERT_TRUE(bindings) << bindings.error().message;
    EXPECT_EQ(binding_at(*bindings, 0, 0), nullptr) << "the held script is not looked up";
    ASSERT_NE(binding_at(*bindings, 1, 2), nullptr);
    application::Json json =
        application::write_value<application::Record<PersistedStintWidget>>(saved);
    // The bindings bring in the new script's source, which the settings themselves do not contain.
    // The held script is kept from the JSON.
    ASSERT_TRUE(apply_stint_settings_to_saved_widget(json, settings, *bindings));
    EXPECT_EQ(json["axes"][1]["channels"][2]["value"]["script"]["source"], testing::peak_source);
    EXPECT_EQ(json["axes"][0]["channels"][0]["value"]["script"]["name"], "Lap delta");

    // The same settings need no bindings the second time, because the JSON now holds the script
    // they refer to.
    const auto unbound = apply_stint_settings_to_saved_widget(json, settings);
    EXPECT_TRUE(unbound) << "the applied script is now the channel's own";
    // Without previous settings no reference counts as held, so the first channel's script is
    // looked up too and is missing from the library.
    const auto stale = check_stint_setting_scripts(settings, nullptr, library);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message, "Script 'aggregations/lap_delta.luau' is not in the library.");
}

}  // namespace
}  // namespace kelvanor::desk
