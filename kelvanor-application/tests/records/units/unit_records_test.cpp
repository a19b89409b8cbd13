/*
 * Checks the JSON forms of units and of the settings that carry them. Concrete units, canonical
 * units and the separate sub-unit names are read from tables of inputs with their expected output
 * or error, as are setting values, script settings and argument units. A further test writes and
 * reads back the whole list of concrete units from the telemetry library, which catches a unit
 * that the hand-written tables leave out. The last test holds most of the tables against the
 * schemas.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/units/unit_records.hpp"
#include "records/record_table.hpp"
#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::application::records::units {
namespace {

using namespace kelvanor::application::testing;

// Both unit readers list the kinds in this order when they refuse a name. Error texts are compared
// exactly, so a kind added, renamed or moved has to change here too.
const char* const kind_list =
    "one of `Speed`, `Distance`, `Time`, `Angle`, `AngularVelocity`, `Acceleration`, `Volume`, "
    "`Weight`, `Pressure`, `Temperature`, `Count`, `Rpm`, `Percentage`, `None`, `Custom`";

std::string unknown_kind(const std::string& name) {
    return "unknown variant `" + name + "`, expected " + kind_list;
}

// A concrete unit is an object with one key, the kind, whose value is the sub-unit. `None` and
// `Custom` have no sub-unit and are plain strings. The two shapes don't mix: "Speed" alone lacks
// its sub-unit, and {"Custom":"Meters"} gives one where none is allowed. The object must have
// exactly one key, so {} and a pair of kinds get the same message.
const std::vector<RecordCase>& concrete_unit_cases() {
    // Names match by exact case and under their own kind. "Percent" is a sub-unit and not a kind,
    // and `Meters` is not found under `Speed`. A sub-unit may itself be written as an object, but
    // its value must then be null: {"MetersPerSecond":null} reads and {"Knots":1} does not.
    static const std::vector<RecordCase> cases = {
        reads(R"({"Speed":"KilometersPerHour"})", R"({"Speed":"KilometersPerHour"})"),
        reads(R"( { "Distance" :
                    "Meters" } )",
              R"({"Distance":"Meters"})"),
        reads(R"({"Speed":{"MetersPerSecond":null}})", R"({"Speed":"MetersPerSecond"})",
              unit_object_form),
        reads(R"({"Count":"Count"})", R"({"Count":"Count"})"),
        reads(R"({"Rpm":"RevolutionsPerMinute"})", R"({"Rpm":"RevolutionsPerMinute"})"),
        reads(R"({"Percentage":"Percent"})", R"({"Percentage":"Percent"})"),
        reads(R"("None")", R"("None")"),
        reads(R"({"None":null})", R"("None")", unit_object_form),
        reads(R"("Custom")", R"("Custom")"),
        reads(R"({"Custom":null})", R"("Custom")", unit_object_form),
        fails(R"("Speed")", "invalid type: unit variant, expected newtype variant"),
        fails(R"("Percent")", unknown_kind("Percent")),
        fails(R"("speed")", unknown_kind("speed")),
        fails(R"({"None":"None"})", R"(invalid type: string "None", expected unit)"),
        fails(R"({"Custom":"Meters"})", R"(invalid type: string "Meters", expected unit)"),
        fails(R"({"Rpm":"Rpm"})", "unknown variant `Rpm`, expected `RevolutionsPerMinute`"),
        fails(R"({"Pressure":"psi"})",
              "unknown variant `psi`, expected one of `Millibar`, `Bar`, `Kilopascal`, `Psi`"),
        fails(R"({"Speed":"Meters"})",
              "unknown variant `Meters`, expected one of `MetersPerSecond`, "
              "`KilometersPerHour`, `MilesPerHour`, `Knots`"),
        fails(R"({"Angle":"degrees"})",
              "unknown variant `degrees`, expected `Degrees` or `Radians`"),
        fails(R"({"Speed":{"Knots":1}})", "invalid type: integer `1`, expected unit"),
        fails("{}", "invalid value: map, expected map with a single key"),
        fails(R"({"Speed":"Knots","Distance":"Meters"})",
              "invalid value: map, expected map with a single key"),
        fails("null", "invalid type: null, expected string or map"),
        fails("3", "invalid type: integer `3`, expected string or map"),
        fails("true", "invalid type: boolean `true`, expected string or map"),
        fails(R"(["Speed"])", "invalid type: sequence, expected string or map"),
    };
    return cases;
}

// A canonical unit is the kind alone, the reverse of a concrete one: "Speed" is complete here, and
// giving it a sub-unit is the error.
const std::vector<RecordCase>& canonical_unit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"("Speed")", R"("Speed")"),
        reads(R"({"Speed":null})", R"("Speed")", unit_object_form),
        reads(R"("Custom")", R"("Custom")"),
        fails(R"({"Speed":"MetersPerSecond"})",
              R"(invalid type: string "MetersPerSecond", expected unit)"),
        fails(R"("speed")", unknown_kind("speed")),
        fails("{}", "invalid value: map, expected map with a single key"),
        fails("3", "invalid type: integer `3`, expected string or map"),
    };
    return cases;
}

// The singular "Second" and the lowercase "seconds" are both refused, so there is no loose
// matching or alias. The object form with a null value reads, but is written as the plain string.
const std::vector<RecordCase>& sub_unit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"("Seconds")", R"("Seconds")"),
        reads(R"({ "Seconds" :
                   null })",
              R"("Seconds")", unit_object_form),
        fails(R"("seconds")",
              "unknown variant `seconds`, expected one of `Microseconds`, "
              "`Milliseconds`, `Seconds`, `Minutes`"),
        fails(R"("Second")",
              "unknown variant `Second`, expected one of `Microseconds`, "
              "`Milliseconds`, `Seconds`, `Minutes`"),
        fails("2", "invalid type: integer `2`, expected string or map"),
        fails("null", "invalid type: null, expected string or map"),
        fails(R"(["Seconds"])", "invalid type: sequence, expected string or map"),
        fails("{}", "invalid value: map, expected map with a single key"),
        fails(R"({"Seconds":null,"Minutes":null})",
              "invalid value: map, expected map with a single key"),
    };
    return cases;
}

// The `*` in `value*s` is a literal part of the name. The empty string is treated as one more
// unknown name, which leaves an empty pair of backquotes in the message.
const std::vector<RecordCase>& aggregate_unit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"("value*s")", R"("value*s")"),
        reads(R"({"none":null})", R"("none")", unit_object_form),
        fails(R"("Value")",
              "unknown variant `Value`, expected one of `value`, `value*s`, `s`, `none`"),
        fails(R"("value_s")",
              "unknown variant `value_s`, expected one of `value`, `value*s`, `s`, `none`"),
        fails(R"("")", "unknown variant ``, expected one of `value`, `value*s`, `s`, `none`"),
    };
    return cases;
}

// `unit` is written when it has a value and left out otherwise, unlike the telemetry records,
// which write null for an absent option. A null unit counts as absent, while an empty string is a
// value and is kept.
const std::vector<RecordCase>& setting_value_cases() {
    // Unknown keys such as `note` are ignored here instead of being refused, but a third array
    // element is still an error. The array may stop after the value, so [4.5] and [4.5,null] give
    // the same result. A bare 2.5 is not accepted as a short form.
    static const std::vector<RecordCase> cases = {
        reads(R"({"value":3})", R"({"value":3.0})"),
        reads(R"({"unit":"km/h","value":1})", R"({"value":1.0,"unit":"km/h"})"),
        reads(R"({"value":1,"unit":null})", R"({"value":1.0})"),
        reads(R"({"value":1,"note":[1,{"x":2}]})", R"({"value":1.0})"),
        reads(R"({"value":-0.25,"unit":""})", R"({"value":-0.25,"unit":""})"),
        reads("[4.5]", R"({"value":4.5})", positional_form),
        reads(R"([4.5,"km/h"])", R"({"value":4.5,"unit":"km/h"})", positional_form),
        reads("[4.5,null]", R"({"value":4.5})", positional_form),
        fails("[]", "invalid length 0, expected struct SettingValue with 2 elements"),
        fails(R"([1,"a",2])", "invalid length 3, expected fewer elements in array"),
        fails(R"(["4.5"])", R"(invalid type: string "4.5", expected f64)"),
        fails(R"({"unit":"km/h"})", "missing field `value`"),
        fails("{}", "missing field `value`"),
        fails(R"({"value":"4.5"})", R"(invalid type: string "4.5", expected f64)"),
        fails(R"({"value":null})", "invalid type: null, expected f64"),
        fails(R"({"value":1,"unit":2})", "invalid type: integer `2`, expected a string"),
        fails("2.5", "invalid type: floating point `2.5`, expected struct SettingValue"),
    };
    return cases;
}

// Keys are written in byte order, so uppercase `B` comes before `a` and `b`. The outer map has no
// array form, which is why [] fails, although a value inside it may be positional, as [3] is.
const std::vector<RecordCase>& script_settings_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"b":{"value":1},"a":{"value":2},"B":[3]})",
              R"({"B":{"value":3.0},"a":{"value":2.0},"b":{"value":1.0}})", positional_form),
        reads("{}", "{}"),
        fails("[]", "invalid type: sequence, expected a map"),
        fails(R"({"a":{"value":"x"}})", R"(invalid type: string "x", expected f64)"),
    };
    return cases;
}

// An absent `units` becomes an empty map, but null is refused. The values follow the concrete unit
// rules, so "None" is complete while "Speed" fails for want of a sub-unit.
const std::vector<RecordCase>& argument_units_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"units":{}})", R"({"units":{}})"),
        reads("{}", R"({"units":{}})"),
        reads("[]", R"({"units":{}})", positional_form),
        reads(R"({"units":{"z":"None","a":{"Time":"Seconds"}}})",
              R"({"units":{"a":{"Time":"Seconds"},"z":"None"}})"),
        fails("[{},{}]", "invalid length 2, expected fewer elements in array"),
        fails(R"({"units":null})", "invalid type: null, expected a map"),
        fails(R"({"units":{"a":"Speed"}})", "invalid type: unit variant, expected newtype variant"),
    };
    return cases;
}

TEST(UnitRecords, ConcreteAndCanonicalUnitsReadInTheirFormsAndRefuseOthers) {
    expect_record_cases<ConcreteUnit>(concrete_unit_cases());
    expect_record_cases<CanonicalUnit>(canonical_unit_cases());
}

TEST(UnitRecords, SubUnitsAndAggregateUnitsReadOnlyTheirExactNames) {
    expect_record_cases<TimeUnit>(sub_unit_cases());
    expect_record_cases<AggregateUnit>(aggregate_unit_cases());
    // These two short tables are written in place and are not part of the schema test at the end,
    // which uses the named table functions.
    expect_record_cases<CountUnit>(
        {reads(R"("Count")", R"("Count")"),
         fails(R"("Counts")", "unknown variant `Counts`, expected `Count`")});
    expect_record_cases<PercentageUnit>(
        {reads(R"("UnitFraction")", R"("UnitFraction")"),
         fails(R"("Percentage")",
               "unknown variant `Percentage`, expected `UnitFraction` or `Percent`")});
}

// Covers the units listed by the telemetry library, so a unit added there without matching names
// in the codec fails here.
TEST(UnitRecords, EveryConcreteUnitRoundTripsAndKeepsItsCanonicalMeaning) {
    for (const auto unit : telemetry::all_concrete_units()) {
        const Json written = write_value<ConcreteUnit>(unit);
        // Reads a copy, which leaves `written` intact for the failure messages and for the key
        // check below.
        const auto read = read_value<ConcreteUnit>(Json(written));
        ASSERT_TRUE(read.has_value()) << written_text(written);
        EXPECT_EQ(*read, unit) << written_text(written);
        // Units without a sub-unit are written as plain strings and have no key to compare, so
        // they are left out of this check.
        if (unit.has_sub_unit()) {
            EXPECT_EQ(written.begin().key(), telemetry::canonical_unit_name(unit.kind()));
        }
    }
    const auto half = read_value<CanonicalUnit>(Json("Percentage"));
    ASSERT_TRUE(half.has_value());
    // `Percentage` as a kind stands for the fraction, not for `Percent`. If this mapping changed,
    // a value read under the bare kind would be off by a factor of 100.
    EXPECT_EQ(telemetry::ConcreteUnit::canonical_of(*half),
              telemetry::ConcreteUnit(telemetry::PercentageUnit::UnitFraction));
}

// The records accept arrays as well as objects but are written with keys, so reading and writing a
// positional input turns it into the keyed form.
TEST(UnitRecords, SettingValuesAndArgumentUnitsReadBothFormsAndWriteTheKeyedOne) {
    expect_record_cases<SettingValue>(setting_value_cases());
    expect_record_cases<ScriptSettings>(script_settings_cases());
    expect_record_cases<Record<ArgumentUnits>>(argument_units_cases());
}

TEST(UnitRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts(
        {probe<ConcreteUnit>(concrete_unit_cases()), probe<CanonicalUnit>(canonical_unit_cases()),
         probe<TimeUnit>(sub_unit_cases()), probe<AggregateUnit>(aggregate_unit_cases()),
         probe<SettingValue>(setting_value_cases()), probe<ScriptSettings>(script_settings_cases()),
         probe<Record<ArgumentUnits>>(argument_units_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::units
