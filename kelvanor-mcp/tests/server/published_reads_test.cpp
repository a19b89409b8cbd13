/*
 * Feeds capability documents to one PublishedReads and checks which operation names it then
 * reports as published reads.
 */
#include "kelvanor-mcp/server/published_reads.hpp"

#include <gtest/gtest.h>

namespace kelvanor::mcp {
namespace {

using application::Json;

TEST(PublishedReadsTest, LearnsThePublishedReadsOfTheLastCapabilityDocument) {
    PublishedReads reads;
    // Besides two valid features, the array holds operations given as an object, a feature without
    // an id and a bare string; learn must pass over these without throwing.
    reads.learn(Json::parse(R"([
        {"id": "telemetry", "operations": [
            {"name": "list_outings", "execution": "published_read"},
            {"name": "query_plot", "execution": "background_job"}]},
        {"id": "cursor", "operations": [{"name": "move", "execution": "bounded_ui_commit"}]},
        {"id": "broken", "operations": {"name": "x", "execution": "published_read"}},
        {"operations": [{"name": "nameless", "execution": "published_read"}]},
        "not a feature"])"));
    // The lookup key joins feature id and operation name with two underscores: "telemetry" and
    // "list_outings" give "telemetry__list_outings". Other execution kinds stay out.
    EXPECT_TRUE(reads.contains("telemetry__list_outings"));
    EXPECT_FALSE(reads.contains("telemetry__query_plot"));
    EXPECT_FALSE(reads.contains("cursor__move"));
    EXPECT_FALSE(reads.contains("broken__x"));

    // A later document replaces what was known.
    reads.learn(Json::parse(R"([{"id": "settings", "operations": [
        {"name": "inspect", "execution": "published_read"}]}])"));
    EXPECT_TRUE(reads.contains("settings__inspect"));
    EXPECT_FALSE(reads.contains("telemetry__list_outings"));
}

}  // namespace
}  // namespace kelvanor::mcp
