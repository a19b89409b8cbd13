#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"

#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/select_items/sectioned_option_element.hpp"

#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <string>

namespace kelvanor::desk {

namespace {

using orsolt::ui::SelectState;
using telemetry::scripting::ScriptedAggregation;
using telemetry::scripting::SharedScriptedAggregation;

// A value as the trigger shows it when no row holds it: a built-in by its name, a script by its
// name followed by its arguments in parentheses when it has any.
std::string value_label(const AggregationValue& value) {
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&value.value);
    return script && *script ? (*script)->label() : value.name();
}

std::vector<AggregationValue> flattened(const std::vector<AggregationSection>& sections) {
    std::vector<AggregationValue> values;
    for (const AggregationSection& s : sections)
        values.insert(values.end(), s.values.begin(), s.values.end());
    return values;
}

// The same shared value, or two of the same content.
template <class T>
bool same_value(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

bool same_modules(const script_modules::ScriptModules& a, const script_modules::ScriptModules& b) {
    return same_value(a.main(), b.main()) &&
           std::ranges::equal(a.sources(), b.sources(), [](const auto& x, const auto& y) {
               return x.first == y.first && same_value(x.second, y.second);
           });
}

// Records equal in every field; the runtime prepared for one of them is no field.
bool same_record(const ScriptedAggregation& a, const ScriptedAggregation& b) {
    const bool same_file = a.file_name.has_value() == b.file_name.has_value() &&
                           (!a.file_name || same_value(*a.file_name, *b.file_name));
    return same_value(a.name, b.name) && same_value(a.description, b.description) &&
           a.unit == b.unit && same_value(a.source, b.source) && same_file &&
           same_value(a.args, b.args) && same_value(a.channels, b.channels) &&
           same_modules(a.modules, b.modules) && same_value(a.settings, b.settings);
}

// The same built-in kind, or the same shared record or records equal field by field. A script
// rebuilt from its file (a new name, description or arguments) is still the same aggregation,
// but not the same item: its row must show and hand on the new record.
bool equal_items(const AggregationValue& a, const AggregationValue& b) {
    const auto* script_a = std::get_if<SharedScriptedAggregation>(&a.value);
    const auto* script_b = std::get_if<SharedScriptedAggregation>(&b.value);
    if (!script_a || !script_b)
        return !script_a && !script_b && a == b;
    return *script_a == *script_b ||
           (*script_a && *script_b && same_record(**script_a, **script_b));
}

// Equal item lists keep the popup's items, its filter and its scroll position.
bool same_items(const std::vector<AggregationValue>& a, const std::vector<AggregationValue>& b) {
    return std::ranges::equal(a, b, equal_items);
}

// What a row says beneath a script aggregation's title: the script's description.
std::optional<std::string> aggregation_detail(const AggregationValue& value) {
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&value.value);
    if (script == nullptr || !*script || !(*script)->description)
        return std::nullopt;
    return *(*script)->description;
}

// The rows show each value's title above its detail; the field shows the title alone.
std::shared_ptr<const orsolt::ui::ItemTitleRenderer> aggregation_rows(
    std::vector<AggregationValue> values) {
    return std::make_shared<const orsolt::ui::ItemTitleRenderer>(
        [values = std::move(values)](std::size_t item, kui::Window& window, kui::App& app) {
            const AggregationValue& value = values.at(item);
            return sectioned_option_element("aggregation", aggregation_title(value),
                                            aggregation_detail(value), window, app);
        });
}

// What tells one aggregation from another, as `same_aggregation` does: a built-in by its kind, a
// script by its file, else by its source. The check mark goes by it, not by the title, so two
// scripts of one name from two files are two choices.
std::string aggregation_identity(const AggregationValue& value) {
    const auto* script = std::get_if<SharedScriptedAggregation>(&value.value);
    if (script == nullptr)
        return "kind:" +
               std::to_string(static_cast<int>(std::get<telemetry::Aggregation>(value.value)));
    if (!*script)
        return "none";
    if ((*script)->file_name && *(*script)->file_name)
        return "file:" + **(*script)->file_name;
    return "source:" + std::to_string((*script)->source_hash());
}

void push_items(SelectState& s, const std::vector<AggregationSection>& sections,
                kui::Context<SelectState>& cx) {
    std::vector<kui::SharedString> titles;
    auto identities = std::make_shared<std::vector<std::string>>();
    std::vector<orsolt::ui::ItemSection> runs;
    for (const AggregationSection& section : sections) {
        if (section.values.empty())
            continue;  // an empty section shows neither rows nor its title
        runs.push_back({section.title, section.values.size()});
        for (const AggregationValue& v : section.values) {
            titles.emplace_back(aggregation_title(v));
            identities->push_back(aggregation_identity(v));
        }
    }
    s.set_items(std::move(titles), cx);
    s.set_sections(std::move(runs), cx);
    cx.app().update(s.list, [&](orsolt::ui::SelectList& list, auto&) {
        list.delegate.row_element = aggregation_rows(flattened(sections));
        list.delegate.check_values = std::move(identities);
    });
}

// The sections with only the values the search finds; every value without a search.
std::vector<AggregationSection> searched(const std::vector<AggregationSection>& sections,
                                         const std::string& query) {
    if (query.empty())
        return sections;
    std::vector<AggregationSection> found;
    for (const AggregationSection& section : sections) {
        AggregationSection kept{.title = section.title, .values = {}};
        for (const AggregationValue& value : section.values)
            if (aggregation_choice_matches(value, query))
                kept.values.push_back(value);
        found.push_back(std::move(kept));
    }
    return found;
}

// Shows the values of `sections` the search finds, when they differ from those shown; true then.
bool show_searched(AggregationSelectState& state, const std::vector<AggregationSection>& sections,
                   kui::App& app) {
    const std::vector<AggregationSection> shown = searched(sections, state.query);
    std::vector<AggregationValue> values = flattened(shown);
    if (state.last_items && same_items(*state.last_items, values))
        return false;
    state.last_items = std::move(values);
    app.update(state.select,
               [&](SelectState& s, kui::Context<SelectState>& cx) { push_items(s, shown, cx); });
    return true;
}

// The row of the confirmed title. A frame drawn before the confirm is heard may already have
// put the owner's value back in the select, so its selected row counts only while it still
// holds the confirmed title; otherwise the row holding that very text (two sections may offer
// one title), else the first row of that title.
std::optional<std::size_t> confirmed_row(const SelectState& select, const kui::SharedString& title,
                                         const kui::App& app) {
    const auto& selected = select.selected_values;
    if (!selected.empty() && selected.front().value == title)
        return selected.front().item;
    const auto& items = app.read(select.list).delegate.items;
    auto found = std::find_if(items.begin(), items.end(), [&](const kui::SharedString& each) {
        return each.view().data() == title.view().data() && each == title;
    });
    if (found == items.end())
        found = std::find(items.begin(), items.end(), title);
    if (found == items.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

std::shared_ptr<AggregationSelectState> make_state(kui::Window& window, kui::App& app) {
    auto state = std::make_shared<AggregationSelectState>(
        AggregationSelectState{app.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
            SelectState s = SelectState::make({}, std::nullopt, window, cx);
            s.searchable = true;
            return s;
        })});
    std::weak_ptr<AggregationSelectState> weak = state;
    state->confirmed = app.subscribe<orsolt::ui::SelectEvent>(
        state->select, [weak](const kui::Entity<SelectState>& from,
                              const orsolt::ui::SelectEvent& event, kui::App& a) {
            auto kept = weak.lock();
            if (!kept || event.values.empty() || !kept->last_items)
                return;
            const auto row = confirmed_row(a.read(from), event.values.front(), a);
            if (!row || *row >= kept->last_items->size())
                return;
            AggregationValue value = (*kept->last_items)[*row];
            std::shared_ptr<AggregationChange> handler = kept->on_change;
            if (*handler)
                (*handler)(value, a);
        });
    app.update(state->select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.set_owner_search(
            [weak](const std::string& query, kui::App& a) {
                if (auto kept = weak.lock()) {
                    kept->query = query;
                    (void)show_searched(*kept, kept->sections, a);
                }
            },
            cx);
    });
    return state;
}

}  // namespace

bool same_aggregation(const AggregationValue& a, const AggregationValue& b) {
    return a == b;
}

kui::AnyElement AggregationSelect::render(kui::Window& window, kui::App& app) && {
    auto& kept = window.element_state<std::shared_ptr<AggregationSelectState>>(
        id, [&] { return make_state(window, app); });
    AggregationSelectState& state = *kept;
    // The latest frame's handler is the one told of a choice.
    *state.on_change = std::move(on_change);
    state.sections = sections;
    (void)show_searched(state, sections, app);
    app.update(state.select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        const std::vector<AggregationValue>& items = *state.last_items;
        bool shown = !s.selected_values.empty() && s.selected_values.front().item < items.size() &&
                     value && same_aggregation(items[s.selected_values.front().item], *value);
        if (value && !shown) {
            std::optional<std::size_t> row;
            for (std::size_t i = 0; i < items.size() && !row; ++i)
                if (same_aggregation(items[i], *value))
                    row = i;
            s.show_value(row, cx);
        } else if (!value && !s.selected_values.empty()) {
            s.show_value(std::nullopt, cx);
        }
    });
    orsolt::ui::SelectElement select{
        state.select, kui::ElementId(kui::SharedString("select"), state.select.id())};
    // A value not among the items still shows its name and arguments; without a value the
    // owner's text, or the select's own when the owner gives none.
    select.placeholder =
        value ? std::optional(kui::SharedString(value_label(*value))) : placeholder;
    select.search_placeholder = kui::SharedString("Search aggregations");
    select.menu_max_height = popup_height;
    select.size = size;
    select.style.w_full();
    return std::move(select).render(window, app);
}

}  // namespace kelvanor::desk
