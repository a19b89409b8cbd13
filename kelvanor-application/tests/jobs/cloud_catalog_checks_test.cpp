/*
 * Checks how cloud filters become query pairs and which cloud requests are refused before use. The
 * limits are tried at their edge and one step beyond. A refused case starts from an accepted one
 * with a single change, so the message can be tied to that change.
 */
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

TEST(CloudFilterQuery, PairsFollowTheApisOrderAndOmitAbsentValues) {
    auto defaults = cloud_filter_query(CloudFilters{});
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(*defaults, (std::vector<CloudQueryPair>{{"limit", "50"}}));

    CloudFilters filters;
    filters.limit = 100;
    filters.tags = std::vector<std::string>(32, "t");
    filters.tags.front() = "first";
    // A value of false is still a value: it is sent as a pair, unlike a filter that was not set.
    filters.include_archived = false;
    filters.track_id = "tr";
    filters.q = std::string(2048, 'q');
    auto pairs = cloud_filter_query(filters);
    ASSERT_TRUE(pairs.has_value()) << pairs.error().message;
    // One limit, one q, 32 tags, one trackId and one includeArchived make 36. The tags fill places
    // 2 to 33.
    ASSERT_EQ(pairs->size(), 36u);
    EXPECT_EQ((*pairs)[0], (CloudQueryPair{"limit", "100"}));
    EXPECT_EQ((*pairs)[1].first, "q");
    EXPECT_EQ((*pairs)[2], (CloudQueryPair{"tag", "first"}));
    EXPECT_EQ((*pairs)[34], (CloudQueryPair{"trackId", "tr"}));
    EXPECT_EQ((*pairs)[35], (CloudQueryPair{"includeArchived", "false"}));

    // The 33rd tag is one too many.
    filters.tags.push_back("t");
    EXPECT_EQ(cloud_filter_query(filters).error().message,
              "Use a page size from 1 to 100 and at most 32 tags.");
    // Back to 32 tags, so that the control character 0x7F in the last one is the sole reason for
    // the refusal.
    filters.tags.pop_back();
    filters.tags.back() = "a\x7f";
    EXPECT_EQ(cloud_filter_query(filters).error().message,
              "Cloud filter values must be at most 2048 bytes without control characters.");
}

TEST(CloudRequestValidation, ChecksEachVariantsIdentities) {
    EXPECT_TRUE(validate_cloud_request(ListOrganizations{}).has_value());
    // An id may have 256 characters; 257 are refused.
    EXPECT_TRUE(validate_cloud_request(ResourceDetail{.id = std::string(256, 'a')}).has_value());
    EXPECT_FALSE(validate_cloud_request(ResourceDetail{.id = std::string(257, 'a')}).has_value());
    EXPECT_FALSE(validate_cloud_request(ListLiveDevices{.organization_id = ""}).has_value());
    const DownloadArtifact lap{.resource = CloudResource::laps,
                               .id = "l1",
                               .artifact_id = "a1",
                               .destination = "/data/lap.kln"};
    EXPECT_TRUE(validate_cloud_request(lap).has_value());
    // The copy differs from the accepted request in its destination alone, which is now relative.
    DownloadArtifact relative = lap;
    relative.destination = "lap.kln";
    EXPECT_EQ(validate_cloud_request(relative).error().message,
              "Choose an outing, lap or track-definition artifact and an absolute destination "
              "filename.");
    DownloadArtifact bad_artifact = lap;
    // The dot is what makes this id unacceptable; a1 passed above.
    bad_artifact.artifact_id = "a.1";
    EXPECT_EQ(validate_cloud_request(bad_artifact).error().message,
              "Use an exact cloud resource ID returned by the catalog.");
    EXPECT_EQ(cloud_resource_wire_name(CloudResource::track_definitions), "track-definitions");
}

}  // namespace
}  // namespace kelvanor::application
