/*
 * Fetches pages of events, track definitions, laps and outings from the cloud API and hands what
 * arrives to the caller's sink as typed events. The loads that take a sink return nothing on
 * success and the failure text otherwise, and an event is sent only once the data it carries has
 * arrived. API calls go through one helper that runs them with the session's token and turns both
 * session and API failures into a string. Event and collection lists share load_resource_page,
 * while filter_options_ keeps filter choices between calls.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_catalog_loads.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "telemetry-lib/util/log.hpp"

#include <future>

namespace kelvanor::desk {
namespace {

using orsolt::api::ApiClient;
using orsolt::api::ApiError;
using orsolt::api::FilterResourceKind;
using orsolt::api::ResourceQuery;

// The call's value, or the text of why there is none.
template <typename Call>
auto with_token(CloudSession& session, Call call)
    -> std::expected<typename decltype(call(std::declval<const ApiClient&>()))::value_type,
                     std::string> {
    // Two layers come back: the outer one fails when the call could not be made with a token and
    // already holds text, the inner one is the API's own answer. Both have to be checked before
    // the double dereference at the end.
    auto outcome = with_cloud_token(session, call);
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if (!*outcome) {
        return std::unexpected(describe_cloud_error(outcome->error()));
    }
    return std::move(**outcome);
}

FilterResourceKind filter_kind_of(CollectionKind kind) {
    // Outings leave the switch and take the return after it, so every path returns a value. A new
    // kind without its own case would also be treated as an outing.
    switch (kind) {
        case CollectionKind::track_definitions:
            return FilterResourceKind::track_definition;
        case CollectionKind::laps:
            return FilterResourceKind::lap;
        case CollectionKind::outings:
            break;
    }
    return FilterResourceKind::outing;
}

std::expected<CollectionPage, ApiError> list_page(const ApiClient& client, ResourceQuery query,
                                                  CollectionKind kind) {
    // The client's list calls return different types; this generic lambda takes any of them and
    // wraps the value as a CollectionPage, so the branches below share one return type.
    const auto page = [](auto listed) -> std::expected<CollectionPage, ApiError> {
        if (!listed) {
            return std::unexpected(std::move(listed.error()));
        }
        return CollectionPage(std::move(*listed));
    };
    switch (kind) {
        case CollectionKind::track_definitions:
            return page(client.list_track_definitions(std::move(query)));
        case CollectionKind::laps:
            return page(client.list_laps(std::move(query)));
        case CollectionKind::outings:
            break;
    }
    return page(client.list_outings(std::move(query)));
}

// The event and the first pages of its lists, both asked for at once; the track definitions'
// failure wins over the laps' when both fail, and a failure loses the whole bundle.
std::expected<EventBundle, ApiError> load_event_bundle(const ApiClient& client,
                                                       const std::string& event_id,
                                                       const std::string& organization_id) {
    // Awaited before either list is requested, so a failed event costs one request and starts no
    // thread.
    auto event = client.get_event(event_id);
    if (!event) {
        return std::unexpected(std::move(event.error()));
    }
    ResourceQuery query;
    query.event_id = event_id;
    query.organization_id = organization_id;
    query.limit = event_list_page_size;
    // The task holds `client` and `query` by reference while this thread uses both for the laps.
    // `query` must therefore be neither changed nor moved from until get() returns. The explicit
    // async policy forces a separate thread; a deferred task would only start at get() and the two
    // requests would run one after the other.
    auto track_listing =
        std::async(std::launch::async, [&] { return client.list_track_definitions(query); });
    auto laps = client.list_laps(query);
    auto track_definitions = track_listing.get();
    if (!track_definitions) {
        return std::unexpected(std::move(track_definitions.error()));
    }
    if (!laps) {
        return std::unexpected(std::move(laps.error()));
    }
    return EventBundle{std::move(*event), std::move(*track_definitions), std::move(*laps)};
}

}  // namespace

std::expected<ResourceList, std::string> CloudCatalogLoads::load_resource_page(
    ResourceQuery query, CollectionKind kind) {
    // The lambda copies `query` into list_page instead of moving it, so the query stays whole
    // however often the lambda is run.
    auto page = with_token(session_,
                           [&](const ApiClient& client) { return list_page(client, query, kind); });
    if (!page) {
        return std::unexpected(page.error());
    }
    return ResourceList{kind, std::move(*page)};
}

std::optional<std::string> CloudCatalogLoads::load_events(ResourceQuery query,
                                                          const CatalogEventSink& sink) {
    if (!query.organization_id) {
        return std::string(team_required_message);
    }
    auto page =
        with_token(session_, [&](const ApiClient& client) { return client.list_events(query); });
    if (!page) {
        return page.error();
    }
    // The client call above worked on a copy, so `from` and the cursor are still intact here and
    // can be moved into the event, which tells the receiver which request this page answers.
    sink(EventsLoaded{*query.organization_id, std::move(*page), std::move(query.from),
                      std::move(query.cursor)});
    return std::nullopt;
}

std::optional<std::string> CloudCatalogLoads::load_event(const std::string& organization_id,
                                                         const std::string& event_id,
                                                         const CatalogEventSink& sink) {
    // The sink sees the event together with both lists or is not called at all.
    auto bundle = with_token(session_, [&](const ApiClient& client) {
        return load_event_bundle(client, event_id, organization_id);
    });
    if (!bundle) {
        return bundle.error();
    }
    sink(EventLoaded{std::move(*bundle), organization_id});
    return std::nullopt;
}

std::optional<std::string> CloudCatalogLoads::load_event_resources(
    const std::string& organization_id, const std::string& event_id, const std::string& cursor,
    CollectionKind kind, const CatalogEventSink& sink) {
    ResourceQuery query;
    query.organization_id = organization_id;
    query.event_id = event_id;
    query.cursor = cursor;
    // The same limit as in load_event_bundle, so pages fetched later by cursor are as long as the
    // first ones.
    query.limit = event_list_page_size;
    auto list = load_resource_page(std::move(query), kind);
    if (!list) {
        return list.error();
    }
    sink(EventResourcesLoaded{std::move(*list), organization_id, event_id});
    return std::nullopt;
}

std::optional<std::string> CloudCatalogLoads::load_collection(ResourceQuery query, bool fresh,
                                                              CollectionKind kind,
                                                              const CatalogEventSink& sink) {
    if (!query.organization_id) {
        return std::string(collection_team_required_message);
    }
    // Copied because `query` is moved into the page load below, while the final event still needs
    // the id.
    const std::string organization_id = *query.organization_id;
    // A fresh load sends the filter options before the list. If the options fail the list is not
    // requested; if only the list fails, the sink has already received the options.
    if (fresh) {
        const auto key = std::make_pair(organization_id, kind);
        auto cached = filter_options_.find(key);
        if (cached == filter_options_.end()) {
            auto options = with_token(session_, [&](const ApiClient& client) {
                return client.resource_filter_options(filter_kind_of(kind), organization_id);
            });
            if (!options) {
                return options.error();
            }
            // Only a success is stored, so a failed request is tried again on the next fresh load.
            // Stored options are reused for that team and kind, and nothing in these loads
            // replaces them.
            cached = filter_options_.emplace(key, std::move(*options)).first;
        }
        sink(FilterOptionsLoaded{organization_id, cached->second, kind});
    }
    auto list = load_resource_page(std::move(query), kind);
    if (!list) {
        return list.error();
    }
    sink(CollectionLoaded{std::move(*list), organization_id, fresh});
    return std::nullopt;
}

}  // namespace kelvanor::desk
