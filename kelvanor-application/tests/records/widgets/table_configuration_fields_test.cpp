/*
 * Checks the two helpers that work on table settings by field name: one copies the listed fields,
 * the other compares them, and they treat a name that matches no field differently.
 */
#include "kelvanor-application/records/widgets/table_configuration_fields.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::application::records::widgets {
namespace {

TableConfiguration table(std::string name, std::size_t columns) {
    TableConfiguration settings;
    settings.name = std::move(name);
    settings.columns.resize(columns);
    return settings;
}

TEST(TableConfigurationFields, CopyingReplacesOnlyTheNamedFields) {
    TableConfiguration target = table("Mine", 1);
    TableConfiguration source = table("Theirs", 3);
    source.scope = TableLapScope::all;
    // speed names no field and copying passes over it; scope is not listed, so the target keeps
    // selected although the source has all.
    const std::vector<std::string> names = {"columns", "speed"};
    copy_named_fields(target, source, names);
    EXPECT_EQ(target.name, "Mine");
    EXPECT_EQ(target.scope, TableLapScope::selected);
    EXPECT_EQ(target.columns.size(), 3u);
}

TEST(TableConfigurationFields, ComparingStopsAtADifferenceOrAnUnknownName) {
    const TableConfiguration a = table("A", 2);
    TableConfiguration b = table("B", 2);
    EXPECT_TRUE(named_fields_equal(a, b, std::vector<std::string>{"scope", "columns", "sort"}));
    EXPECT_TRUE(named_fields_equal(a, b, std::vector<std::string>{}));
    EXPECT_FALSE(named_fields_equal(a, b, std::vector<std::string>{"name"}));
    // scope is equal in both tables, so the false comes from title, which names no field.
    EXPECT_FALSE(named_fields_equal(a, b, std::vector<std::string>{"scope", "title"}));
    b.columns.resize(3);
    EXPECT_FALSE(named_fields_equal(a, b, std::vector<std::string>{"columns"}));
    b.columns.resize(2);
    // The counts match again, so this difference lies inside a column.
    b.columns[1].name = "Best";
    EXPECT_FALSE(named_fields_equal(a, b, std::vector<std::string>{"columns"}));
    b.sort.emplace();
    EXPECT_FALSE(named_fields_equal(a, b, std::vector<std::string>{"sort"}));
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
