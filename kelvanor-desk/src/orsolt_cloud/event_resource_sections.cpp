#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float row_min_height_px = 52;
constexpr float row_padding_px = 12;

struct SectionLook {
    const char* heading;
    const char* row_id_prefix;
    const char* unavailable_title;
    const char* empty_text;
};

constexpr SectionLook track_definitions_look{"Track Definitions", "event-track-definition",
                                             "Unavailable Track Definition",
                                             "No Track Definitions are attached to this event."};
constexpr SectionLook reference_laps_look{"Reference laps", "event-reference-lap",
                                          "Unavailable reference lap",
                                          "No reference laps are attached to this event."};

kui::Div styled_text(std::string text, design::TypeRole role, const char* colour) {
    auto line = kui::div();
    line.role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    line.child(kui::text(kui::SharedString(std::move(text))));
    if (colour != nullptr) {
        line.text_color(design::design_color(colour));
    }
    return design::apply_type_spec(std::move(line), role);
}

kui::Div resource_row() {
    auto row = kui::div();
    row.flex()
        .flex_col()
        .w_full()
        .min_h(kui::Length(kui::px(row_min_height_px)))
        .justify_center()
        .px(kui::px(row_padding_px))
        .border_b(kui::px(1))
        .border_color(design::design_color("border"));
    return row;
}

kui::AnyElement render_section(const SectionLook& look, const EventResourceList& list) {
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
        box.child(resource_row()
                      .id(kui::SharedString(std::string(look.row_id_prefix) + "-" + item.id))
                      .child(styled_text(item.name, design::TypeRole::L1, nullptr)));
    }
    for (std::size_t i = 0; i < unavailable; ++i) {
        box.child(render_unavailable_resource_row(look.unavailable_title, "Metadata unavailable"));
    }
    return kui::into_any(kui::div()
                             .flex()
                             .flex_col()
                             .gap(kui::px(8))
                             .flex_grow()
                             .flex_basis(kui::Length(kui::px(0)))
                             .child(styled_text(look.heading, design::TypeRole::L1, "foreground"))
                             .child(std::move(box)));
}

}  // namespace

std::size_t unavailable_resource_count(const EventResourceList& list) {
    if (list.more_pages) {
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
            .child(styled_text(std::move(title), design::TypeRole::L1, nullptr))
            .child(styled_text(std::move(secondary), design::TypeRole::T2, "support")));
}

kui::AnyElement render_event_resource_sections(const CurrentEventDetail& event) {
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_start()
            .gap(kui::px(16))
            .child(render_section(track_definitions_look, event.track_definition_list))
            .child(render_section(reference_laps_look, event.reference_lap_list)));
}

}  // namespace kelvanor::desk
