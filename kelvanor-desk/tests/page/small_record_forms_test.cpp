// The JSON forms of the small records that saved pages, table widgets, script inputs and cloud
// summaries embed, and the lookup of a plot's or widget's published configuration entry.

#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace records = application::records;

// Reduces a read to whether it succeeded, so the cases below state acceptance and refusal and not
// the decoded contents.
template <class K>
bool reads(const Json& value) {
    // The copy gives read_value a value of its own, since the caller's is const.
    return application::read_value<K>(Json(value)).has_value();
}

// Most forms are tried with an input they take and a near miss, so a requirement that is dropped
// or added shows up here.
TEST(SmallRecordForms, EachFormReadsWhatItDeclares) {
    using TableSort = application::Record<records::widgets::TableSort>;
    using ChannelDefault = application::UntaggedEnum<records::script_library::ChannelDefault>;
    using DeviceRef = application::Record<records::cloud_catalog::DeviceRef>;
    using NamedResourceRef = application::Record<records::cloud_catalog::NamedResourceRef>;
    using ShowAxisGrid = application::UnitEnum<records::plot::ShowAxisGrid>;
    // The direction has no default: a column alone is not a sort.
    EXPECT_FALSE(reads<TableSort>({{"column", "lap"}}));
    // A record also reads from an array of its fields in declared order, here column and then
    // direction.
    EXPECT_TRUE(reads<TableSort>(Json::array({"time", "descending"})));
    EXPECT_TRUE(reads<TableSort>({{"column", "lap"}, {"direction", "ascending"}}));
    // An extra key is not skipped here: with `unit` beside it the predefined form matches no
    // variant.
    EXPECT_FALSE(reads<ChannelDefault>({{"predefined", "speed"}, {"unit", "kph"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"predefined", "speed"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"channel", "Oil"}}));
    EXPECT_TRUE(reads<ChannelDefault>({{"channel", "Oil"}, {"system", "Logger"}}));
    // `system` may go with `channel`, as above, but does not make a variant alone.
    EXPECT_EQ(application::read_value<ChannelDefault>(Json{{"system", "Logger"}}).error(),
              "data did not match any variant of untagged enum ChannelDefault");
    EXPECT_TRUE(reads<DeviceRef>({{"id", "d1"}}));
    EXPECT_FALSE(reads<NamedResourceRef>({{"id", "e1"}}));
    // By position the second element is the name, which the object above lacks.
    EXPECT_TRUE(reads<NamedResourceRef>(Json::array({"e1", "Race"})));
    EXPECT_TRUE(reads<ShowAxisGrid>("ShowGrid"));
    // A variant without data reads from its bare name or from an object with that name as key and
    // null as value.
    EXPECT_TRUE(reads<ShowAxisGrid>({{"ShowZeroline", nullptr}}));
    EXPECT_FALSE(reads<ShowAxisGrid>("ShowLines"));
}

}  // namespace
}  // namespace kelvanor::desk
