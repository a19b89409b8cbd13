// The assistant's lap selection as the program plans it, linked beside the track change's own
// selection plan: a staged change and each refusal come back whole, and the track change's plan
// is unaffected. Kept to the features' own results (no plan held here), so the program's
// instances of the plans' templates are the ones that run.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/lap_selection_feature.hpp"
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"

namespace kelvanor::desk {
namespace {
// Its own names: the folder's tests are compiled together.
namespace beside_track_change {

using application::ErrorCode;
using application::Json;

const std::string source = "11111111-1111-4111-8111-111111111111";

std::string lap_id(int n) {
    return "00000000-0000-4000-8000-0000000000" + std::to_string(10 + n);
}

Json published_lap(int n, std::uint64_t color) {
    return Json{
        {"id", lap_id(n)},         {"source", source},           {"kind", "recorded_or_live_lap"},
        {"color_index", color},    {"time_offset_seconds", 0.0}, {"distance_offset_meters", 0.0},
        {"can_be_reference", true}};
}

// Lap 1 selected and the reference, the selection at revision 7 beside a workspace.
application::PublishedSnapshot snapshot(bool with_workspace = true) {
    application::PublishedSnapshot published;
    published.documents["selection"] =
        std::make_shared<const Json>(Json{{"revision", 7},
                                          {"status", "complete"},
                                          {"color_count", 9},
                                          {"selected", Json::array({published_lap(1, 0)})},
                                          {"reference", Json{{"id", lap_id(1)}}},
                                          {"highlighted", Json{{"id", lap_id(1)}}},
                                          {"fullscreen_video", nullptr}});
    if (with_workspace)
        published.documents["workspace"] = std::make_shared<const Json>(
            Json{{"revision", 4}, {"pages", Json::array({Json{{"items", Json::array()}}})}});
    return published;
}

application::MutationRequest set_laps(Json arguments) {
    return application::MutationRequest{"lap_selection", "set", std::move(arguments)};
}

Json laps(std::uint64_t revision, std::vector<int> ids) {
    Json chosen = Json::array();
    for (int n : ids)
        chosen.push_back(Json{{"source", source}, {"id", lap_id(n)}});
    return Json{{"expected_revision", revision}, {"laps", std::move(chosen)}};
}

TEST(AnAssistantsLapSelection, IsStagedAndRefusedWholeBesideTheTrackChangesPlan) {
    const TrackSelectionPlan track_plan{.reference = 0, .laps = {PlanLap{.color = 3}}};
    EXPECT_EQ(carried_row_count(track_plan, TrackSelectionPolicy::follow_overlap), 1u);

    auto staged = LapSelectionFeature{}.prepare_commit(snapshot(), set_laps(laps(7, {2, 1})));
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const auto plan = staged->attached.as<SelectionPlan>();
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->after.entries.size(), 2u);
    EXPECT_EQ(plan->after.entries[1].color_index, 0u);  // the kept lap keeps its colour
    EXPECT_EQ(plan->after.entries[0].color_index, 1u);
    EXPECT_EQ(plan->workspace_revision, std::optional<std::uint64_t>{4});

    struct Refusal {
        const char* name;
        application::PublishedSnapshot published;
        Json arguments;
        ErrorCode code;
    };
    const Refusal refusals[] = {
        {"a moved selection", snapshot(), laps(6, {1}), ErrorCode::conflict},
        {"no workspace beside it", snapshot(false), laps(7, {1}), ErrorCode::busy},
        {"unreadable arguments", snapshot(), Json{{"laps", 3}}, ErrorCode::invalid_arguments},
    };
    for (const Refusal& r : refusals) {
        auto refused = LapSelectionFeature{}.prepare_commit(r.published, set_laps(r.arguments));
        ASSERT_FALSE(refused.has_value()) << r.name;
        EXPECT_EQ(refused.error().code, r.code) << r.name;
    }
}

}  // namespace beside_track_change
}  // namespace
}  // namespace kelvanor::desk
