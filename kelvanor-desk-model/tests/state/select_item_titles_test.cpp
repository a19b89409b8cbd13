#include "kelvanor-desk-model/state/select_item_titles.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using namespace telemetry;

TEST(SelectItemTitles, DisplayUnitsWithoutASymbolAreListedByAWordAndTheRestBySymbol) {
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
        EXPECT_EQ(display_unit_title(c.unit), c.label) << c.label;
    for (const ConcreteUnit unit : all_concrete_units())
        EXPECT_FALSE(display_unit_title(unit).empty()) << "no blank entry";
}

// A channel's display units are every unit of its kind, in the order the units are listed, and
// no two of them are titled alike, so a chosen title names one unit.
TEST(SelectItemTitles, TheDisplayUnitsOfAKindAreAllItsUnitsUnderTitlesOfTheirOwn) {
    for (std::size_t kind = 0; kind < canonical_unit_count; ++kind) {
        SCOPED_TRACE(kind);
        std::vector<ConcreteUnit> of_kind;
        for (const ConcreteUnit unit : all_concrete_units())
            if (unit.kind() == static_cast<CanonicalUnit>(kind))
                of_kind.push_back(unit);
        const std::vector<ConcreteUnit> options =
            display_unit_options(static_cast<CanonicalUnit>(kind));
        EXPECT_EQ(options, of_kind);
        for (std::size_t i = 0; i < options.size(); ++i)
            for (std::size_t j = i + 1; j < options.size(); ++j)
                EXPECT_NE(display_unit_title(options[i]), display_unit_title(options[j]));
    }
}

}  // namespace
}  // namespace kelvanor::desk
