/*
 * Tests the helpers for the published settings document, in which pages hold lists of
 * configurations. Building the index adds to the document a map from feature and id to a location,
 * a pair of page and position; the lookup turns such a pair back into a pointer to the
 * configuration, or null if the pair doesn't fit. The revision reader decides whether a document
 * counts as published at all.
 */
#include "kelvanor-application/features/settings_document.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

Json configuration(Json id, Json feature) {
    return Json{
        {"id", std::move(id)}, {"feature", std::move(feature)}, {"settings", Json::object()}};
}

TEST(SettingsDocument, TheIndexPointsEveryObjectAtItsPageAndPosition) {
    // The second page has no configurations and the third is no page at all. Both are skipped but
    // still counted, so the objects of the last page are found under page 3 and not under page 1.
    Json document = {{"revision", 3},
                     {"pages",
                      {{{"configurations",
                         {configuration("a", "plot_axis"), configuration(5, "plot_axis"),
                          configuration("b", "plot_trace")}}},
                       {{"name", "no configurations"}},
                       "not a page",
                       {{"configurations",
                         {configuration("a", "plot_axis"), configuration("c", "widget_value")}}}}}};
    build_configuration_index(document);
    const Json& index = document["configuration_index"];
    // Targets in the order of their first object; a repeated id keeps its
    // first place and points at its last position.
    EXPECT_EQ(index.dump(),
              R"({"plot_axis":{"a":[3,0]},"plot_trace":{"b":[0,2]},"widget_value":{"c":[3,1]}})");
    // The pair is followed back through the pages: page 0, position 2 is the third configuration
    // there, which is b.
    EXPECT_EQ(lookup_page_configuration_json(document, Json::array({0, 2}))->value("id", ""), "b");

    // A document without pages still gets an index, an empty one, while a value that is no object
    // is left as it is.
    Json empty = {{"revision", 0}};
    build_configuration_index(empty);
    EXPECT_EQ(empty["configuration_index"], Json::object());
    Json array = Json::array();
    build_configuration_index(array);
    EXPECT_EQ(array, Json::array());
}

TEST(SettingsDocument, OnlyWellFormedLocationsLeadToAConfiguration) {
    // One page with three configurations, so page 0 and positions 0 to 2 are the valid locations.
    const Json document = {{"pages",
                            {{{"configurations",
                               {configuration("a", "plot_axis"), configuration("b", "x"),
                                configuration("c", "x")}}}}}};
    struct Case {
        const char* name;
        Json location;
        const char* id;  // none: nothing found
    };
    const Case cases[] = {
        {"the first object", Json::array({0, 0}), "a"},
        {"further elements ignored", Json::array({0, 0, 9}), "a"},
        {"one element", Json::array({0}), nullptr},
        {"a negative page", Json::array({-1, 0}), nullptr},
        {"a fraction", Json::array({0.5, 0}), nullptr},
        {"text", "0,0", nullptr},
        {"past the last configuration", Json::array({0, 3}), nullptr},
        {"past the last page", Json::array({1, 0}), nullptr},
    };
    for (const Case& c : cases) {
        // The result points into the document, which must therefore outlive it. The document here
        // is a local of the test.
        const Json* found = lookup_page_configuration_json(document, c.location);
        if (c.id == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ((*found)["id"], c.id) << c.name;
        }
    }
    // pages is a number here: the lookup answers null instead of failing on a document of the
    // wrong shape.
    EXPECT_EQ(lookup_page_configuration_json(Json{{"pages", 1}}, Json::array({0, 0})), nullptr);
}

TEST(SettingsDocument, OnlyANonNegativeIntegerRevisionCountsAsPublished) {
    EXPECT_EQ(read_workspace_revision(Json{{"revision", 0}}).value(), 0u);
    // 7.0 is refused although it is a whole number, because JSON keeps it as a floating-point
    // value. The type is checked, not just the value.
    for (const Json& document : {Json(nullptr), Json{{"revision", 7.0}}, Json{{"revision", -1}},
                                 Json{{"revision", "7"}}, Json::object()}) {
        auto revision = read_workspace_revision(document);
        ASSERT_FALSE(revision.has_value()) << document.dump();
        EXPECT_EQ(revision.error().message, "Workspace settings have not been published.");
    }
}

TEST(SettingsDocument, AConfigurationObjectHoldsIdFeatureAndSettingsInOrder) {
    const Json object = settings_configuration_object(Uuid(), "widget_stint", Json{{"b", 1}});
    // The text is compared and not the Json value, since the order of the members is part of what
    // is promised.
    EXPECT_EQ(
        object.dump(),
        R"({"id":"00000000-0000-0000-0000-000000000000","feature":"widget_stint","settings":{"b":1}})");
}

}  // namespace
}  // namespace kelvanor::application
