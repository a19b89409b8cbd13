/*
 * Draws an event's track definitions and reference laps as two columns of cards, with placeholder
 * rows for attached resources that have no data and a button for the next page. The
 * event_resource_item overloads bring both catalogue types into one item shape, so render_section
 * can draw either list, steered by a constant SectionLook. Pressing the button calls
 * load_more_event_resources on the cloud state, and event_resource_load_key names that load so the
 * button can show it in progress. Nothing is stored here: the sections are rebuilt from the
 * OrsoltCloud and CurrentEventDetail passed in.
 */
#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_click.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_kind_text.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace catalog = application::records::cloud_catalog;

constexpr float row_min_height_px = 52;
constexpr float row_padding_px = 12;
constexpr int resource_name_weight = 500;

// Holds what differs between the two columns. row_id_prefix starts the element ids of a card, so
// the sections need different prefixes, or a lap and a track definition with the same id would
// collide. kind selects the resource action, the load key and the list that the button extends.
struct SectionLook {
    const char* heading;
    const char* row_id_prefix;
    const char* unavailable_title;
    const char* empty_text;
    ManagedResourceKind kind;
};

constexpr SectionLook track_definitions_look{
    "Track Definitions", "event-track-definition", "Unavailable Track Definition",
    "No Track Definitions are attached to this event.", ManagedResourceKind::TrackDefinition};
constexpr SectionLook reference_laps_look{
    "Reference laps", "event-reference-lap", "Unavailable reference lap",
    "No reference laps are attached to this event.", ManagedResourceKind::Lap};

kui::Div styled_text(std::string text, design::TypeRole role, const char* colour) {
    auto line = kui::div();
    // The label takes a copy of the text before the next step moves the string into the visible
    // element; in the other order the label would read a moved-from string.
    line.role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    line.child(kui::text(kui::SharedString(std::move(text))));
    if (colour != nullptr) {
        line.text_color(design::design_color(colour));
    }
    return design::apply_type_spec(std::move(line), role);
}

// One line cut with an ellipsis where the card ends, the whole text in its tooltip.
kui::Div one_line(kui::Div line, std::string id, const std::string& text) {
    // A flex item does not by default get narrower than its content, so without the zero minimum
    // width a long name would push the card wider and the ellipsis would not appear.
    line.id(kui::SharedString(std::move(id)))
        .min_w(kui::px(0))
        .whitespace_nowrap()
        .text_ellipsis()
        .overflow_hidden()
        .tooltip(orsolt::ui::text_tooltip(kui::SharedString(text)));
    return line;
}

// Sets a minimum height, not a fixed one, so a row can grow with its content. The direction is
// left to the caller: cards run as a row, unavailable entries as a column.
kui::Div resource_row() {
    auto row = kui::div();
    row.flex()
        .w_full()
        .min_h(kui::Length(kui::px(row_min_height_px)))
        .px(kui::px(row_padding_px))
        .border_b(kui::px(1))
        .border_color(design::design_color("border"));
    return row;
}

// A loaded resource: its name (a lap with its web page) over its second line, and its action.
kui::AnyElement render_resource_card(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                     const SectionLook& look, const EventResourceItem& item,
                                     kui::Window& window, kui::App& app) {
    // Element ids join this prefix, the item's id and a suffix. A lap with id "7" gets
    // "event-reference-lap-7-name" for its name and "event-reference-lap-7-external" for its link.
    const std::string prefix = look.row_id_prefix;
    auto title = kui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .min_w(kui::px(0))
                     .gap(kui::px(8))
                     .child(one_line(styled_text(item.name, design::TypeRole::T1, nullptr)
                                         .font_weight(resource_name_weight),
                                     prefix + "-" + item.id + "-name", item.name));
    if (look.kind == ManagedResourceKind::Lap) {
        title.child(kui::div().flex_none().child(render_external_link_button(
            prefix + "-" + item.id + "-external",
            cloud_web_url(cloud_web_app_address, "laps", item.id), "Open lap in Orsolt Cloud")));
    }
    // The action renderer takes a CloudResourceRow, so the item is repacked as one. cells stays
    // empty because the card draws its texts itself; status, snapshot and track_name pass through
    // as event_resource_item filled them.
    const CloudResourceRow row{.kind = look.kind,
                               .id = item.id,
                               .name = item.name,
                               .cells = {},
                               .status = item.status,
                               .snapshot = item.snapshot,
                               .track_name = item.track_name};
    return kui::into_any(
        resource_row()
            .flex_row()
            .items_center()
            .gap(kui::px(12))
            .child(kui::div()
                       .flex()
                       .flex_col()
                       .flex_grow()
                       .min_w(kui::px(0))
                       .child(std::move(title))
                       .child(one_line(styled_text(item.secondary, design::TypeRole::L2, "muted"),
                                       prefix + "-" + item.id + "-secondary", item.secondary)))
            .child(render_cloud_resource_action(cloud, state, prefix, row, window, app)));
}

// The list's next page, while the cloud has one and the browser is not offline: an event kept
// for offline use asks for it too before the session is known.
std::optional<kui::AnyElement> render_load_more(const OrsoltCloudEntity& cloud,
                                                const OrsoltCloud& state,
                                                const CurrentEventDetail& event,
                                                const EventResourceList& list,
                                                ManagedResourceKind kind) {
    if (!list.next_cursor || state.offline) {
        return std::nullopt;
    }
    // The key covers the event and the kind, so a running load of laps does not make the track
    // definitions button show as loading.
    const bool loading =
        state.event_loads_in_flight.contains(event_resource_load_key(event.id, kind));
    // In a row of its own the button keeps its own width below the list.
    return kui::into_any(kui::div().flex().flex_row().child(
        orsolt::ui::Button(std::string("more-event-") + managed_kind_text(kind))
            .label("Load more")
            .loading(loading)
            .on_click(on_cloud(cloud,
                               [event_id = event.id, kind](OrsoltCloud& s, kui::Window&, auto& cx) {
                                   // The click comes after this render, so the handler keeps its
                                   // own copies of the event id and the kind and receives the
                                   // state afresh as s, instead of holding on to the references
                                   // passed in above.
                                   s.load_more_event_resources(event_id, kind, cx);
                               }))));
}

kui::AnyElement render_section(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                               const SectionLook& look, const CurrentEventDetail& event,
                               const EventResourceList& list, kui::Window& window, kui::App& app) {
    // Counted before drawing because both the empty text and the placeholder rows depend on it. A
    // list with no items but three missing resources shows three placeholders, not the text saying
    // that nothing is attached.
    const std::size_t unavailable = unavailable_resource_count(list);
    auto box = kui::div();
    box.flex()
        .flex_col()
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::px(6));
    if (list.items.empty() && unavailable == 0) {
        box.child(styled_text(look.empty_text, design::TypeRole::T1, "muted").p(kui::px(12)));
    }
    for (const EventResourceItem& item : list.items) {
        box.child(render_resource_card(cloud, state, look, item, window, app));
    }
    // The placeholders are identical and name no resource, since the count tells how many are
    // missing but not which.
    for (std::size_t i = 0; i < unavailable; ++i) {
        box.child(render_unavailable_resource_row(look.unavailable_title, "Metadata unavailable"));
    }
    auto section = kui::div();
    // Both sections grow from a basis of zero, so they share the row evenly; starting from their
    // content, the one with longer names would take more of it.
    section.flex()
        .flex_col()
        .gap(kui::px(8))
        .flex_grow()
        .flex_basis(kui::Length(kui::px(0)))
        .child(styled_text(look.heading, design::TypeRole::L1, "foreground"))
        .child(std::move(box));
    if (std::optional<kui::AnyElement> more =
            render_load_more(cloud, state, event, list, look.kind)) {
        section.child(std::move(*more));
    }
    return kui::into_any(std::move(section));
}

}  // namespace

// The track's name serves twice, as the card's second line and as track_name. A track definition
// has no status, so that field stays empty.
EventResourceItem event_resource_item(const catalog::TrackDefinitionSummary& track_definition) {
    return {.id = track_definition.id,
            .name = track_definition.name,
            .secondary = track_definition.track.name,
            .status = std::nullopt,
            .snapshot = track_definition,
            .track_name = track_definition.track.name};
}

// The second line is the formatted lap time when there is one and the raw state text otherwise. A
// lap without a track gets no track_name at all, not an empty one.
EventResourceItem event_resource_item(const catalog::LapSummary& lap) {
    return {.id = lap.id,
            .name = lap.name,
            .secondary = lap.lap_time_ms ? format_lap_time_ms(*lap.lap_time_ms) : lap.state,
            .status = lap_status(lap.state),
            .snapshot = lap,
            .track_name = lap.track ? std::optional<std::string>(lap.track->name) : std::nullopt};
}

// Counts the ids attached to the event that have no item. While there is a next cursor, a missing
// item may still come with a later page, so the answer is 0 until the last page is in. With ids a,
// b, c and items a and c, the result is 1. An id listed twice without an item counts twice.
std::size_t unavailable_resource_count(const EventResourceList& list) {
    if (list.next_cursor) {
        return 0;
    }
    return static_cast<std::size_t>(std::ranges::count_if(list.ids, [&](const std::string& id) {
        return std::ranges::none_of(list.items,
                                    [&](const EventResourceItem& item) { return item.id == id; });
    }));
}

kui::AnyElement render_unavailable_resource_row(std::string title, std::string secondary) {
    return kui::into_any(
        resource_row()
            .flex_col()
            .justify_center()
            .child(styled_text(std::move(title), design::TypeRole::L1, nullptr))
            .child(styled_text(std::move(secondary), design::TypeRole::T2, "support")));
}

// render_load_more looks this key up in event_loads_in_flight, so the code that fills that set has
// to build it the same way; with differing formats the button would not show its load.
std::string event_resource_load_key(const std::string& event_id, ManagedResourceKind kind) {
    return event_id + ":" + managed_kind_text(kind);
}

kui::AnyElement render_event_resource_sections(const OrsoltCloudEntity& cloud,
                                               const OrsoltCloud& state,
                                               const CurrentEventDetail& event, kui::Window& window,
                                               kui::App& app) {
    // Aligning at the top lets a short list keep its own height beside a long one.
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_start()
                             .gap(kui::px(16))
                             .child(render_section(cloud, state, track_definitions_look, event,
                                                   event.track_definition_list, window, app))
                             .child(render_section(cloud, state, reference_laps_look, event,
                                                   event.reference_lap_list, window, app)));
}

}  // namespace kelvanor::desk
