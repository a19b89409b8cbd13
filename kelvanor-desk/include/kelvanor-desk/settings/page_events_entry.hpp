#pragma once
// The Settings window's content for the events of the page it shows: the editor of the page's
// marker rules, bound to the page's events state and, weakly, to the page. Every edit that passes
// the filter checks is stored in the events state first (its shared configuration copied, never
// changed in place) and then in the page, when the page still exists: rules edited after the page
// closed still reach the events state and go no further.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/events/detector_script_combobox.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

// The script chooser of one detector card, over the library its choices came from: a rescan of
// the library gives the card its choices again.
struct DetectorScriptField {
    LibraryScripts library;
    std::optional<DetectorScriptCombobox> combobox;
};

// The Page tab's controls of one page: the editor of its marker rules and its detector cards'
// script choosers, one per card in the detectors' order (none until the cards were first made),
// with the detectors' scripts they were made for.
struct PageEventsEntry {
    kui::Entity<FilterEditor> rules;
    std::optional<kui::Entity<PageEvents>> events;
    kui::WeakEntity<TelemetryPage> page;
    std::optional<kui::Subscription> changed{};
    // Why the rules as they read now are not kept; none while they are.
    std::optional<std::string> refusal{};
    std::optional<std::vector<DetectorScriptField>> detector_scripts{};
    std::vector<std::optional<std::string>> detector_script_keys{};
};
using SharedPageEventsEntry = std::shared_ptr<PageEventsEntry>;

// The entry for `page`, its editor filled with the rules the page's events state holds.
SharedPageEventsEntry create_page_events_entry(const kui::Entity<TelemetryPage>& page,
                                               kui::Window& window, kui::App& app);
// The same with an editor of no rules yet, for whoever adds the page's rules one at a time.
SharedPageEventsEntry create_empty_page_events_entry(const kui::Entity<TelemetryPage>& page,
                                                     kui::Window& window, kui::App& app);

// Lets go of the entry. When nothing else holds it, its rule editor (a page may hold many rules)
// is taken apart one handle per deferred step and the entry goes once nothing of it is left; an
// entry another holder still shows is only let go of.
void retire_page_events_entry(SharedPageEventsEntry entry, kui::App& app);

// The complete new rule list stored: in the events state (copy on write, observers told), then
// in the page when it still exists (the page redraws, its events are re-evaluated and the
// workspace records the change).
void set_page_filter_rules(const std::optional<kui::Entity<PageEvents>>& events,
                           const kui::WeakEntity<TelemetryPage>& page,
                           std::vector<EventFilter> rules, kui::App& app);

}  // namespace kelvanor::desk
