/*
 * Draws a labelled select over a list of cloud options and reports the chosen option's index to
 * its owner. The kit's select knows only the rows on show, so shown_ translates a row into an
 * index in options_. Typing in the search box runs narrow, which rebuilds shown_ and the rows
 * together; committing a row maps it back through option_at and calls the change callback. The two
 * must stay in step, or a click would pick another option.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_select_field.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// The rows and the closed field draw the shown options as cloud options (a team's avatar before
// its name); rows are checked by their options' values.
void show_option_looks(const orsolt::ui::SelectState& select,
                       std::span<const CloudSelectOption> options, kui::App& app) {
    // The options must be in the same order as the select's rows, so this runs again whenever the
    // rows are replaced. The title renderer gets its own copy because it is called long after the
    // span's source is gone; narrow passes a local vector.
    app.update(select.list, [&](orsolt::ui::SelectList& list, auto&) {
        list.delegate.title_element =
            option_title_renderer(std::vector<CloudSelectOption>(options.begin(), options.end()));
        list.delegate.check_values = option_check_values(options);
    });
}

}  // namespace

CloudSelectField::CloudSelectField(std::string label, const CloudSelect& select,
                                   kui::Entity<orsolt::ui::SelectState> state)
    : label_(std::move(label)),
      filter_placeholder_(select.filter_placeholder),
      options_(select.options),
      chosen_(select.selected),
      select_(std::move(state)) {
    // Before any search every option is shown, so row and index agree: three options give shown_
    // the values 0, 1, 2.
    for (std::size_t i = 0; i < options_.size(); ++i)
        shown_.push_back(i);
}

kui::Entity<CloudSelectField> CloudSelectField::make(std::string label, const CloudSelect& select,
                                                     CloudSelectChange on_change,
                                                     kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> rows;
    for (const CloudSelectOption& option : select.options)
        rows.emplace_back(option.label);
    std::optional<orsolt::ui::IndexPath> chosen;
    if (select.selected)
        chosen = orsolt::ui::IndexPath{.row = *select.selected};
    // The select's state is made before the field, because the field's constructor takes it and
    // the subscriptions below need both.
    auto state =
        app.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
            orsolt::ui::SelectState s =
                orsolt::ui::SelectState::make(std::move(rows), chosen, window, cx);
            show_option_looks(s, select.options, cx.app());
            return s;
        });
    return app.new_entity<CloudSelectField>([&](kui::Context<CloudSelectField>& cx) {
        CloudSelectField field(std::move(label), select, state);
        if (field.filter_placeholder_) {
            // The field holds the select and the select holds this callback, so the callback
            // refers to the field weakly; a strong handle would make the two keep each other
            // alive.
            auto weak = cx.weak_entity();
            app.update(
                state, [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                    s.set_owner_search(
                        [weak](const std::string& query, kui::App& a) {
                            (void)a.update(
                                weak, [&](CloudSelectField& f, kui::Context<CloudSelectField>& c) {
                                    f.narrow(query, c);
                                });
                        },
                        scx);
                });
        }
        // The committed row, not its text, names the option: two teams may share a name.
        field.changed_ = cx.subscribe<orsolt::ui::SelectEvent>(
            state, [on_change = std::move(on_change)](
                       CloudSelectField& f, const kui::Entity<orsolt::ui::SelectState>& from,
                       const orsolt::ui::SelectEvent&, kui::Context<CloudSelectField>& c) {
                // The committed item is a row among those on show, so option_at has to turn it
                // into an option index. An emptied selection is reported too, as an empty
                // optional. chosen_ is set before on_change runs.
                const auto& committed = c.app().read(from).selected_values;
                f.chosen_.reset();
                if (!committed.empty())
                    f.chosen_ = f.option_at(committed.front().item);
                on_change(f.chosen_, c.app());
                c.notify();
            });
        // The kit's select draws inside this view: its changes and its popup list's redraw it.
        auto redraw = [](CloudSelectField&, const auto&, kui::Context<CloudSelectField>& c) {
            c.notify();
        };
        field.redraws_.push_back(cx.observe(state, redraw));
        field.redraws_.push_back(cx.observe(state.read(cx.app()).list, redraw));
        return field;
    });
}

// With options A, B, C narrowed to A and C, shown_ is 0, 2: row 1 gives option 2, and row 2 gives
// nothing.
std::optional<std::size_t> CloudSelectField::option_at(std::size_t row) const {
    if (row >= shown_.size())
        return std::nullopt;
    return shown_[row];
}

// Searches all options each time, not the rows left by the previous query, so deleting letters
// brings rows back. chosen_ is left alone: a chosen option that the query hides has no row for
// now, and gets one again when a later query matches it.
void CloudSelectField::narrow(const std::string& query, kui::Context<CloudSelectField>& cx) {
    shown_.clear();
    std::vector<kui::SharedString> rows;
    std::vector<CloudSelectOption> shown_options;
    std::optional<std::size_t> chosen_row;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (!options_[i].matches(query))
            continue;
        // The size before the push is the row this option is about to get. For "Alpha", "Beta",
        // "Alps" with option 2 chosen, the query "al" gives chosen_row 1.
        if (chosen_ == i)
            chosen_row = shown_.size();
        shown_.push_back(i);
        rows.emplace_back(options_[i].label);
        shown_options.push_back(options_[i]);
    }
    cx.app().update(select_,
                    [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                        // The new rows go in first, since chosen_row counts among them and not
                        // among the old ones.
                        s.set_items(std::move(rows), scx);
                        show_option_looks(s, shown_options, scx.app());
                        s.show_value(chosen_row, scx);
                    });
    cx.notify();
}

kui::AnyElement CloudSelectField::render(kui::Window&, kui::Context<CloudSelectField>& cx) {
    // The chosen text is read from the select at each drawing and given to accessibility tools as
    // the combo box's value; with nothing chosen it is empty.
    std::vector<kui::SharedString> chosen = cx.app().read(select_).selected_texts();
    kui::SharedString shown = chosen.empty() ? kui::SharedString("") : chosen.front();
    auto field = kui::div();
    field.flex().flex_col().gap(kui::rems(design::design_geometry("field_gap")));
    field.child(design::apply_type_spec(kui::div(), design::TypeRole::T1)
                    .font_weight(500)
                    .child(kui::text(kui::SharedString(label_))));
    // The state's own id is part of the element id, which keeps several of these fields apart in
    // one window.
    orsolt::ui::SelectElement select{
        .state = select_,
        .id = kui::ElementId(kui::SharedString("select"), select_.id()),
        .placeholder = ""};
    if (filter_placeholder_) {
        select.search_placeholder = kui::SharedString(*filter_placeholder_);
        select.menu_width = kui::Length(kui::px(360));
    }
    field.child(kui::div()
                    .role(kui::AccessRole::combo_box)
                    .aria_label(kui::SharedString(label_))
                    .aria_text_value(shown)
                    .child(std::move(select)));
    return kui::into_any(std::move(field));
}

}  // namespace kelvanor::desk
