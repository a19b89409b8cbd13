// A math definition evaluated over a reduced source reads only the channels
// the desktop program prepared for it: a missing one is a stale snapshot to
// retry, not an input for the user to bind.
#include "kelvanor-analysis-core/scripts/math_definition.hpp"

#include <gtest/gtest.h>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::analysis {
namespace {

// The script declares "travelled" but on_sample never reads it, so the outcomes below depend on
// the declared input and not on what the callback touches.
constexpr const char* reading_distance = R"luau(
return { name = "doubled", kind = "math",
    inputs = { { name = "travelled", kind = "channel", default = { channel = "distance" } } },
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = 2 * sample.time })
    end }
)luau";

// A null view evaluates the file as a whole recorded source. The deadline is taken anew at each
// call, so the evaluations in one test don't share their ten seconds.
std::expected<MathEvaluation, application::ApplicationError> evaluate_over(
    const telemetry::TelemetryFile& file, const SourceView* view) {
    return evaluate_math_definition(
        {.hint = "Bind them.", .system = "math", .source = view}, file, {},
        {.path = std::nullopt,
         .source = reading_distance,
         .modules = {},
         .overrides = {},
         .settings = {}},
        telemetry::scripting::ScriptKind::Math, standard_analysis_limits,
        telemetry::ExecutionInstant::clock::now() + std::chrono::seconds(10));
}

TEST(MathDefinition, AReducedSourceMustHaveThePreparedChannelsTheInputsRead) {
    // The same file serves every evaluation and does hold distance, as the last check shows. The
    // refusals therefore come from what the view lists, not from the recorded data.
    const telemetry::TelemetryFile file =
        telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2, 3}));
    const telemetry::AklnChannel distance{.name = telemetry::testing::named("distance"),
                                          .unit = telemetry::CanonicalUnit::Distance};

    // With no projection catalog the request itself is refused as invalid_arguments, a different
    // code from the conflict that calls for a retry.
    SourceView without_catalog{.telemetry = file.storage(), .form = SourceForm::reduced};
    const auto uncatalogued = evaluate_over(file, &without_catalog);
    ASSERT_FALSE(uncatalogued);
    EXPECT_EQ(uncatalogued.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(uncatalogued.error().message,
              "Callback projections require the original channel catalog.");

    // The catalog now names distance, yet reduced_channels is still empty: the channel exists in
    // the recording but was not prepared for this view.
    SourceView unprepared = without_catalog;
    unprepared.projection_catalog = std::vector{distance};
    const auto stale = evaluate_over(file, &unprepared);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(stale.error().message,
              "The callback requires a channel absent from its prepared input. Retry with a "
              "fresh snapshot.");

    // Listing distance in both places is what lets the evaluation run.
    SourceView prepared = unprepared;
    prepared.reduced_channels = {distance};
    const auto evaluated = evaluate_over(file, &prepared);
    ASSERT_TRUE(evaluated) << evaluated.error().message;
    ASSERT_EQ(evaluated->values.size(), 4u);
    // There is one value for each of the four samples; the last is at time 3, and 2 * 3 gives 6.
    EXPECT_EQ(evaluated->values[3], 6.0);
    // A whole recorded source reads its own channels.
    EXPECT_TRUE(evaluate_over(file, nullptr));
}

}  // namespace
}  // namespace kelvanor::analysis
