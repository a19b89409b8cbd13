// A page of 500 outings fetched from the loopback HTTPS stand-in of the
// cloud API and read into records: the whole call (connection, TLS
// handshake, request, reply, decoding), the same call for an empty page, the
// decoding alone, and, for comparison, the parsed value of the whole text that
// the decoding no longer builds.

#include <benchmark/benchmark.h>

#include "orsolt-api-client/reply_decoding.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

constexpr int page_size = 500;

void list_outings_page(benchmark::State& state) {
    const std::string body = testing::outing_page_json(page_size, "next", std::nullopt);
    testing::CloudTestServer server(
        {{"GET /v1/outings?limit=500", {testing::json_reply(200, body)}}});
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto client = ApiClient::create(server.url(), settings);
    client->set_access_token("bench-token");
    for (auto _ : state) {
        auto page = client->list_outings({.limit = page_size});
        if (!page || page->items.size() != page_size) {
            state.SkipWithError("the page did not read");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(list_outings_page)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same call for an empty page: what the connection, the TLS handshake and
// the request cost before any outing is read.
void list_empty_page(benchmark::State& state) {
    testing::CloudTestServer server(
        {{"GET /v1/outings?limit=500",
          {testing::json_reply(200, testing::outing_page_json(0, std::nullopt))}}});
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto client = ApiClient::create(server.url(), settings);
    client->set_access_token("bench-token");
    for (auto _ : state) {
        auto page = client->list_outings({.limit = page_size});
        if (!page) {
            state.SkipWithError("the page did not read");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(list_empty_page)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void decode_outings_page(benchmark::State& state) {
    const std::string body = testing::outing_page_json(page_size, "next", std::nullopt);
    for (auto _ : state) {
        auto page = decode_reply_body<ResourcePage<OutingSummary>>(200, "u", body);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(decode_outings_page)->Unit(benchmark::kMillisecond);

// The parsed value of the whole text alone (parse and release): what reading
// the reply as one parsed value would cost before a single record is read.
void parse_outings_page_tree(benchmark::State& state) {
    const std::string body = testing::outing_page_json(page_size, "next", std::nullopt);
    for (auto _ : state) {
        auto tree = kelvanor::application::parse_record_text(body);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(parse_outings_page_tree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orsolt::api

BENCHMARK_MAIN();
