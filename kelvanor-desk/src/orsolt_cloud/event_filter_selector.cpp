/*
 * Offers a searchable list of a team's events and turns a choice in it into an EventFilterChanged
 * event. set_organization drives the lifecycle: its first call builds the select through
 * make_select, and a change of team drops the old choice pages and starts new ones. The select
 * reports a choice through the subscription kept in picked_, while paged_ watches the pages so
 * that the footer drawn by render follows their state. clear_selection and render both accept a
 * select that has not been built yet.
 */
#include "kelvanor-desk/orsolt_cloud/event_filter_selector.hpp"

#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

void EventFilterSelector::make_select(kui::Window& window, kui::Context<EventFilterSelector>& cx) {
    select_ = UploadSearchSelect::create(std::string(search_all_choices_hint), window, cx.app());
    picked_ = cx.subscribe<UploadChoiceChanged>(
        *select_, [](EventFilterSelector&, const kui::Entity<UploadSearchSelect>& from,
                     const UploadChoiceChanged&, kui::Context<EventFilterSelector>& c) {
            const auto& chosen = from.read(c.app()).chosen();
            // The first choice, "All events", has no value: no event filters the outings.
            c.emit(EventFilterChanged{.event_id = chosen && !chosen->value.empty()
                                                      ? std::optional(chosen->value)
                                                      : std::nullopt});
            c.notify();
        });
}

void EventFilterSelector::set_organization(const std::optional<std::string>& team_id,
                                           kui::Window& window,
                                           kui::Context<EventFilterSelector>& cx) {
    // The first call goes on even when team_id equals the initial team_id_, so the setup below
    // runs once for an absent team too. Later calls with the same team return here and keep the
    // loaded pages and the current choice.
    if (!select_)
        make_select(window, cx);
    else if (team_id == team_id_)
        return;
    team_id_ = team_id;
    // The pages of the team left go, with their running load and their pending search.
    paged_.reset();
    pages_.reset();
    // The select itself outlives a change of team, so its former choices are cleared before new
    // pages are attached to it. Without a team or a host it is left unscoped.
    cx.app().update(*select_, [](UploadSearchSelect& s, auto& scx) {
        s.clear(scx);
        s.set_scoped(false, scx);
    });
    if (team_id_ && host_) {
        pages_ = start_choice_pages(
            *select_,
            {.selection = "filter_event", .first_label = "All events", .team_id = *team_id_}, host_,
            cx.app());
        paged_ = cx.observe(*pages_, [](EventFilterSelector&, const auto&,
                                        kui::Context<EventFilterSelector>& c) { c.notify(); });
    }
    cx.notify();
}

void EventFilterSelector::clear_selection(kui::Context<EventFilterSelector>& cx) {
    if (select_)
        cx.app().update(*select_, [](UploadSearchSelect& s, auto& scx) { s.drop_choice(scx); });
    cx.notify();
}

kui::AnyElement EventFilterSelector::render(kui::Window&, kui::Context<EventFilterSelector>& cx) {
    auto column = kui::div();
    // The footer's buttons ("Retry", "Next", ...) are told apart from other lists' by this id.
    column.id("cloud-event-filter").w_full().flex().flex_col().gap(kui::px(4));
    if (select_)
        column.child(kui::to_any_view(*select_));
    if (pages_)
        column.child(render_paged_choice_footer(*pages_, cx.app(), false));
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
