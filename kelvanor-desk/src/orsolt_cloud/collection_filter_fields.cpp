/*
 * Draws the filter rows of the collection tabs and of the downloaded content. Controls are kept in
 * the window's element state under a fixed id: the first draw makes the control and its
 * subscription, and later draws reuse them. Choices flow from the control through a weak handle
 * into OrsoltCloud, and back at the next draw, where a select or date range that differs from the
 * cloud state is brought into line. A collection's search field does not follow the state this
 * way, so it is emptied by a call of its own.
 */
#include "kelvanor-desk/orsolt_cloud/collection_filter_fields.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_filter_select.hpp"
#include "kelvanor-desk/orsolt_cloud/date_range_filter_view.hpp"
#include "kelvanor-desk/orsolt_cloud/event_filter_selector.hpp"

#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <functional>
#include <memory>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

constexpr CloudFilterLook tracks_filter_look{"All tracks", "Filter tracks", 260.f / 14};
constexpr CloudFilterLook events_filter_look{"All events", "Filter events", 20.f};

// The widths of a collection's filter row, by collection (track definitions, laps, outings):
// each control keeps its box, so the row does not shift as options arrive.
constexpr float search_widths_px[] = {270, 220, 240};
constexpr float track_widths_px[] = {210, 200, 190};
constexpr float driver_width_px = 210;
constexpr float event_width_px = 200;
constexpr float tags_width_px = 220;
constexpr float date_range_width_px = 310;

// The search field of a collection, kept with the window. Typing only keeps the text; Enter asks
// for the first page that matches, so a team's list is not asked for again at every key.
struct CollectionSearch {
    // The input and its subscription sit in one object, so they are made together and go together.
    kui::Entity<orsolt::ui::InputState> input;
    kui::Subscription edits;
};

// One select of the row, kept with the window. New options, or chosen values changed elsewhere
// (Clear, a team switch), are given to its combobox in place, so that it shows what counts
// while an open menu stays open with the person's query.
struct FilterField {
    // What the combobox was last given or last reported. Each draw compares these two with the
    // cloud state to decide whether the combobox needs a refresh.
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
    kui::Entity<kit::ComboboxState> combo;
    kui::Subscription changes;
};

// The kind's number keeps the same filter of two collections apart in the window's state: the
// track select of laps, kind 1, is "cloud-filter-track-1", that of outings "cloud-filter-track-2".
std::string field_id(const char* name, CollectionKind kind) {
    return std::string("cloud-filter-") + name + "-" + std::to_string(static_cast<int>(kind));
}

// A select's lists start with their "All …" choice, of the empty value: with no filter set, that
// choice is the one shown, and choosing it sets no filter.
std::optional<std::string> shown_choice(const std::optional<std::string>& value) {
    return value.value_or("");
}

// An unset filter becomes one empty string rather than an empty list, because the "All …" option
// has the empty value and has to show as chosen.
std::vector<std::string> chosen_of(const std::optional<std::string>& value) {
    return {value.value_or("")};
}

// The way back from chosen_of: {"lap"} gives "lap", while both {""} and an empty list give no
// filter. Values after the first are ignored, so this suits single selects alone.
std::optional<std::string> filter_of(const std::vector<std::string>& values) {
    if (values.empty() || values.front().empty())
        return std::nullopt;
    return values.front();
}

using ApplyRange =
    std::function<void(OrsoltCloud&, DateRangeFilterState, kui::Context<OrsoltCloud>&)>;

// The date range filter kept with the window under `id`, shown with the range the cloud state
// holds; "Done" hands the picked range to `apply`.
kui::AnyElement render_date_range_field(const OrsoltCloudEntity& cloud, const std::string& id,
                                        const DateRangeFilterState& applied, ApplyRange apply,
                                        kui::Window& window, kui::App& app) {
    // A reference into the window's state: the view assigned below is still there at the next
    // draw. The factory supplies just the empty slot.
    auto& view = window.element_state<std::optional<kui::Entity<DateRangeFilterView>>>(
        kui::ElementId(kui::SharedString(id + "-state")),
        [] { return std::optional<kui::Entity<DateRangeFilterView>>(); });
    // The apply callback of the first draw is the one kept, and those of later draws are dropped.
    // It must therefore capture nothing that changes between draws; the collection's kind is fine,
    // since the id holds it too.
    if (!view) {
        view = DateRangeFilterView::create(
            [weak = cloud.downgrade(), apply = std::move(apply)](DateRangeFilterState range,
                                                                 kui::App& a) {
                (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                    // The notify that follows covers every caller, so an apply callback only has
                    // to store the range.
                    apply(s, range, cx);
                    cx.notify();
                });  // a cloud state that is gone filters nothing
            },
            window, app);
    }
    // A view made just above passes through here as well and so takes on the applied range in its
    // first draw. Equal ranges are skipped, as otherwise each draw would notify the view again.
    const DateRangeFilterState& shown = view->read(app).applied;
    if (shown.start != applied.start || shown.end != applied.end) {
        app.update(*view, [&](DateRangeFilterView& v, DateRangeFilterView::Cx& cx) {
            v.applied = applied;
            cx.notify();
        });
    }
    return kui::into_any(kui::div()
                             .id(kui::SharedString(id))
                             .w(kui::px(date_range_width_px))
                             .flex_none()
                             .child(kui::to_any_view(*view)));
}

// Makes the combobox and the record of what it shows, then subscribes to its changes. Called once
// for each kept field; later specs reach the field through refresh_cloud_filter_combobox.
std::shared_ptr<FilterField> make_field(const OrsoltCloudEntity& cloud, CloudChoiceField spec,
                                        kui::Window& window, kui::App& app) {
    // Options and chosen values are copied, not moved, because the combobox is made from the same
    // spec two lines further on.
    auto field = std::make_shared<FilterField>(FilterField{
        .options = spec.options,
        .chosen = spec.chosen,
        .combo = make_cloud_filter_combobox(spec.options, spec.multiple, spec.chosen, window, app),
        .changes = {}});
    // Set after the field exists, since the callback needs a pointer to it. That pointer is weak
    // because the field owns this subscription: a shared one would make the field keep itself
    // alive.
    field->changes = app.subscribe<kit::ComboboxEvent>(
        field->combo,
        [weak_field = std::weak_ptr<FilterField>(field), weak = cloud.downgrade(),
         change = std::move(spec.change)](const kui::Entity<kit::ComboboxState>& from,
                                          const kit::ComboboxEvent& event, kui::App& a) {
            const auto kept = weak_field.lock();
            if (!kept || event.kind != kit::ComboboxEvent::Kind::change) {
                return;
            }
            // Read against the options now kept, not those of the first draw, so the values are
            // right after a refresh has exchanged the list.
            std::vector<std::string> values =
                chosen_cloud_filter_values(from.read(a), kept->options);
            kept->chosen = values;  // what the field shows already: no need to make it anew
            (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                // The cloud state has the last word. If it stores other values than these, the
                // next draw finds them different from the field's and sets the combobox to the
                // stored ones.
                change(s, std::move(values), cx);
            });  // a cloud state that is gone filters nothing
        });
    return field;
}

}  // namespace

// Draws the search field and makes it on first use. The placeholder and starting text are taken
// from the browse state at that moment only; a later change of the stored text does not show in
// the field by itself.
kui::AnyElement render_collection_search(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                         CollectionKind kind, kui::Window& window, kui::App& app) {
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    const auto id =
        kui::ElementId(kui::SharedString("cloud-search"), static_cast<std::size_t>(kind));
    auto& search = window.element_state<std::shared_ptr<CollectionSearch>>(id, [&] {
        auto input =
            app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
                return orsolt::ui::InputState::make(window, cx)
                    .placeholder(browse.search.placeholder)
                    .default_value(browse.search.text);
            });
        auto edits = app.subscribe<orsolt::ui::InputEvent>(
            input,
            [weak = cloud.downgrade(), kind](const kui::Entity<orsolt::ui::InputState>& from,
                                             const orsolt::ui::InputEvent& event, kui::App& a) {
                using Kind = orsolt::ui::InputEvent::Kind;
                // Other input events carry nothing to store or search for.
                if (event.kind != Kind::change && event.kind != Kind::press_enter) {
                    return;
                }
                std::string text = from.read(a).text();
                (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                    // Typing passes no context along, as it only records the text. Enter hands the
                    // text over again, so the search runs on exactly what the field shows.
                    if (event.kind == Kind::change) {
                        s.edit_collection_search(kind, std::move(text));
                    } else {
                        s.search_collection(kind, std::move(text), cx);
                    }
                });  // a cloud state that is gone searches nothing
            });
        return std::make_shared<CollectionSearch>(
            CollectionSearch{.input = std::move(input), .edits = std::move(edits)});
    });
    return kui::into_any(kui::div()
                             .id(kui::SharedString(std::string("cloud-search-") +
                                                   std::to_string(static_cast<int>(kind))))
                             .w(kui::px(search_widths_px[static_cast<std::size_t>(kind)]))
                             .flex_none()
                             .child(orsolt::ui::Input(search->input)
                                        .style(kui::StyleRefinement{}.w_full())
                                        .render(window, app)));
}

// Empties the collection's search field as it is shown, after its filters were cleared.
void empty_collection_search(CollectionKind kind, kui::Window& window, kui::App& app) {
    // The id and the state type have to match those in render_collection_search; with either one
    // different, this would look up another entry and miss the input on screen.
    const auto id =
        kui::ElementId(kui::SharedString("cloud-search"), static_cast<std::size_t>(kind));
    const auto& search = window.element_state<std::shared_ptr<CollectionSearch>>(
        id, [] { return std::shared_ptr<CollectionSearch>(); });
    if (search) {
        app.update(search->input,
                   [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                       // Changes the input that is already there instead of making a new one, so
                       // its subscription stays in place.
                       input.set_value("", window, cx);
                   });
    }
}

// Draws a combobox filter from a spec that is built afresh at every draw. The first spec makes the
// field; from later ones the field takes options and chosen values, and only when one of them
// differs.
kui::AnyElement render_cloud_choice_field(const OrsoltCloudEntity& cloud, CloudChoiceField spec,
                                          kui::Window& window, kui::App& app) {
    const auto id = kui::ElementId(kui::SharedString(spec.id));
    auto& field = window.element_state<std::shared_ptr<FilterField>>(
        id, [] { return std::shared_ptr<FilterField>(); });
    const CloudFilterLook& look = spec.look;
    // Copied out now, because spec may be moved into make_field below and the box still needs
    // these afterwards.
    const std::string box_id = spec.id;
    const float width_px = spec.width_px;
    const bool tokens = spec.tokens;
    // The first spec's change callback stays for the life of the field, so callbacks must not
    // capture values that vary from draw to draw.
    if (!field) {
        field = make_field(cloud, std::move(spec), window, app);
    } else if (field->options != spec.options || field->chosen != spec.chosen) {
        // The record is updated first and the combobox refreshed from it, so the next comparison
        // is made against what is really shown. Without this the refresh would run again at every
        // draw.
        field->options = std::move(spec.options);
        field->chosen = std::move(spec.chosen);
        refresh_cloud_filter_combobox(field->combo, field->options, spec.multiple, field->chosen,
                                      window, app);
    }
    auto combobox = cloud_filter_combobox(field->combo, look);
    if (tokens) {
        // Uses the field's own options, since those in spec have been moved from on some paths.
        combobox = with_filter_tokens(std::move(combobox), field->options);
    }
    return kui::into_any(kui::div()
                             .id(kui::SharedString(box_id))
                             .w(kui::px(width_px))
                             .flex_none()
                             .child(std::move(combobox).render(window, app)));
}

namespace {

// Offline, the events of the local copies; online, the team's events as the cloud pages them,
// handed the team in view at every draw (a new team starts them over). The box keeps its width
// while there is nothing to show, so the filters after it stay in place.
kui::AnyElement render_outing_event_field(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                          kui::Window& window, kui::App& app) {
    constexpr CollectionKind kind = CollectionKind::outings;
    // Both branches use the same id text and width, so going online or offline exchanges the
    // control inside the same place in the row.
    if (!state.online())
        return render_cloud_select_filter(
            cloud,
            {.id = field_id("event", kind),
             .look = events_filter_look,
             .options = state.collections_event_select.options,
             .chosen = shown_choice(state.collections_event_filter),
             .choose = [](OrsoltCloud& s, std::optional<std::string> value,
                          auto& cx) { s.choose_outing_event(std::move(value), cx); },
             .width_px = event_width_px},
            window, app);
    auto box = kui::div();
    box.id(kui::SharedString(field_id("event", kind))).w(kui::px(event_width_px)).flex_none();
    if (const auto& selector = state.event_filter_selector) {
        // Most draws hand on the team it already offers: the selector is then left untouched.
        if (const auto team = state.team_in_view(); !selector->read(app).offers_events_of(team))
            app.update(*selector,
                       [&](EventFilterSelector& s, kui::Context<EventFilterSelector>& cx) {
                           s.set_organization(team, window, cx);
                       });
        box.child(kui::to_any_view(*selector));
    }
    return kui::into_any(std::move(box));
}

// The Outings tab's driver and event filters, which stand between its search and its track.
void add_outing_filter_fields(std::vector<kui::AnyElement>& fields, const OrsoltCloudEntity& cloud,
                              const OrsoltCloud& state, kui::Window& window, kui::App& app) {
    constexpr CollectionKind kind = CollectionKind::outings;
    // Unlike the track select, this list has no "All" entry: an unset choice is passed as an empty
    // list, which leaves nothing chosen. The options are the sorted ones of driver_choice, not the
    // gathered driver_options.
    fields.push_back(render_cloud_choice_field(
        cloud,
        {.id = field_id("driver", kind),
         .look = drivers_filter_look,
         .multiple = false,
         .tokens = true,
         .options = state.driver_choice.options,
         .chosen = state.driver_chosen.value_or(std::vector<std::string>{}),
         .change = [](OrsoltCloud& s, std::vector<std::string> values,
                      auto& cx) { s.choose_outing_driver(std::move(values), cx); },
         .width_px = driver_width_px},
        window, app));
    fields.push_back(render_outing_event_field(cloud, state, window, app));
}

}  // namespace

// The order of the pushes is the order on screen. Outings get driver, event, track, tags and
// dates. Tags and dates appear only where the browse state holds them, so a state fresh from
// make() gives track definitions the track select alone.
std::vector<kui::AnyElement> render_collection_filter_fields(const OrsoltCloudEntity& cloud,
                                                             const OrsoltCloud& state,
                                                             CollectionKind kind,
                                                             kui::Window& window, kui::App& app) {
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    std::vector<kui::AnyElement> fields;
    if (kind == CollectionKind::outings)
        add_outing_filter_fields(fields, cloud, state, window, app);
    // The options begin with "All tracks" of the empty value, and shown_choice turns an unset
    // filter into that same value, so the entry shows as chosen.
    fields.push_back(render_cloud_select_filter(
        cloud,
        {.id = field_id("track", kind),
         .look = tracks_filter_look,
         .options = browse.track_select.options,
         .chosen = shown_choice(browse.track_filter_value),
         .choose = [kind](OrsoltCloud& s, std::optional<std::string> value,
                          auto& cx) { s.choose_collection_track(kind, std::move(value), cx); },
         .width_px = track_widths_px[static_cast<std::size_t>(kind)]},
        window, app));
    if (browse.extra_filter) {
        // Takes the sorted options of the nested state; extra_filter->options holds the same tags
        // in the order they were gathered. Several tags may be chosen at once, so the whole list
        // is handed on.
        fields.push_back(render_cloud_choice_field(
            cloud,
            {.id = field_id("tags", kind),
             .look = tags_filter_look,
             .multiple = true,
             .tokens = true,
             .options = browse.extra_filter->state.options,
             .chosen = browse.extra_filter->chosen,
             .change = [kind](OrsoltCloud& s, std::vector<std::string> values,
                              auto& cx) { s.choose_collection_tags(kind, std::move(values), cx); },
             .width_px = tags_width_px},
            window, app));
    }
    if (browse.date_range) {
        fields.push_back(render_date_range_field(
            cloud, field_id("dates", kind), *browse.date_range,
            [kind](OrsoltCloud& s, DateRangeFilterState range, auto&) {
                // Applied with the row's other filters, at the next load.
                s.collections[static_cast<std::size_t>(kind)].date_range = range;
            },
            window, app));
    }
    return fields;
}

namespace {

constexpr CloudFilterLook types_filter_look{"All types", "Filter types", 220.f / 14};
constexpr CloudFilterLook download_tracks_look{"All tracks", "Filter tracks", 260.f / 14};
constexpr CloudFilterLook users_filter_look{"All users", "Filter users", 260.f / 14};
constexpr CloudFilterLook teams_filter_look{"All teams", "Filter teams", 260.f / 14};

// The search of the downloaded content: typing keeps the text, which the tab reads whenever it
// is drawn; Enter draws it at once.
kui::AnyElement render_download_search(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                       kui::Window& window, kui::App& app) {
    const auto id = kui::ElementId(kui::SharedString("download-search"));
    // Made once, like a collection's search, but the text is compared with the stored one at every
    // draw further down.
    auto& search = window.element_state<std::shared_ptr<CollectionSearch>>(id, [&] {
        auto input =
            app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
                return orsolt::ui::InputState::make(window, cx)
                    .placeholder(state.download_filters.search.placeholder)
                    .default_value(state.download_filters.search.text);
            });
        auto edits = app.subscribe<orsolt::ui::InputEvent>(
            input, [weak = cloud.downgrade()](const kui::Entity<orsolt::ui::InputState>& from,
                                              const orsolt::ui::InputEvent& event, kui::App& a) {
                using Kind = orsolt::ui::InputEvent::Kind;
                if (event.kind != Kind::change && event.kind != Kind::press_enter) {
                    return;
                }
                std::string text = from.read(a).text();
                (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                    // Stored for typing and for Enter alike. Only Enter notifies, so typing alone
                    // asks for no redraw of the list from here.
                    s.download_filters.search.text = std::move(text);
                    if (event.kind == Kind::press_enter) {
                        cx.notify();
                    }
                });  // a cloud state that is gone searches nothing
            });
        return std::make_shared<CollectionSearch>(
            CollectionSearch{.input = std::move(input), .edits = std::move(edits)});
    });
    // Typing writes the field's text into the state, so a difference here means that the state was
    // changed from elsewhere.
    if (search->input.read(app).text() != state.download_filters.search.text) {
        // Clear emptied the search: the field follows.
        const std::string text = state.download_filters.search.text;
        // Setting the value is put off until after this draw. The input, the text and the window
        // handle are captured by value, because the local references are gone when the callback
        // runs.
        app.defer([input = search->input, text, handle = window.handle()](kui::App& a) {
            (void)a.update_window(handle, [&](kui::Window& w, kui::App& wa) {
                wa.update(input,
                          [&](orsolt::ui::InputState& s, kui::Context<orsolt::ui::InputState>& cx) {
                              s.set_value(text, w, cx);
                          });
            });
        });
    }
    return kui::into_any(kui::div()
                             .id("download-search-box")
                             .w(kui::px(240))
                             .flex_none()
                             .child(orsolt::ui::Input(search->input)
                                        .style(kui::StyleRefinement{}.w_full())
                                        .render(window, app)));
}

// Turns the stored type number into the value of its option: 0 gives "trackDefinition", 2 gives
// "outing", and from 3 up the empty value of "All types". The strings and their order must agree
// with type_of and with the options in render_download_filter_fields.
std::vector<std::string> type_choice(std::uint8_t type) {
    static constexpr const char* values[] = {"trackDefinition", "lap", "outing"};
    return {type < 3 ? values[type] : ""};
}

// The reverse of type_choice: "lap" gives 1. An unset value equals none of the strings and so
// falls through to downloaded_type_all, as does an unknown one.
std::uint8_t type_of(const std::optional<std::string>& value) {
    static constexpr const char* values[] = {"trackDefinition", "lap", "outing"};
    for (std::uint8_t i = 0; i < 3; ++i) {
        if (value == values[i]) {
            return i;
        }
    }
    return downloaded_type_all;
}

}  // namespace

// Draws the row for the downloaded content: search, type, track, user, team and import date. The
// selects write straight into download_filters and notify, with no load asked for here.
std::vector<kui::AnyElement> render_download_filter_fields(const OrsoltCloudEntity& cloud,
                                                           const OrsoltCloud& state,
                                                           kui::Window& window, kui::App& app) {
    const DownloadFilters& f = state.download_filters;
    std::vector<kui::AnyElement> fields;
    fields.push_back(render_download_search(cloud, state, window, app));
    fields.push_back(render_cloud_choice_field(
        cloud,
        {.id = "download-type-filter",
         .look = types_filter_look,
         .multiple = false,
         .options = {{.value = "", .label = "All types"},
                     {.value = "trackDefinition", .label = "Track Definitions"},
                     {.value = "lap", .label = "Laps"},
                     {.value = "outing", .label = "Outings"}},
         .chosen = type_choice(f.type),
         .change =
             [](OrsoltCloud& s, std::vector<std::string> values, kui::Context<OrsoltCloud>& cx) {
                 // Two steps back to a number: {"outing"} becomes "outing" and then 2, while {""}
                 // becomes no filter and then downloaded_type_all.
                 s.download_filters.type = type_of(filter_of(values));
                 cx.notify();
             },
         .width_px = 190},
        window, app));
    // Draws one single-choice select whose filter is an optional string in DownloadFilters. The
    // member pointer names the field to write and is captured by value, since the change callback
    // runs long after this function has returned.
    const auto single = [&](const char* id, const CloudFilterLook& look,
                            std::vector<CloudSelectOption> options,
                            const std::optional<std::string>& chosen,
                            std::optional<std::string> DownloadFilters::*member, float width_px) {
        fields.push_back(
            render_cloud_choice_field(cloud,
                                      {.id = id,
                                       .look = look,
                                       .multiple = false,
                                       .options = std::move(options),
                                       .chosen = chosen_of(chosen),
                                       .change =
                                           [member](OrsoltCloud& s, std::vector<std::string> values,
                                                    kui::Context<OrsoltCloud>& cx) {
                                               s.download_filters.*member = filter_of(values);
                                               cx.notify();
                                           },
                                       .width_px = width_px},
                                      window, app));
    };
    // The value shown and the member written must be the same filter; if they differed, the select
    // would jump back at the next draw while another filter changed.
    single("download-track-filter", download_tracks_look, f.tracks.options, f.track,
           &DownloadFilters::track, 220);
    single("download-user-filter", users_filter_look, f.users.options, f.user,
           &DownloadFilters::user, 210);
    single("download-team-filter", teams_filter_look, f.teams.options, f.team,
           &DownloadFilters::team, 210);
    fields.push_back(render_date_range_field(
        cloud, "download-date-filter", f.imported_at,
        [](OrsoltCloud& s, DateRangeFilterState range, auto&) {
            // No notify is needed here, as render_date_range_field sends one after each applied
            // range.
            s.download_filters.imported_at = range;
        },
        window, app));
    return fields;
}

}  // namespace kelvanor::desk
