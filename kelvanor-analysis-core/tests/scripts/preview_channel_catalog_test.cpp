// The channels a script preview offers to channel inputs: a callback
// projection holds only the channels transferred for its run, yet its
// original catalog names every channel of the recording.
#include <gtest/gtest.h>

#include "kelvanor-analysis-core/scripts/preview_inputs.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

std::vector<Json> channel_bindings(const std::vector<ChannelChoice>& choices) {
    std::vector<Json> bindings;
    for (const ChannelChoice& choice : choices) {
        if (choice.binding.contains("channel")) {
            bindings.push_back(choice.binding["channel"]);
        }
    }
    return bindings;
}

TEST(PreviewChannelCatalog, AProjectionOffersItsOriginalCatalogAndOtherSourcesTheirFile) {
    const telemetry::TelemetryFile file =
        telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2, 3}));
    const telemetry::scripting::FileOutingView outing(file);
    const telemetry::AklnChannel oil{.name = telemetry::ChannelName("ecu", "oil"),
                                     .unit = telemetry::CanonicalUnit::Temperature};
    const telemetry::AklnChannel distance{.name = telemetry::testing::named("distance"),
                                          .unit = telemetry::CanonicalUnit::Distance};

    SourceView projection{.telemetry = file.storage(), .form = SourceForm::reduced};
    projection.reduced_channels = {distance};
    projection.projection_catalog = std::vector{distance, oil};
    const auto offered = channel_choice_catalog(outing, projection);
    EXPECT_EQ(channel_bindings(offered),
              (std::vector<Json>{{{"system", distance.name.system}, {"name", "distance"}},
                                 {{"system", "ecu"}, {"name", "oil"}}}));
    EXPECT_EQ(offered.back().family, telemetry::CanonicalUnit::Temperature);
    EXPECT_EQ(offered.back().label, "ecu / oil (°C)");

    // A catalog on a source that is no projection is not read.
    SourceView whole{.telemetry = file.storage(), .form = SourceForm::recorded};
    whole.projection_catalog = projection.projection_catalog;
    std::vector<Json> recorded;
    for (const telemetry::ChannelName& name : outing.recorded_channels()) {
        recorded.push_back({{"system", name.system}, {"name", name.name}});
    }
    EXPECT_EQ(channel_bindings(channel_choice_catalog(outing, whole)), recorded);
    // A projection without its catalog offers what it holds.
    SourceView uncatalogued = projection;
    uncatalogued.projection_catalog.reset();
    EXPECT_EQ(channel_bindings(channel_choice_catalog(outing, uncatalogued)), recorded);
}

}  // namespace
}  // namespace kelvanor::analysis
