// The month picker's cells and the matching of plain text items.

#include "orsolt-ui/time/calendar_month_cells.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/searchable_list/text_item_match.hpp"

#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

TEST(CalendarMonthCells, OneCellPerLabelWithOnlyTheSelectedMonthSelected) {
    kui::TestApp t;
    init(t.app());
    std::vector<kui::SharedString> labels;
    for (int m = 1; m <= 12; ++m)
        labels.push_back(kui::SharedString("M" + std::to_string(m)));
    std::vector<kui::Div> cells = calendar_month_cells(labels, 0, 1, nullptr, t.app());
    ASSERT_EQ(cells.size(), 12u);
    // A selected cell carries its own fill; the others only a hover look.
    EXPECT_TRUE(cells[0].style().background.has_value());
    for (std::size_t i = 1; i < cells.size(); ++i)
        EXPECT_FALSE(cells[i].style().background.has_value()) << i;
    EXPECT_EQ(cells[3].style().size_value.width,
              kui::StyleRefinement().w(kui::relative(0.3f)).size_value.width);
}

TEST(TextItemMatch, CaseIsIgnoredOnBothSides) {
    struct Case {
        const char* item;
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"Best lap", "LAP", true},
        {"Best lap", "lap ", false},
        {"", "", true},
        {"anything", "", true},
        {"\xC3\x89mile", "\xC3\xA9mi", true},                    // É against é
        {"\xD0\x9A\xD1\x80\xD1\x83\xD0\xB3", "\xD0\xBA", true},  // Круг against к
        {"Sector", "sectors", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_item_matches(c.item, c.query), c.matches) << c.item << " / " << c.query;
}

}  // namespace
}  // namespace orsolt::ui
