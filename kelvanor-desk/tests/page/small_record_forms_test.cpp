// The JSON forms of the small records that saved pages, table widgets, script inputs and cloud
// summaries embed, and the lookup of a plot's or widget's published configuration entry.

#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/page/configuration_entries.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace records = application::records;

template <class K>
bool reads(const Json& value) {
    return application::read_value<K>(value).has_value();
}

TEST(SmallRecordForms, EachFormReadsWhatItDeclares) {
    using TableSort = application::Record<records::widgets::TableSort>;
    using ChannelDefault = application::UntaggedEnum<records::script_library::ChannelDefault>;
    using DeviceRef = application::Record<records::cloud_catalog::DeviceRef>;
    using NamedResourceRef = application::Record<records::cloud_catalog::NamedResourceRef>;
    using ShowAxisGrid = application::UnitEnum<records::plot::ShowAxisGrid>;
    EXPECT_FALSE(reads<TableSort>({{"column", "lap"}}));
    EXPECT_TRUE(reads<TableSort>(Json::array({"time", "descending"})));
    EXPECT_TRUE(reads<TableSort>({{"column", "lap"}, {"direction", "ascending"}}));
    EXPECT_FALSE(reads<ChannelDefault>({{"predefined", "speed"}, {"unit", "kph"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"predefined", "speed"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"channel", "Oil"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"channel", "Oil"}, {"system", "Logger"}}));
    EXPECT_EQ(application::read_value<ChannelDefault>(Json{{"system", "Logger"}}).error(),
              "data did not match any variant of untagged enum ChannelDefault");
    EXPECT_TRUE(reads<DeviceRef>({{"id", "d1"}}));
    EXPECT_FALSE(reads<NamedResourceRef>({{"id", "e1"}}));
    EXPECT_TRUE(reads<NamedResourceRef>(Json::array({"e1", "Race"})));
    EXPECT_TRUE(reads<ShowAxisGrid>("ShowGrid"));
    EXPECT_TRUE(reads<ShowAxisGrid>({{"ShowZeroline", nullptr}}));
    EXPECT_FALSE(reads<ShowAxisGrid>("ShowLines"));
}

TEST(ConfigurationEntries, TheFirstEntryOfTheIdAndFeatureIsFound) {
    const auto id = application::Uuid::random_v4();
    std::string upper = id.to_string();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<Json> entries = {
        {{"id", id.to_string()}, {"feature", "plot_axis"}},
        {{"id", id.to_string()}, {"feature", "plot_trace"}},
        {{"feature", "widget_value"}},
        {{"id", id.to_string()}, {"feature", 7}},
    };
    EXPECT_EQ(find_configuration_entry(entries, id, "plot_trace"), 1U);
    EXPECT_EQ(find_configuration_entry(entries, id, "plot_axis"), 0U);
    EXPECT_EQ(find_configuration_entry(entries, id, "widget_value"), std::nullopt);
    const std::vector<Json> upper_case = {{{"id", upper}, {"feature", "plot_axis"}}};
    EXPECT_EQ(find_configuration_entry(upper_case, id, "plot_axis"), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
