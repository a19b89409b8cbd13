#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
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

}  // namespace
}  // namespace kelvanor::desk
