/*
 * Draws the compact header selectors for the team and the current event, each shown only when
 * there are at least two to pick from. Both turn their data into options and go through one shared
 * renderer, which keeps the select with the window, updates its options when they change and marks
 * the current choice. In the other direction, a confirmed row is looked up among the options the
 * search shows, and its value is handed to the cloud state.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_header_selects.hpp"

#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// The closed field is a small square, so the open list needs a width of its own.
constexpr float field_side_px = 32;
constexpr float list_width_px = 280;

using ChooseValue =
    std::function<void(OrsoltCloud&, std::string value, kui::Context<OrsoltCloud>&)>;

// One selector kept with the window: its select, the options it was last given, and the
// subscription that hands a chosen option's value to the cloud state.
struct HeaderSelect {
    kui::Entity<UploadSearchSelect> select;
    std::vector<CloudSelectOption> options;
    kui::Subscription changes;
};

std::shared_ptr<HeaderSelect> make_header_select(const OrsoltCloudEntity& cloud,
                                                 std::string search_placeholder, ChooseValue choose,
                                                 kui::Window& window, kui::App& app) {
    auto select = UploadSearchSelect::create(std::move(search_placeholder), window, app);
    // The kept options start empty, so the first render with options sees a difference and fills
    // the select.
    auto kept = std::make_shared<HeaderSelect>(
        HeaderSelect{.select = select, .options = {}, .changes = {}});
    // The committed row names the option among those the search shows.
    kept->changes = app.subscribe<kit::SelectEvent>(
        select.read(app).select(),
        [select = select.downgrade(), weak = cloud.downgrade(), choose = std::move(choose)](
            const kui::Entity<kit::SelectState>& from, const kit::SelectEvent&, kui::App& a) {
            // Both handles are weak, so the subscription keeps neither the select nor the cloud
            // state alive. A select that is gone, or an event with nothing committed, changes
            // nothing.
            const auto strong = select.upgrade();
            const auto& committed = from.read(a).selected_values;
            if (!strong || committed.empty()) {
                return;
            }
            const auto& shown = strong->read(a).shown();
            // The row counts among the shown options, which a search may have narrowed. If typing
            // leaves B and D out of A to D, row 1 means D; looked up in the full list it would
            // wrongly give B.
            const auto row = committed.front().item;
            if (row >= shown.size()) {
                return;
            }
            // Copied out of the shown options, so that `choose` gets a string of its own whatever
            // happens to the list during the update.
            std::string value = shown[row].value;
            (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                choose(s, std::move(value), cx);
            });  // a cloud state that is gone switches nothing
        });
    return kept;
}

// The selector kept under `id`, its options brought in step with `options` and the option of
// `chosen` marked as the choice made.
kui::AnyElement render_header_select(const OrsoltCloudEntity& cloud, std::string id,
                                     std::vector<CloudSelectOption> options,
                                     const std::string& chosen, std::string tooltip,
                                     std::string search_placeholder, ChooseValue choose,
                                     kui::Window& window, kui::App& app) {
    auto& kept = window.element_state<std::shared_ptr<HeaderSelect>>(
        kui::ElementId(kui::SharedString(id + "-state")), [&] {
            // Runs only when nothing is kept under this id yet. Later renders pass a `choose` that
            // is not used, so the callback must not capture data of a single render. The
            // placeholder is copied because the field below needs it again.
            return make_header_select(cloud, search_placeholder, std::move(choose), window, app);
        });
    if (kept->options != options) {
        // Copied here and moved into the select just below; the kept copy is what the next render
        // compares with.
        kept->options = options;
        app.update(kept->select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
            s.set_options(std::move(options), cx);
        });
    }
    // Read after the options were updated, so the rows found here belong to the new list.
    const auto& shown = kept->select.read(app).shown();
    std::optional<std::size_t> row;
    // The loop runs to the end, so among options of equal value the last one is marked. If the
    // search hides the chosen option, `row` stays empty and the mark is taken away.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].value == chosen) {
            row = i;
        }
    }
    const auto& state = kept->select.read(app).select();
    const auto& committed = state.read(app).selected_values;
    const std::optional<std::size_t> marked =
        committed.empty() ? std::nullopt : std::optional(committed.front().item);
    // The select is updated only when its mark differs from the wanted one, so a render that
    // changes nothing leaves its state alone.
    if (marked != row) {
        app.update(state, [&](kit::SelectState& s, kui::Context<kit::SelectState>& cx) {
            s.show_value(row, cx);
        });
    }
    return render_select_field(std::move(id), kept->select, std::move(tooltip),
                               std::move(search_placeholder), window, app);
}

}  // namespace

kui::AnyElement render_select_field(std::string id, const kui::Entity<UploadSearchSelect>& select,
                                    std::string tooltip, std::string search_placeholder,
                                    kui::Window& window, kui::App& app) {
    // This id and the label below are taken first, because `id` and `tooltip` are moved from while
    // the element is built. The tooltip's text doubles as the accessible name, as the field has no
    // visible label.
    const std::string select_id = id + "-select";
    const kui::SharedString label(tooltip);
    return kui::into_any(
        kui::div()
            .id(kui::SharedString(std::move(id)))
            .role(kui::AccessRole::combo_box)
            .aria_label(label)
            .w(kui::px(field_side_px))
            .h(kui::px(field_side_px))
            .flex_none()
            .tooltip(kit::text_tooltip(kui::SharedString(std::move(tooltip))))
            .child(kit::SelectElement{
                .state = select.read(app).select(),
                .id = kui::ElementId(kui::SharedString(select_id)),
                .placeholder = kui::SharedString(""),
                .style = kui::StyleRefinement{}.w_full(),
                .search_placeholder = kui::SharedString(std::move(search_placeholder)),
                .menu_width = kui::Length(kui::px(list_width_px))}
                       .render(window, app)));
}

std::optional<kui::AnyElement> render_team_selector(const OrsoltCloudEntity& cloud,
                                                    const OrsoltCloud& state, kui::Window& window,
                                                    kui::App& app) {
    if (!state.account || state.account->teams.size() < 2) {
        return std::nullopt;
    }
    std::vector<CloudSelectOption> options;
    for (const OrganizationRef& team : state.account->teams) {
        options.push_back(CloudSelectOption::from_team(team));
    }
    return render_header_select(
        cloud, "cloud-team-selector", std::move(options), state.team_in_view().value_or(""),
        "Switch team", "Filter teams",
        [](OrsoltCloud& s, std::string team, kui::Context<OrsoltCloud>& cx) {
            s.switch_team(std::move(team), cx);
        },
        window, app);
}

std::optional<kui::AnyElement> render_current_event_selector(
    const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
    const std::vector<CachedCurrentEvent>& events, kui::Window& window, kui::App& app) {
    // Counts the events passed in, so it is the caller who decides which ones can be chosen.
    if (events.size() < 2) {
        return std::nullopt;
    }
    std::vector<CloudSelectOption> options;
    for (const CachedCurrentEvent& event : events) {
        options.push_back({.value = event.detail.id, .label = event.detail.name});
    }
    // The state decides which event is marked. There may be none, so the pointer is tested before
    // its id is read.
    const CachedCurrentEvent* shown = state.shown_current_event(events);
    return render_header_select(
        cloud, "cloud-current-event-selector", std::move(options),
        shown ? shown->detail.id : std::string(), "Switch current event", "Filter current events",
        [](OrsoltCloud& s, std::string event, kui::Context<OrsoltCloud>& cx) {
            s.choose_current_event(std::move(event), cx);
        },
        window, app);
}

}  // namespace kelvanor::desk
