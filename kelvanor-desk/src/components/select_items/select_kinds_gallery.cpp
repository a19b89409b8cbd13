/*
 * Builds a gallery panel that shows the program's select collections and several combobox variants
 * side by side. The entities holding their state are made once, together with the panel, and
 * render wraps them in captioned cells on each draw. Choices made in the gallery therefore last
 * from one frame to the next.
 */
#include "kelvanor-desk/components/select_items/select_kinds_gallery.hpp"

#include "kelvanor-desk/components/select_items/select_item_titles.hpp"

#include "orsolt-ui/combobox/combobox.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

constexpr float field_width_px = 200;
constexpr float gap_px = 12;

using orsolt::ui::ComboboxState;
using orsolt::ui::IndexPath;
using orsolt::ui::SelectState;

// The titles are taken by value and moved into the state; without a chosen path the select starts
// with nothing selected.
kui::Entity<SelectState> select_over(std::vector<kui::SharedString> titles,
                                     std::optional<IndexPath> chosen, kui::Window& window,
                                     kui::App& app) {
    return app.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
        return SelectState::make(std::move(titles), chosen, window, cx);
    });
}

// Each combobox gets its own copy of the same six channels, so the rows in `chosen` count from 0
// (Speed) to 5 (Engine RPM).
kui::Entity<ComboboxState> combobox_over(std::vector<IndexPath> chosen, bool multiple,
                                         kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> channels = {"Speed",          "Throttle", "Brake",
                                               "Steering Angle", "Gear",     "Engine RPM"};
    return app.new_entity<ComboboxState>([&](ComboboxState::Cx& cx) {
        ComboboxState state = ComboboxState::make(std::move(channels), chosen, window, cx);
        state.multiple = multiple;
        state.searchable = true;
        return state;
    });
}

// The fixed width gives the cells equal columns when the grid wraps.
kui::Div captioned(const std::string& caption, kui::AnyElement field) {
    auto cell = kui::div();
    cell.flex()
        .flex_col()
        .gap(kui::px(4))
        .w(kui::px(field_width_px))
        .child(kui::div()
                   .text_color(orsolt::ui::design::design_color("muted"))
                   .child(kui::text(kui::SharedString(caption))))
        .child(std::move(field));
    return cell;
}

}  // namespace

kui::Entity<SelectKindsGallery> SelectKindsGallery::make(kui::Window& window, kui::App& app) {
    SelectKindsGallery gallery;
    for (SelectItemCollection& c : program_select_collections())
        gallery.selects_.push_back(
            {std::string(c.kind), select_over(std::move(c.titles), IndexPath{}, window, app)});
    // The aggregation select shows its scripts under their own header.
    std::vector<kui::SharedString> aggregations;
    // The collections are asked for again because the loop above has moved the titles out of the
    // ones it received.
    for (SelectItemCollection& c : program_select_collections())
        if (c.kind == "aggregation")
            aggregations = std::move(c.titles);
    // This one title has to come last: the sections below split the list by position, and the
    // final row belongs to the scripts' header.
    aggregations.emplace_back(channel_title("Lap delta", true));
    // The titles are copied here, not moved, since their number is still needed for the sections.
    auto sectioned = select_over(aggregations, std::nullopt, window, app);
    app.update(sectioned, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.searchable = true;
        // The section sizes must add up to the number of titles. With five aggregations there are
        // six titles, giving five rows without a header and one under "Aggregation Scripts".
        s.set_sections({{std::nullopt, aggregations.size() - 1}, {"Aggregation Scripts", 1}}, cx);
    });
    gallery.selects_.push_back({"aggregation, in sections", sectioned});
    // The two trailing flags are disabled and cleanable, in that order. Rows 0 and 2 preselect
    // Speed and Brake, which shows more than one chip.
    gallery.comboboxes_.push_back(
        {"combobox, several (chips)",
         combobox_over({IndexPath{.row = 0}, IndexPath{.row = 2}}, true, window, app), false,
         true});
    gallery.comboboxes_.push_back(
        {"combobox, one", combobox_over({IndexPath{.row = 1}}, false, window, app), false, false});
    // Has a choice, Steering Angle at row 3, so the disabled look can be seen with a value in it.
    gallery.comboboxes_.push_back({"combobox, disabled",
                                   combobox_over({IndexPath{.row = 3}}, true, window, app), true,
                                   false});
    return app.new_entity_with(std::move(gallery));
}

kui::AnyElement SelectKindsGallery::render(kui::Window&, kui::Context<SelectKindsGallery>&) {
    auto grid = kui::div();
    grid.flex().flex_row().flex_wrap().gap(kui::px(gap_px)).w_full();
    // The element id is made from the caption, so two selects must not share one; the sectioned
    // sample has its own caption beside the plain "aggregation".
    for (const Sample& s : selects_)
        grid.child(captioned(
            s.caption, kui::into_any(orsolt::ui::SelectElement{
                           s.state, kui::ElementId(kui::SharedString("kind-" + s.caption))})));
    for (const ComboSample& c : comboboxes_)
        grid.child(
            captioned(c.caption, kui::into_any(orsolt::ui::Combobox{
                                     c.state,
                                     std::nullopt,
                                     {.placeholder = kui::SharedString("All channels"),
                                      .search_placeholder = kui::SharedString("Search channels"),
                                      .cleanable = c.cleanable,
                                      .disabled = c.disabled}})));
    return kui::into_any(std::move(grid));
}

void add_select_kinds_gallery_sample(kui::App& app) {
    orsolt::ui::add_gallery_sample(
        app, orsolt::ui::GallerySection::selection_controls, [](kui::Window& window, kui::App& a) {
            // The panel is made when the sample is set up, and the returned closure holds on to
            // it. Making it inside that closure would give new entities, and lose the choices,
            // each time it is called.
            kui::Entity<SelectKindsGallery> panel = SelectKindsGallery::make(window, a);
            return [panel](orsolt::ui::Gallery&, kui::Window&, kui::Context<orsolt::ui::Gallery>&) {
                return kui::into_any(kui::div().w_full().child(panel));
            };
        });
}

}  // namespace kelvanor::desk
