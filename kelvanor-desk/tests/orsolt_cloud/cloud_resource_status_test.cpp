// What the action cell says the cloud still does with a lap or an outing.

#include "kelvanor-desk/orsolt_cloud/cloud_resource_status.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// No status means the row can be imported, which a lap reaches at "ready" and even at
// "videoFailed". The flag beside the label is set for "failed" alone. A state with no label of its
// own falls back to its name in words, as "awaitingReview" does.
TEST(CloudResourceStatus, LapsAndOutingsTellTheirStateUntilTheyCanBeImported) {
    struct Case {
        bool lap;
        const char* state;
        std::optional<CloudResourceStatus> status;
    };
    const Case cases[] = {
        {true, "ready", std::nullopt},
        {true, "videoFailed", std::nullopt},
        {true, "failed", CloudResourceStatus{"Processing failed", true}},
        {true, "telemetryReady", CloudResourceStatus{"Telemetry ready", false}},
        {true, "processingVideo", CloudResourceStatus{"Processing video", false}},
        {true, "processingTelemetry", CloudResourceStatus{"Processing telemetry", false}},
        {true, "Ready", CloudResourceStatus{"Ready", false}},  // compared with case
        {true, "awaitingReview", CloudResourceStatus{"Awaiting review", false}},
        {false, "complete", std::nullopt},
        {false, "failed", CloudResourceStatus{"Upload failed", true}},
        {false, "uploading", CloudResourceStatus{"Uploading to Orsolt Cloud", false}},
        {false, "metadataOnly", CloudResourceStatus{"Waiting for telemetry", false}},
        {false, "in_progress", CloudResourceStatus{"In progress", false}},
    };
    // The two kinds have tables of their own: "failed" reads "Processing failed" for a lap and
    // "Upload failed" for an outing.
    for (const Case& c : cases)
        EXPECT_EQ(c.lap ? lap_status(c.state) : outing_status(c.state), c.status) << c.state;
}

// A run of separators makes one space, so "a--b__c" becomes "A b c". A capital starts a word after
// a small letter or a digit, as in "v2Ready", but not after another capital, so "HTTPError" stays
// one word.
TEST(HumanizeState, SplitsWordsAtSeparatorsAndCaseChanges) {
    struct Case {
        const char* word;
        const char* label;
    };
    for (const Case c :
         {Case{"awaitingReview", "Awaiting review"}, Case{"in_progress", "In progress"},
          Case{"a--b__c", "A b c"}, Case{"-leading", " leading"}, Case{"v2Ready", "V2 ready"},
          Case{"HTTPError", "Httperror"}, Case{"", ""}, Case{"9lives", "9lives"}})
        EXPECT_EQ(humanize_state(c.word), c.label) << c.word;
}

}  // namespace
}  // namespace kelvanor::desk
