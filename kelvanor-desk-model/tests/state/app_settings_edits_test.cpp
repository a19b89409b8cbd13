/*
 * Checks how records for editing app settings are read from JSON and whether their schemas accept
 * the same input. Each record has a table of cases, pairing a text either with the form it is
 * written back in or with the expected error. The same tables are used twice, once for the readers
 * and once for the schemas, so a case added to a table is checked on both sides. A last test looks
 * at the descriptions within one schema.
 */
#include "kelvanor-desk-model/state/app_settings_edits.hpp"

#include <gtest/gtest.h>

#include "records/record_table.hpp"

namespace kelvanor::desk {
namespace {

using application::Record;
using namespace kelvanor::application::testing;

// Marks a case in which the reader and the schema are expected to differ.
constexpr const char* range_checked_later =
    "the schema states the geometry's range, which the operation checks, not the reader";

// The form written back for an empty geometry: missing members become 0.0 and none is left out.
const std::string zero_geometry =
    R"({"car_width_m":0.0,"gps_sensor_offset_x_m":0.0,"gps_sensor_offset_y_m":0.0})";

// An edit can be an object or an array in member order, and both its members are required. The
// extra note is skipped and does not appear in the written form; size names must match exactly, so
// a lower-case small is refused.
const std::vector<RecordCase>& font_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"before":"Small","after":"ExtraLarge","note":1})",
              R"({"before":"Small","after":"ExtraLarge"})"),
        reads(R"(["Medium","Large"])", R"({"before":"Medium","after":"Large"})"),
        fails(R"({"before":"Small"})", "missing field `after`"),
        fails(R"(["Small"])", "invalid length 1, expected struct Edit with 2 elements"),
        fails(R"({"before":"small","after":"Large"})",
              "unknown variant `small`, expected one of `ExtraSmall`, `Small`, `Medium`, "
              "`Large`, `ExtraLarge`"),
    };
    return cases;
}

const std::vector<RecordCase>& geometry_edit_cases() {
    // Strictness differs by level: the unknown x beside before and after is skipped, while the
    // unknown width inside a geometry is refused. A width of 25 is read without complaint and
    // carries the note on the later range check. The table is a local static, built on the first
    // call and so after zero_geometry, which it uses.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"before":{},"after":{"car_width_m":1.9,"gps_sensor_offset_y_m":-0.5},"x":0})",
            R"({"before":)" + zero_geometry +
                R"(,"after":{"car_width_m":1.9,"gps_sensor_offset_x_m":0.0,"gps_sensor_offset_y_m":-0.5}})"),
        reads(
            R"({"before":{"car_width_m":25},"after":{}})",
            R"({"before":{"car_width_m":25.0,"gps_sensor_offset_x_m":0.0,"gps_sensor_offset_y_m":0.0},"after":)" +
                zero_geometry + "}",
            range_checked_later),
        fails(R"({"before":{}})", "missing field `after`"),
        fails(R"({"before":{"width":1},"after":{}})",
              "unknown field `width`, expected one of `car_width_m`, `gps_sensor_offset_x_m`, "
              "`gps_sensor_offset_y_m`"),
        fails(R"({"before":{"car_width_m":"2"},"after":{}})",
              "invalid type: string \"2\", expected f64"),
    };
    return cases;
}

// Unlike an edit, arguments refuse an unknown member such as force. Both members are required, but
// the geometry inside may be empty, as in [0,{}]; a revision must not be negative.
const std::vector<RecordCase>& geometry_arguments_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":4,"settings":{"gps_sensor_offset_x_m":0.25}})",
            R"({"expected_revision":4,"settings":{"car_width_m":0.0,"gps_sensor_offset_x_m":0.25,"gps_sensor_offset_y_m":0.0}})"),
        reads(R"([0,{}])", R"({"expected_revision":0,"settings":)" + zero_geometry + "}"),
        fails(R"({"settings":{}})", "missing field `expected_revision`"),
        fails(R"({"expected_revision":1})", "missing field `settings`"),
        fails(R"({"expected_revision":1,"settings":{},"force":true})",
              "unknown field `force`, expected `expected_revision` or `settings`"),
        fails(R"({"expected_revision":-1,"settings":{}})",
              "invalid value: integer `-1`, expected u64"),
    };
    return cases;
}

TEST(AppSettingsEdits, EditsSkipUnknownKeysAndArgumentsRefuseThem) {
    expect_record_cases<Record<FontSizeEdit>>(font_edit_cases());
    expect_record_cases<Record<VehicleGeometryEdit>>(geometry_edit_cases());
    expect_record_cases<Record<VehicleGeometryArguments>>(geometry_arguments_cases());
}

TEST(AppSettingsEdits, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<FontSizeEdit>>(font_edit_cases()),
        probe<Record<VehicleGeometryEdit>>(geometry_edit_cases()),
        probe<Record<VehicleGeometryArguments>>(geometry_arguments_cases()),
    });
}

// The assistant reads the revision's meaning from the operation's own description; only the
// geometry is described in the schema.
TEST(AppSettingsEdits, TheGeometryArgumentsDescribeOnlyTheirSettings) {
    const auto schema = application::root_schema_document<Record<VehicleGeometryArguments>>();
    const auto& properties = schema.at("properties");
    EXPECT_FALSE(properties.at("expected_revision").contains("description"));
    // A missing description is read as empty text, so it shows up as a failed comparison.
    EXPECT_EQ(properties.at("settings").value("description", ""),
              "vehicle width and GPS sensor offsets");
}

}  // namespace
}  // namespace kelvanor::desk
