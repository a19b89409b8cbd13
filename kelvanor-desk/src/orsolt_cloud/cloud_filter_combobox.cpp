/*
 * Builds and refreshes the searchable combobox used for cloud filters, and can draw its closed
 * field as a row of removable tokens. The combobox keeps its choice as row numbers, and the
 * functions here map those to options and back, so the options passed for reading or drawing must
 * be the list the combobox was last given. Creation and refresh share one step that turns options
 * and chosen values into labels and rows. The token trigger is added to a finished combobox and
 * works from its own copy of the options.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <memory>

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace kit = orsolt::ui;

namespace {

namespace design = kit::design;

// Upper limit on option tokens drawn in the field; the rest of the choice is summed up in one
// counter token.
constexpr std::size_t shown_tokens = 2;
constexpr float token_height_px = 20;
constexpr float token_max_width_px = 112;
constexpr float token_padding_px = 6;
constexpr float token_gap_px = 4;
constexpr float token_radius_px = 4;

// The zero minimum width lets the cell shrink below the width of its text inside a flex row;
// without it the text would not be cut and the ellipsis would not show.
kui::Div one_line(const std::string& text) {
    auto cell = kui::div();
    cell.min_w(kui::Length(kui::px(0)))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(kui::SharedString(text)));
    return cell;
}

// Common look of the option tokens and the counter token. It does not grow or shrink with the row,
// so anything that may hold a long label has to set its own maximum width.
kui::Div token_base() {
    auto token = kui::div();
    token.flex()
        .flex_row()
        .flex_none()
        .items_center()
        .h(kui::px(token_height_px))
        .px(kui::px(token_padding_px))
        .gap(kui::px(token_gap_px))
        .rounded(kui::px(token_radius_px))
        .bg(design::design_color("selected"));
    return token;
}

// One chosen option; a click takes it out of the choice without opening the list.
kui::AnyElement chosen_token(const kit::SelectedEntry& entry, const CloudSelectOption& option,
                             kui::WeakEntity<kit::ComboboxState> state) {
    // The id joins the row and the value, so two options that share a value still get different
    // ids.
    auto token = token_base();
    token
        .id(kui::SharedString("cloud-filter-token-" + std::to_string(entry.item) + "-" +
                              option.value))
        .max_w(kui::Length(kui::px(token_max_width_px)))
        .min_w(kui::Length(kui::px(0)))
        .cursor_pointer()
        .tooltip(kit::text_tooltip(kui::SharedString(option.label)))
        .on_click([state, item = entry.item](const kui::ClickEvent&, kui::Window& window,
                                             kui::App& app) {
            // The token sits inside the combobox's trigger, so a click that went on to it would be
            // taken as a click on the field.
            window.stop_propagation();
            (void)app.update(state, [&](kit::ComboboxState& s, kit::ComboboxState::Cx& cx) {
                // When nothing was removed, no change event goes out.
                if (!s.remove_selected(item, cx)) {
                    return;
                }
                // Gathered after the removal, so the event carries the values that are still
                // chosen; removing the last one sends an empty list.
                std::vector<kui::SharedString> values;
                for (const kit::SelectedEntry& left : s.selected) {
                    values.push_back(left.value);
                }
                cx.emit(kit::ComboboxEvent{kit::ComboboxEvent::Kind::change, std::move(values)});
            });  // a field that is gone has nothing to remove
        });
    token = kit::hover_bg_token_hover(std::move(token));
    if (option.avatar) {
        // The least of the kit's avatars: the token is lower than the standard one.
        token.child(render_option_avatar(*option.avatar, orsolt::ui::SizeStep::xsmall()));
    }
    // The label may be cut at the token's maximum width; the tooltip has it in full.
    token.child(design::apply_type_spec(one_line(option.label), design::TypeRole::L2));
    token.child(kit::Icon(IconName::path(IconName::figma_close))
                    .with_color(design::design_color("support")));
    return kui::into_any(std::move(token));
}

// Draws the inside of the closed field: tokens and perhaps a counter, or the placeholder when
// nothing is chosen, then the chevron.
kui::AnyElement filter_tokens(const kit::ComboboxTriggerInput& input,
                              const std::vector<CloudSelectOption>& options,
                              const kui::WeakEntity<kit::ComboboxState>& state) {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_grow()
        .items_center()
        .min_w(kui::Length(kui::px(0)))
        .gap(kui::px(token_gap_px))
        .overflow_hidden();
    std::size_t drawn = 0;
    for (const kit::SelectedEntry& entry : input.selected) {
        if (drawn == shown_tokens) {
            break;
        }
        // A row past the end of the options has no label to draw. It is passed over and does not
        // use up one of the shown tokens.
        if (entry.item < options.size()) {
            row.child(chosen_token(entry, options[entry.item], state));
            ++drawn;
        }
    }
    // With 5 chosen the counter reads "+3". The comparison also keeps the unsigned subtraction
    // from wrapping when fewer than two are chosen.
    if (input.selected.size() > shown_tokens) {
        row.child(token_base().child(design::apply_type_spec(
            kui::div().child(kui::text(
                kui::SharedString("+" + std::to_string(input.selected.size() - shown_tokens)))),
            design::TypeRole::Number)));
    }
    if (input.selected.empty()) {
        row.child(design::apply_type_spec(
            kui::div()
                .text_color(design::design_color("muted"))
                .child(kui::text(input.placeholder.value_or(kui::SharedString("")))),
            design::TypeRole::T1));
    }
    auto chevron = kit::Icon(IconName::path(IconName::figma_chevron_down))
                       .with_color(design::design_color("foreground"));
    // The chevron stays outside the clipped token row and does not shrink, so long tokens cannot
    // push it out of the field.
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .w_full()
                             .items_center()
                             .min_w(kui::Length(kui::px(0)))
                             .gap(kui::px(token_gap_px))
                             .child(std::move(row))
                             .child(kui::div().flex_none().child(std::move(chevron))));
}

}  // namespace

namespace {

// There is one label for each option, in the options' order, so a row in `chosen` is an index into
// the labels and the options alike.
struct FilterRows {
    std::vector<kui::SharedString> labels;
    std::vector<kit::IndexPath> chosen;
};

// The options' labels, and the rows of those whose values are chosen (the first alone when
// only one may be).
FilterRows filter_rows(const std::vector<CloudSelectOption>& options, bool multiple,
                       const std::vector<std::string>& chosen_values) {
    FilterRows rows;
    for (std::size_t i = 0; i < options.size(); ++i) {
        rows.labels.emplace_back(options[i].label);
        // Rows come out in option order, not in the order of the chosen values. With options a, b,
        // c and chosen values c, a, the rows are 0 and 2 when several may be chosen, and 0 alone
        // otherwise. A chosen value that no option has is dropped.
        const bool chosen = std::find(chosen_values.begin(), chosen_values.end(),
                                      options[i].value) != chosen_values.end();
        if (chosen && (multiple || rows.chosen.empty()))
            rows.chosen.push_back({.row = i});
    }
    return rows;
}

// Options with avatars (users, teams, drivers) draw them before their labels.
template <class List>
void show_option_looks(List& list, const std::vector<CloudSelectOption>& options) {
    // Both hooks are built from the options given here, so they have to be set again whenever the
    // options change.
    list.delegate.title_element = option_title_renderer(options);
    list.delegate.check_values = option_check_values(options);
}

}  // namespace

kui::Entity<kit::ComboboxState> make_cloud_filter_combobox(
    const std::vector<CloudSelectOption>& options, bool multiple,
    const std::vector<std::string>& chosen_values, kui::Window& window, kui::App& app) {
    FilterRows rows = filter_rows(options, multiple, chosen_values);
    return app.new_entity<kit::ComboboxState>([&](kit::ComboboxState::Cx& cx) {
        // `make` is given only labels and rows, so the mode is set on the state afterwards; the
        // rows already follow `multiple`.
        kit::ComboboxState state =
            kit::ComboboxState::make(std::move(rows.labels), rows.chosen, window, cx);
        state.multiple = multiple;
        state.searchable = true;
        app.update(state.list, [&](auto& list, auto&) { show_option_looks(list, options); });
        return state;
    });
}

// Brings an existing combobox in step with new options or a choice made elsewhere, keeping the
// same entity. It does not write `state.multiple`, so `multiple` should be the value the combobox
// was made with.
void refresh_cloud_filter_combobox(const kui::Entity<kit::ComboboxState>& combo,
                                   const std::vector<CloudSelectOption>& options, bool multiple,
                                   const std::vector<std::string>& chosen_values,
                                   kui::Window& window, kui::App& app) {
    FilterRows rows = filter_rows(options, multiple, chosen_values);
    app.update(combo, [&](kit::ComboboxState& state, kit::ComboboxState::Cx& cx) {
        // The looks first: setting the items searches and redraws the rows with them.
        app.update(state.list, [&](auto& list, auto&) { show_option_looks(list, options); });
        state.set_items(std::move(rows.labels), rows.chosen, window, cx);
    });
}

// Maps the chosen rows back to option values, in the order of the selection. Rows past the end of
// the options are left out, so the result can be shorter than the selection.
std::vector<std::string> chosen_cloud_filter_values(const kit::ComboboxState& state,
                                                    const std::vector<CloudSelectOption>& options) {
    std::vector<std::string> values;
    for (const kit::SelectedEntry& e : state.selected)
        if (e.item < options.size())
            values.push_back(options[e.item].value);
    return values;
}

// The field fills its parent, while the open menu has a width of its own, given in rems.
kit::Combobox cloud_filter_combobox(kui::Entity<kit::ComboboxState> state,
                                    const CloudFilterLook& look) {
    kit::ComboboxOptions options;
    options.style.w_full();
    options.menu_width = kui::Length(kui::rems(look.menu_width_rems));
    options.placeholder = kui::SharedString(look.placeholder);
    options.search_placeholder = kui::SharedString(look.search_placeholder);
    return kit::Combobox{.state = std::move(state), .id = std::nullopt, .options = options};
}

// The renderer outlives this call, so it owns its options, and its weak handle does not keep the
// combobox state alive. The owned options do not follow later changes: after a refresh, the
// combobox needs a trigger made from the new ones.
kit::Combobox with_filter_tokens(kit::Combobox combobox, std::vector<CloudSelectOption> options) {
    combobox.options.render_trigger = std::make_shared<const kit::ComboboxTriggerRenderer>(
        [options = std::move(options), state = combobox.state.downgrade()](
            const kit::ComboboxTriggerInput& input, kui::Window&, kui::App&) {
            return filter_tokens(input, options, state);
        });
    return combobox;
}

}  // namespace kelvanor::desk
