#pragma once
// The Outings tab's event filter while the browser shows the cloud's pages: a select over the
// team's events asked of the cloud fifty at a time and searched for by the cloud as the person
// types, its first choice "All events"; the loading line, the error with Retry and the page
// buttons under it. A new team starts it over with nothing chosen.

#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

class CloudRuntimeHost;

// Emitted when the person picks an event or "All events"; `event_id` is none for the latter.
struct EventFilterChanged {
    std::optional<std::string> event_id;
};

class EventFilterSelector {
  public:
    explicit EventFilterSelector(std::shared_ptr<CloudRuntimeHost> host) : host_(std::move(host)) {}

    // The team whose events are offered, handed on at every draw of the Outings filters: only a
    // team other than the last one (or none) resets the choice and loads the first page again.
    void set_organization(const std::optional<std::string>& team_id, kui::Window& window,
                          kui::Context<EventFilterSelector>& cx);
    // Forgets the choice without telling anyone (the filters were cleared).
    void clear_selection(kui::Context<EventFilterSelector>& cx);
    // Whether `set_organization` would change anything for this team.
    bool offers_events_of(const std::optional<std::string>& team_id) const {
        return select_ && team_id == team_id_;
    }

    kui::AnyElement render(kui::Window& window, kui::Context<EventFilterSelector>& cx);

  private:
    void make_select(kui::Window& window, kui::Context<EventFilterSelector>& cx);

    std::shared_ptr<CloudRuntimeHost> host_;
    std::optional<std::string> team_id_;
    std::optional<kui::Entity<UploadSearchSelect>> select_;
    std::optional<kui::Entity<PagedChoiceList>> pages_;
    std::optional<kui::Subscription> picked_;
    std::optional<kui::Subscription> paged_;
};

}  // namespace kelvanor::desk
