// The recorded events of real files reach an events widget's rows: amg.ibt as its logger wrote
// it, and a kln written here from it with events of its own.

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk/events/event_rows_collection.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::desk {
namespace {

// Two events are inserted into an opened sample file, which is written out and opened again, and
// the rows collected from the copy are checked for count, order and source. The helpers open the
// sample, make an event, and turn a file's events into rows as those of a single outing.
constexpr double infinity = std::numeric_limits<double>::infinity();

telemetry::TelemetryFile amg() {
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    EXPECT_TRUE(opened);
    return std::move(*opened);
}

telemetry::TelemetryEvent pit_event(std::string id, double time, std::string text) {
    telemetry::TelemetryEvent made;
    made.id = std::move(id);
    made.timestamp = time;
    made.event_type = "pit.entry";
    made.text = std::move(text);
    made.value = telemetry::EventValue{.value = 12.5, .unit = "bar"};
    return made;
}

// The number 9 is arbitrary but must be the same in the outing and its interval, which ties the
// two together. The interval is unbounded, so no event is dropped for its time and only `choice`
// narrows the rows.
EventRows recorded_rows(const telemetry::TelemetryFile& file, std::uint8_t choice) {
    const std::vector<OutingEvents> outings = {{.outing = 9, .recorded = file.events()}};
    const EventRowsRequest request{
        .sources = list_event_sources(outings, {}),
        .intervals = {{.outing = 9, .start = -infinity, .end = infinity}},
        .source_choice = choice};
    return collect_event_rows(request);
}

TEST(RecordedEventRows, AKlnsRecordedEventsAreListedInTimeOrderAsRecorded) {
    testing::TemporaryFolder folder;
    const telemetry::TelemetryFile source = amg();
    // Counted before the insertion, because insert_events changes the events `source` holds even
    // though it is const.
    const std::size_t logged = recorded_rows(source, 0).size();
    // The later stop goes in first, so the order pit-1, pit-2 expected below cannot come from
    // insertion order.
    ASSERT_TRUE(source
                    .insert_events({pit_event("pit-2", 40.0, "Source: box\nsecond stop"),
                                    pit_event("pit-1", 20.0, "first stop")})
                    .has_value());
    const auto path = folder.path() / "amg-with-stops.kln";
    ASSERT_TRUE(telemetry::write_native_file(source, path).has_value());

    auto reopened = telemetry::open_telemetry_file(path.string());
    ASSERT_TRUE(reopened);
    const EventRows rows = recorded_rows(*reopened, 1);
    ASSERT_EQ(rows.size(), logged + 2);
    std::vector<std::string> stops;
    // The logger's own events are among these rows too, so the stops are picked out by type; this
    // relies on amg.ibt having no pit.entry events itself.
    for (const EventRow& row : rows) {
        EXPECT_FALSE(row.scripted);
        if (row.event->event_type == "pit.entry")
            stops.push_back(row.event->id);
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"pit-1", "pit-2"}));
    EXPECT_TRUE(recorded_rows(*reopened, 2).empty()) << "recorded events are not script events";
}

}  // namespace
}  // namespace kelvanor::desk
