/*
 * Checks that a unit is offered by its symbol where it has one and by a word otherwise, with no
 * unit left blank.
 */
#include "kelvanor-desk-model/traces/unit_choice_label.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::traces {
namespace {

using namespace telemetry;

TEST(UnitChoiceLabel, UnitsWithoutASymbolAreListedByAWordAndTheRestBySymbol) {
    const struct {
        ConcreteUnit unit;
        const char* label;
    } cases[] = {
        {PercentageUnit::UnitFraction, "Unit Fraction"},
        {PercentageUnit::Percent, "%"},
        {CountUnit{}, "Count"},
        {ConcreteUnit::none(), "None"},
        {ConcreteUnit::custom(), "Custom"},
        {SpeedUnit::KilometersPerHour, "km/h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_choice_label(c.unit).view(), c.label) << c.label;
    // Goes through the whole list of units, so one added there without a symbol or word fails even
    // if the table above does not name it.
    for (const ConcreteUnit unit : all_concrete_units())
        EXPECT_FALSE(unit_choice_label(unit).view().empty()) << "no blank entry";
}

}  // namespace
}  // namespace kelvanor::desk::traces
