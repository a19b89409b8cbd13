// One trace of a saved page replaced by its identity, wherever the page holds it.

#include "kelvanor-desk-model/util/page_trace_patch.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/preconfigured_pages.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::records::pages::PersistedTelemetryPage;
using application::records::plot::PersistedTelemetryPlotChannel;
namespace wd = application::records::workspace_document;

const PersistedTelemetryPlotChannel& first_trace(const PersistedTelemetryPage& page) {
    for (const auto& row : page.rows)
        if (const auto* plot = std::get_if<wd::PersistedTelemetryPlot>(&row.value))
            for (const auto& axis : plot->axes)
                if (!axis.channels.empty())
                    return axis.channels.front();
    throw std::logic_error("the basic page has traces");
}

TEST(PageTracePatch, TheTraceIsReplacedWhereverThePageHoldsIt) {
    auto page = std::make_shared<const PersistedTelemetryPage>(basic_telemetry_page_record());
    PersistedTelemetryPlotChannel edited = first_trace(*page);
    edited.smoothness = 0.75;
    edited.show_value = !edited.show_value;
    const auto patched = patch_page_plot_channel(page, edited);
    ASSERT_TRUE(patched.has_value());
    EXPECT_EQ(patched->before, page);
    EXPECT_EQ(first_trace(*patched->after).smoothness, 0.75);
    EXPECT_NE(first_trace(*page).smoothness, 0.75) << "the page before is kept as it was";

    PersistedTelemetryPlotChannel stranger = edited;
    stranger.id = application::Uuid::random_v4();
    EXPECT_FALSE(patch_page_plot_channel(page, stranger)) << "no object has its id";
    PersistedTelemetryPlotChannel as_page = edited;
    as_page.id = page->id;
    EXPECT_FALSE(patch_page_plot_channel(page, as_page)) << "the page itself would be replaced";
}

TEST(PageTracePatch, TheSearchStopsAtItsDepthTakesTheFirstMatchAndNeedsLowerCase) {
    const auto id = application::Uuid::random_v4();
    const Json replacement = Json::object({{"replaced", true}});
    auto nested = [&](std::size_t depth) {
        Json value = Json::object({{"id", id.to_string()}});
        for (std::size_t i = 0; i < depth; ++i)
            value = Json::array({value});
        return value;
    };
    Json reachable = nested(16);
    EXPECT_TRUE(replace_object_by_id(reachable, id, replacement));
    Json too_deep = nested(17);
    EXPECT_FALSE(replace_object_by_id(too_deep, id, replacement));

    Json twice = Json::array({Json::object({{"id", id.to_string()}, {"n", 1}}),
                              Json::object({{"id", id.to_string()}, {"n", 2}})});
    ASSERT_TRUE(replace_object_by_id(twice, id, replacement));
    EXPECT_EQ(twice[0], replacement);
    EXPECT_EQ(twice[1]["n"], 2);

    std::string upper = id.to_string();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Json shouting = Json::object({{"id", upper}});
    EXPECT_FALSE(replace_object_by_id(shouting, id, replacement));
}

}  // namespace
}  // namespace kelvanor::desk
