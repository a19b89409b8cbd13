/*
 * Checks the list of event sources made from loaded outings and detector results, and the keys
 * that name them. A recorded source gets its key from the outing, a script source from outing,
 * detector, generation and revision. One listing sorts by key; the one for the editor puts
 * recorded sources first in outing order.
 */
#include "kelvanor-desk/events/event_sources.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

telemetry::TelemetryEvents events_of(std::vector<std::pair<std::string, double>> list) {
    telemetry::TelemetryEvents events;
    std::vector<telemetry::TelemetryEvent> batch;
    for (auto& [id, time] : list) {
        telemetry::TelemetryEvent made;
        made.id = id;
        made.timestamp = time;
        made.event_type = "lap.flag";
        batch.push_back(made);
    }
    EXPECT_TRUE(events.insert_many(batch).has_value());
    return events;
}

// Ids differ in their last byte alone, so a small number is enough to tell detectors apart.
application::Uuid detector_id(std::uint8_t last) {
    application::Uuid id{};
    id.bytes[15] = last;
    return id;
}

std::vector<std::string> keys(const std::vector<EventSource>& sources) {
    std::vector<std::string> out;
    for (const auto& source : sources)
        out.push_back(source.key);
    return out;
}

TEST(EventSources, NoLoadedOutingListsNothing) {
    DetectorResults results;
    // A result for an outing that is not loaded must not bring in a source by itself.
    results[{.outing = 3, .detector = detector_id(1)}] = {};
    EXPECT_TRUE(list_event_sources({}, results).empty());
    EXPECT_TRUE(list_event_sources_for_editor({}, results).empty());
}

TEST(EventSources, KeysSortAsBytesAndLeaveOutUnloadedOutings) {
    const std::vector<OutingEvents> outings = {{.outing = 3, .recorded = events_of({{"a", 1}})},
                                               {.outing = 12, .recorded = events_of({})}};
    DetectorResults results;
    DetectorResult result;
    result.revision = 2;
    result.output = std::make_shared<const DetectorOutput>(DetectorOutput{events_of({{"s", 4}})});
    results[{.outing = 3, .detector = detector_id(1)}] = result;
    results[{.outing = 7, .detector = detector_id(1)}] = {};  // outing 7 is not loaded

    const auto sources = list_event_sources(outings, results);
    const std::string script_key = "3:" + detector_id(1).to_string() + ":0:2";
    // Keys are compared as text, so "12:" comes before "3:" although 12 is the larger number.
    // Within outing 3 the hex digits of the detector id sort ahead of the "r" of "recorded".
    EXPECT_EQ(keys(sources), (std::vector<std::string>{"12:recorded", script_key, "3:recorded"}));
    EXPECT_EQ(sources[1].kind, EventSourceKind::script);
    EXPECT_EQ(sources[1].events.size(), 1u);

    const auto editor = list_event_sources_for_editor(outings, results);
    // Here outing 3 precedes outing 12 as in the input, and the script source follows the recorded
    // ones.
    EXPECT_EQ(keys(editor), (std::vector<std::string>{"3:recorded", "12:recorded", script_key}));
}

TEST(EventSources, ANewResultGetsANewKey) {
    // Starts at the default generation and revision; raising either one has to give a different
    // key, so that rows collected from the old result are not extended with events of the new one.
    DetectorResult result;
    const DetectorResultKey key{.outing = 5, .detector = detector_id(9)};
    const std::string before = script_source_key(key, result);
    result.revision += 1;
    EXPECT_NE(script_source_key(key, result), before);
    // A replaced map starts revisions again under a new generation.
    DetectorResult fresh;
    fresh.generation = 1;
    EXPECT_NE(script_source_key(key, fresh), before);
}

TEST(EventSources, AnOutingWithoutResultsHasOnlyItsRecordedSource) {
    const std::vector<OutingEvents> outings = {{.outing = 4, .recorded = events_of({})}};
    // An outing without events is still listed, with an empty recorded source.
    EXPECT_EQ(keys(list_event_sources(outings, {})), (std::vector<std::string>{"4:recorded"}));
}

}  // namespace
}  // namespace kelvanor::desk
