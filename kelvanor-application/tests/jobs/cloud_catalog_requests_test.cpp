// The declared worker request writes the same bytes as the hand-written writer it replaced,
// kept here as the reference, over every operation and both staging forms.
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

namespace catalog = records::cloud_catalog;

// Writes the operation name and, where there are any, the arguments as two sibling keys. The
// arguments go through the declared record writer, so the reference is independent only for the
// layout around them.
Json reference_request(const CloudCatalogRequest& request) {
    // Indexed by the variant's index, so the names must stand in the order of the alternatives: a
    // ListResources has index 2 and gives "list".
    static constexpr const char* names[] = {"organizations", "live_devices",   "list",
                                            "detail",        "filter_options", "download"};
    Json value = Json::object();
    value["operation"] = names[request.index()];
    // Organizations has no arguments, and its key is left out altogether instead of being written
    // as null.
    if (!std::holds_alternative<ListOrganizations>(request))
        value["arguments"] = std::visit(
            [](const auto& r) { return write_value<Record<std::decay_t<decltype(r)>>>(r); },
            request);
    return value;
}

// The keys are set in the order they must have in the output, because the two results are compared
// as text.
Json reference_worker_request(const CloudCatalogWorkerRequest& request) {
    Json value = Json::object();
    value["endpoint"] = request.endpoint;
    value["access_token"] = request.access_token;
    value["authorization_generation"] = request.authorization_generation;
    value["request"] = reference_request(request.request);
    // A missing path is written as an explicit null, so the key is present in both staging forms.
    value["staging_path"] = request.staging_path ? Json(*request.staging_path) : Json(nullptr);
    return value;
}

// Gives at least one value for each of the six alternatives, with the list twice: once with
// default filters and once with some of them set. A new alternative needs an entry here to be
// covered by the tests below.
std::vector<CloudCatalogRequest> every_operation() {
    catalog::Filters filters;
    filters.cursor = "c-2";
    filters.limit = 50;
    filters.tags = {"wet", "qualifying"};
    filters.from = "2026-01-01";
    return {ListOrganizations{},
            ListLiveDevices{"org-1"},
            ListResources{CloudResource::laps, {}},
            ListResources{CloudResource::outings, filters},
            ResourceDetail{CloudResource::track_definitions, "t-9"},
            ResourceFilterOptions{CloudResource::events, "org-1"},
            DownloadArtifact{CloudResource::outings, "o-1", "a-1", "/tmp/stage/o-1.kln"}};
}

TEST(CloudCatalogRequests, TheDeclaredWriterGivesTheBytesOfTheHandWrittenOne) {
    for (const auto& operation : every_operation()) {
        // Without a path and with one, so the seven operations give fourteen comparisons.
        for (const auto& staging :
             {std::optional<std::string>{}, std::optional<std::string>{"/s"}}) {
            // The quotes inside the token make both writers escape a string.
            const CloudCatalogWorkerRequest request{"https://api.example", "secret \"token\"", 7,
                                                    operation, staging};
            // Comparing the texts instead of the values also covers key order and escaping.
            EXPECT_EQ(telemetry::json::write_json(to_json(request)),
                      telemetry::json::write_json(reference_worker_request(request)))
                << operation.index();
        }
    }
}

// Writes each operation, reads it back and writes it again, then fixes how organizations and
// missing arguments are treated.
TEST(CloudCatalogRequests, RequestsReadBackAndOrganizationsCarryNoArguments) {
    for (const auto& operation : every_operation()) {
        const Json written = to_json(operation);
        const auto again = read_value<CloudCatalogRequestKind>(Json(written));
        ASSERT_TRUE(again) << written.dump();
        EXPECT_EQ(again->index(), operation.index());
        // The index shows only that the same operation came back; comparing the second writing
        // with the first covers its arguments as well.
        EXPECT_EQ(to_json(*again), written);
    }
    EXPECT_EQ(to_json(CloudCatalogRequest(ListOrganizations{})).dump(),
              R"({"operation":"organizations"})");
    // The reader accepts a null that the writer does not produce.
    EXPECT_TRUE(read_value<CloudCatalogRequestKind>(
        Json::parse(R"({"operation":"organizations","arguments":null})")));
    // An empty object is not the same as null and is refused, even though it holds nothing.
    const auto refused = read_value<CloudCatalogRequestKind>(
        Json::parse(R"({"operation":"organizations","arguments":{}})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid type: map, expected unit");
    const auto missing =
        read_value<CloudCatalogRequestKind>(Json::parse(R"({"operation":"detail"})"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing field `arguments`");
}

}  // namespace
}  // namespace kelvanor::application
