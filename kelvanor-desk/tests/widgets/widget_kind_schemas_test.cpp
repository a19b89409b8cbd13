// The settings schemas the widget kinds publish, checked by a real JSON Schema 2020-12 validator:
// each is a valid schema, each kind's defaults pass it, and what the kind's reader refuses for a
// member's type the schema refuses too.
#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "records/schema_check.hpp"

namespace kelvanor::desk {
namespace {

using application::records::plot::PersistedTelemetryPlotChannel;

WidgetChannels channels(std::size_t count) {
    WidgetChannels list(count);
    for (std::size_t i = 0; i < count; ++i)
        list[i].channel = telemetry::scripting::Channel(
            telemetry::ChannelName{"Logger", "Channel " + std::to_string(i)});
    return list;
}

TEST(WidgetKindSchemas, EverySchemaIsValidAndTakesItsKindsDefaultsAndNoWrongTypes) {
    const auto& kinds = widget_kinds();
    std::vector<application::testing::SchemaCase> cases;
    for (const WidgetKindDescriptor& kind : kinds) {
        const Json& entry = kind.catalog_entry;
        // A name given as a number; events widgets have a scope instead.
        const std::string member = kind.kind == "events" ? "scope" : "name";
        cases.push_back(
            {entry["settings_schema"], {entry["defaults"], Json::object(), Json{{member, 5}}}});
    }
    const auto verdicts = application::testing::check_with_validator(cases);
    ASSERT_EQ(verdicts.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const WidgetKindDescriptor& kind = kinds[i];
        SCOPED_TRACE(std::string(kind.kind));
        EXPECT_TRUE(verdicts[i].schema_valid) << verdicts[i].errors;
        ASSERT_EQ(verdicts[i].accepted.size(), 3U);
        EXPECT_TRUE(verdicts[i].accepted[0]) << "the defaults";
        EXPECT_TRUE(verdicts[i].accepted[1]) << "no member at all: every one keeps its default";
        EXPECT_FALSE(verdicts[i].accepted[2]) << "a member of the wrong type";

        // The kind's own construction reads its defaults back too.
        const std::size_t count = kind.catalog_entry["minimum_channels"].get<std::size_t>();
        const auto built = kind.construct(kind.catalog_entry["defaults"], channels(count), nullptr);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        EXPECT_EQ((*built)["type"], kind.kind);
    }
}

}  // namespace
}  // namespace kelvanor::desk
