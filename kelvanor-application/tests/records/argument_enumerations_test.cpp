// The plain-name choices that argument records share: each is held in one byte, its index
// being the place of its name, and every name reads into that byte and is written back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application::records {
namespace {

// The fold over && holds only if every listed type has std::uint8_t beneath it.
// std::underlying_type_t is defined for enums, so a type of another kind in the list fails to
// compile.
template <typename... E>
constexpr bool held_in_one_byte = (std::is_same_v<std::underlying_type_t<E>, std::uint8_t> && ...);

// Checked while compiling, so widening any one of these enums stops the build before a test runs.
static_assert(held_in_one_byte<
              cursor::Axis, lap_queries::Axis, telemetry::ExportFormat, telemetry::Interpolation,
              cursor::Field, live_controls::connect::TrackContext, script_navigation::Tab,
              settings_navigation::Tab, layout::LayoutKind, cloud_catalog::Resource>);

// Each name in order reads as the value at its index and is written back as itself.
template <typename E>
void expect_names_in_order(const std::vector<std::string>& names) {
    // The index i is both the place in the list and the expected enum value: of {"linear",
    // "previous"}, "previous" must read as 1. Reordering the enumerators or their names therefore
    // fails here. The loop knows just the names it is given, so a name added to an enum has to be
    // added to its list by hand.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto read = read_value<UnitEnum<E>>(Json(names[i]));
        // Dereferencing a failed read would be undefined, so the helper returns here. The calling
        // test still goes on to its next enum.
        ASSERT_TRUE(read) << names[i] << ": " << read.error();
        EXPECT_EQ(static_cast<std::size_t>(*read), i) << names[i];
        EXPECT_EQ(write_value<UnitEnum<E>>(*read), Json(names[i]));
    }
    // "none" is in no list of this file. Just the start of the message is compared, since what
    // follows it depends on the names of the enum at hand.
    const auto past = read_value<UnitEnum<E>>(Json("none"));
    ASSERT_FALSE(past);
    EXPECT_TRUE(past.error().starts_with("unknown variant `none`, expected ")) << past.error();
}

TEST(ArgumentEnumerations, EveryNameReadsIntoItsByteAndIsWrittenBack) {
    // The two Axis enums are separate types in separate namespaces, so one list checks that they
    // agree in both names and order.
    const std::vector<std::string> axes = {"time", "distance", "track_distance"};
    expect_names_in_order<cursor::Axis>(axes);
    expect_names_in_order<lap_queries::Axis>(axes);
    expect_names_in_order<telemetry::ExportFormat>({"csv", "json"});
    expect_names_in_order<telemetry::Interpolation>({"linear", "previous"});
    expect_names_in_order<cursor::Field>({"value", "viewport", "comparison"});
    expect_names_in_order<live_controls::connect::TrackContext>({"selected", "stream"});
    expect_names_in_order<script_navigation::Tab>({"math", "events", "aggregations", "modules"});
    expect_names_in_order<settings_navigation::Tab>(
        {"general", "satellite_view", "assistants", "script_settings", "page"});
    expect_names_in_order<layout::LayoutKind>({"plot", "widget_row", "value", "table", "histogram",
                                               "scatter", "track_map", "events", "axis", "trace",
                                               "stint"});
    expect_names_in_order<cloud_catalog::Resource>(
        {"events", "outings", "laps", "track_definitions"});
}

}  // namespace
}  // namespace kelvanor::application::records
