#pragma once
// The catalog loads of the cloud runtime: a team's events, one event with the first pages of its
// track definitions and laps, the next page of one of those lists, and one page of a browser
// collection with its filter options. Each call runs on the runtime's session thread through
// the session's token rules and tells the browser its result through one or two events, which
// carry the identifiers and flags of their request so that the browser can tell whether a
// result still belongs to what it shows. A failure comes back as its display text.

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/collection_browse_state.hpp"

#include "orsolt-api-client/api_client.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kelvanor::desk {

inline constexpr const char* team_required_message = "A team is required.";
inline constexpr const char* collection_team_required_message =
    "A team is required to load Orsolt Cloud resources.";
inline constexpr std::uint32_t event_list_page_size = 100;

using CollectionPage = std::variant<orsolt::api::ResourcePage<orsolt::api::TrackDefinitionSummary>,
                                    orsolt::api::ResourcePage<orsolt::api::LapSummary>,
                                    orsolt::api::ResourcePage<orsolt::api::OutingSummary>>;

// One page of one collection; the page's alternative is the kind's.
struct ResourceList {
    CollectionKind kind = CollectionKind::track_definitions;
    CollectionPage page;
};

struct EventBundle {
    orsolt::api::EventDetail event;
    orsolt::api::ResourcePage<orsolt::api::TrackDefinitionSummary> track_definitions;
    orsolt::api::ResourcePage<orsolt::api::LapSummary> laps;
};

struct EventsLoaded {
    std::string team_id;
    orsolt::api::ResourcePage<orsolt::api::EventSummary> page;
    std::optional<std::string> from;
    std::optional<std::string> cursor;  // set for a next page, which adds to the list
};
struct EventLoaded {
    EventBundle bundle;
    std::string organization_id;
};
struct EventResourcesLoaded {
    ResourceList list;
    std::string organization_id;
    std::string event_id;
};
struct FilterOptionsLoaded {
    std::string organization_id;
    orsolt::api::ResourceFilterOptions options;
    CollectionKind kind = CollectionKind::track_definitions;
};
struct CollectionLoaded {
    ResourceList list;
    std::string organization_id;
    bool fresh = false;
};
using CatalogEvent = std::variant<EventsLoaded, EventLoaded, EventResourcesLoaded,
                                  FilterOptionsLoaded, CollectionLoaded>;
using CatalogEventSink = std::function<void(CatalogEvent)>;

class CloudCatalogLoads {
  public:
    explicit CloudCatalogLoads(CloudSession& session) : session_(session) {}

    std::optional<std::string> load_events(orsolt::api::ResourceQuery query,
                                           const CatalogEventSink& sink);
    std::optional<std::string> load_event(const std::string& organization_id,
                                          const std::string& event_id,
                                          const CatalogEventSink& sink);
    std::optional<std::string> load_event_resources(const std::string& organization_id,
                                                    const std::string& event_id,
                                                    const std::string& cursor, CollectionKind kind,
                                                    const CatalogEventSink& sink);
    // A fresh load (a first page) also gives the collection's filter options, asked of the
    // cloud once per team and kind until the next account and team refresh.
    std::optional<std::string> load_collection(orsolt::api::ResourceQuery query, bool fresh,
                                               CollectionKind kind, const CatalogEventSink& sink);
    // Every account and team refresh starts with no options known.
    void forget_filter_options() { filter_options_.clear(); }

    std::expected<ResourceList, std::string> load_resource_page(orsolt::api::ResourceQuery query,
                                                                CollectionKind kind);

  private:
    CloudSession& session_;
    std::map<std::pair<std::string, CollectionKind>, orsolt::api::ResourceFilterOptions>
        filter_options_;
};

}  // namespace kelvanor::desk
