// Values drawn from the published schema of each record family are read by
// the family's reader and judged by the JSON Schema validator; the two must
// agree, and every value that reads writes back to a form that reads to the
// same record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/downloads/managed_downloads.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "records/schema_check.hpp"
#include "records/schema_values.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

namespace wd = records::workspace_document;
namespace rc = records::root_commands;
namespace plot = records::plot;
namespace widgets = records::widgets;

// The list below seeds its families 1 to 29, so 29 * 24 = 696 values are asked for, and they go to
// the validator in one call.
constexpr std::size_t values_per_family = 24;

// Holds one record family's schema, the values drawn from it and what the reader made of them.
// Entry v of reader_failures belongs to entry v of values, and the test relies on that pairing;
// round_trip_faults has no such pairing.
struct Family {
    std::string name;
    Json document;
    std::vector<Json> values;
    // Empty text is the only sign of success, so a refusal has to come with a non-empty error to
    // be counted as one.
    std::vector<std::string> reader_failures;  // empty where the value read
    // Only values that read can land here, so an empty list also results when nothing read at all.
    // The test therefore counts the values read as well.
    std::vector<std::string> round_trip_faults;
};

// K is the codec kind, such as Record<T>, that picks both the schema and the reader, so the two
// sides compared later describe the same type.
template <typename K>
Family family(std::string name, std::uint32_t seed) {
    Family out{std::move(name), root_schema_document<K>(), {}, {}, {}};
    // The draw comes from the very document later handed to the validator. A fixed seed per family
    // keeps the draw tied to the schema and seed, and nothing here presumes that a drawn value
    // will read.
    out.values = testing::values_from_schema(out.document, values_per_family, seed);
    for (const Json& value : out.values) {
        // The reader gets its own copy, because the drawn value is still needed for the fault text
        // below and for the validator.
        auto read = read_value<K>(Json(value));
        out.reader_failures.push_back(read ? std::string() : read.error());
        // A refused value has no record to write back. Its error is already stored, so skipping
        // here does not shift the indexes.
        if (!read) {
            continue;
        }
        // The first written form is the yardstick, not the drawn value: a value may leave out an
        // optional field that the writer spells out as null, and that is no fault.
        const Json written = write_value<K>(*read);
        auto again = read_value<K>(Json(written));
        // Two records count as the same when they write to equal JSON. The failed read is tested
        // first, so again is dereferenced only when it holds a record.
        if (!again || write_value<K>(*again) != written) {
            out.round_trip_faults.push_back(telemetry::json::write_json(value));
        }
    }
    return out;
}

TEST(GeneratedValuesTest, ReadersAndPublishedSchemasAgreeOnDrawnValues) {
    // The names serve only the failure messages; the template argument decides what is tested.
    std::vector<Family> families = {
        family<Record<records::pages::WorkspaceLayout>>("WorkspaceLayout", 1),
        family<Record<records::pages::PersistedTelemetryPage>>("PersistedTelemetryPage", 2),
        family<Record<wd::WorkspaceLaps>>("WorkspaceLaps", 3),
        family<Record<wd::LoadFile>>("LoadFile", 4),
        family<Record<wd::WorkspaceOuting>>("WorkspaceOuting", 5),
        family<Record<rc::CreatePlot>>("plots::Create", 6),
        family<Record<rc::CreateWidget>>("widgets::Create", 7),
        family<Record<rc::AddTrace>>("AddTrace", 8),
        family<Record<plot::AxisSettings>>("AxisSettings", 9),
        family<Record<plot::AxisReferenceLine>>("AxisReferenceLine", 10),
        family<Record<plot::PersistedTelemetryPlotChannel>>("PersistedTelemetryPlotChannel", 11),
        family<Record<plot::PersistedTelemetryPlotAxis>>("PersistedTelemetryPlotAxis", 12),
        family<Record<wd::PersistedTelemetryPlot>>("PersistedTelemetryPlot", 13),
        family<Record<widgets::PersistedHistogramWidget>>("PersistedHistogramWidget", 14),
        family<Record<widgets::PersistedTableWidget>>("PersistedTableWidget", 15),
        family<Record<widgets::PersistedStintChannel>>("PersistedStintChannel", 16),
        family<Record<widgets::LapDetailsPreferenceData>>("LapDetailsPreferenceData", 17),
        family<Record<widgets::StintSettings>>("StintSettings", 18),
        family<Record<widgets::TrackMapSettings>>("TrackMapSettings", 19),
        family<Record<widgets::ValueSettings>>("ValueSettings", 20),
        family<Record<records::script_settings::SavedDetector>>("Saved detector", 21),
        family<Record<records::script_settings::DetectorConfiguration>>("Detector", 22),
        family<Record<rc::AddDetector>>("page_events::Add", 23),
        family<Record<widgets::ScatterSettings>>("ScatterSettings", 24),
        family<Record<widgets::HistogramSettings>>("HistogramSettings", 25),
        family<Record<widgets::TableConfiguration>>("TableConfiguration", 26),
        family<Record<widgets::EventsSettings>>("EventsSettings", 27),
        family<Record<rc::Markers>>("page_events::Markers", 28),
        family<Record<records::downloads::ManagedDownload>>("ManagedDownload", 29),
    };
    std::vector<testing::SchemaCase> cases;
    // Cases are added in family order, since a verdict is matched to its family by index alone.
    for (const auto& f : families) {
        cases.push_back({f.document, f.values});
    }
    const auto verdicts = testing::check_with_validator(cases);
    // Must stop the test on a mismatch, because the loop indexes verdicts by family.
    ASSERT_EQ(verdicts.size(), families.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        const Family& f = families[i];
        EXPECT_TRUE(verdicts[i].schema_valid) << f.name << ": " << verdicts[i].errors;
        // Guards the accepted[v] lookups below. A mismatch ends the whole test, so later families
        // go unchecked.
        ASSERT_EQ(verdicts[i].accepted.size(), f.values.size()) << f.name;
        std::size_t read = 0;
        for (std::size_t v = 0; v < f.values.size(); ++v) {
            const bool reads = f.reader_failures[v].empty();
            read += reads ? 1 : 0;
            // Disagreement fails in both directions: a value the reader takes but the schema
            // refuses, and the reverse.
            EXPECT_EQ(reads, verdicts[i].accepted[v])
                << f.name << ": " << telemetry::json::write_json(f.values[v])
                << "\n reader: " << (reads ? "read" : f.reader_failures[v]);
        }
        // Without this, a family whose reader and schema both refuse every value would pass on
        // agreement alone and never exercise the round trip.
        EXPECT_GT(read, 0U) << f.name << ": no drawn value read";
        // The streamed message is evaluated only on failure, so front() is not called on an empty
        // list. Only the first fault is shown.
        EXPECT_TRUE(f.round_trip_faults.empty()) << f.name << ": " << f.round_trip_faults.front();
    }
}

}  // namespace
}  // namespace kelvanor::application
