#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;

std::shared_ptr<const LibraryScript> event_script(const std::string& source) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = "lift.luau";
    script->source = std::make_shared<const std::string>(source);
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    script->meta = *meta;
    script->kind = ScriptKind::Events;
    return script;
}

std::string lift_source(const char* text) {
    return std::string(R"(return { name = "lift", kind = "events",
    on_sample = function(state, sample, emit) emit { timestamp = sample.time, type = "lift", text = ")") +
           text + R"(" } end })";
}

PersistedTelemetryPage page_with_lift_detector() {
    PersistedTelemetryPage record = testing::page_record(1);
    ss::SavedDetector detector;
    detector.script_name = "lift.luau";
    detector.enabled = true;
    record.events.detectors.push_back(detector);
    return record;
}

TEST(PageDetectorRefresh, TheLibrarysChangesReachThePagesDetectorsAndTheirEventsState) {
    testing::PageWindow window(page_with_lift_detector());
    kui::Entity<MathChannelRegistry> registry = window.app.new_entity_with(MathChannelRegistry{});
    window.app.set_global(MathChannelRegistryEntity{.entity = registry});
    window.draw();
    const auto publish = [&](const std::string& source) {
        window.app.update(registry, [&](MathChannelRegistry& held, auto& cx) {
            held.scripts =
                std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                    std::vector{event_script(source)});
            cx.notify();
        });
    };
    const ss::SavedDetector before = window.read().events.detectors.at(0);

    publish(lift_source("first"));
    const ss::SavedDetector& first = window.read().events.detectors.at(0);
    ASSERT_TRUE(first.script);
    EXPECT_EQ(*first.script->source, lift_source("first"));
    EXPECT_EQ(first.id, before.id);
    ASSERT_TRUE(window.read().events_state);
    EXPECT_EQ(*window.read().events_state->read(window.app).configuration->detectors.at(0).script,
              *first.script);

    publish(lift_source("edited"));
    EXPECT_EQ(*window.read().events.detectors.at(0).script->source, lift_source("edited"));

    // A saved form applied in place takes the library's copy too.
    window.update([&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.apply_persisted_page(page_with_lift_detector(), cx, {});
    });
    EXPECT_EQ(*window.read().events.detectors.at(0).script->source, lift_source("edited"));
}

TEST(PageDetectorRefresh, TheDetectorsReadThePagesValuesOverTheGlobalScriptSettings) {
    testing::PageWindow window(page_with_lift_detector());
    using telemetry::scripting::SettingValue;
    install_script_settings(window.app,
                            {{"mass", {720, std::nullopt}}, {"wing", {3, std::nullopt}}});
    window.update([](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.set_setting_overrides(
            std::make_shared<const ScriptSettings>(ScriptSettings{{"wing", {5, std::nullopt}}}),
            false, cx);
    });
    window.draw();
    const auto read = [&] { return window.read().events_state->read(window.app).settings; };
    ASSERT_TRUE(window.read().events_state);
    ASSERT_TRUE(read());
    EXPECT_EQ(read()->at("mass"), (SettingValue{720, std::nullopt})) << "the global value";
    EXPECT_EQ(read()->at("wing"), (SettingValue{5, std::nullopt})) << "the page's own value";

    // A change of the global values reaches the detectors at the page's next drawing.
    const auto store = window.app.global<ScriptSettingsEntity>().entity;
    window.app.update(store, [](ScriptSettingsStore& values, auto& cx) {
        ASSERT_TRUE(values.replace_values(
            {{"mass", {800, std::nullopt}}, {"wing", {3, std::nullopt}}}, cx));
    });
    window.test_app.run_until_parked();
    window.draw();
    EXPECT_EQ(read()->at("mass"), (SettingValue{800, std::nullopt}));
    EXPECT_EQ(read()->at("wing"), (SettingValue{5, std::nullopt}));
}

}  // namespace
}  // namespace kelvanor::desk
