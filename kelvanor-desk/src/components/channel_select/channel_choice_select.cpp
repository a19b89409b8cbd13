#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"

#include <memory>
#include <vector>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/channel_select/channel_select.hpp"
#include "kelvanor-desk/components/select_items/sectioned_option_element.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/select/select_state.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// A math channel is marked in the field and the menu by the letter f with hook before its name;
// every other channel shows its name alone.
std::string shown_title(const ChannelPickerItem& item) {
    return channel_title(channel_picker_title(item), std::holds_alternative<MathChannelItem>(item));
}

using orsolt::ui::SelectState;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;
using telemetry::scripting::MandatoryChannel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;

const std::vector<MathChannelChoice>* library_math_channels(const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    return registry ? &registry->entity.read(app).math_channels : nullptr;
}

bool holds(std::string_view text, const std::string& lowered_query) {
    return orsolt::ui::lower_text(text).find(lowered_query) != std::string::npos;
}

// The library's math channel a row stands for, found by its entry's name: two entries may be
// shown alike.
const MathChannelChoice* offered_choice(const MathChannelItem& item, const kui::App& app) {
    if (const auto* offered = library_math_channels(app))
        for (const MathChannelChoice& choice : *offered)
            if (choice.entry_name == item.entry_name)
                return &choice;
    return nullptr;
}

// The script whose description and file name also find a math row: for the row of the current
// channel, that channel's own (a smoothed channel followed to the channel it smooths), so that a
// channel the library no longer offers is found as it is; for a row of the library, its entry's.
const ScriptedMathChannel* searched_script(const MathChannelItem& item, const Channel* current,
                                           const kui::App& app) {
    if (current != nullptr) {
        const MathChannel* math = current->unsmoothed().math();
        return math ? math->scripted_channel() : nullptr;
    }
    const MathChannelChoice* choice = offered_choice(item, app);
    return choice ? &choice->channel : nullptr;
}

// A row is found by its shown title; a math row also by its script's description or file name.
// `current` is the owner's channel when the row stands for it.
bool item_matches(const ChannelPickerItem& item, const std::string& lowered_query,
                  const Channel* current, const kui::App& app) {
    if (lowered_query.empty() || holds(shown_title(item), lowered_query))
        return true;
    const auto* math = std::get_if<MathChannelItem>(&item);
    const ScriptedMathChannel* script = math ? searched_script(*math, current, app) : nullptr;
    return script != nullptr && (holds(*script->description, lowered_query) ||
                                 (script->file_name && holds(**script->file_name, lowered_query)));
}

// The line a row shows beneath a library math channel's title: its description.
std::optional<std::string> channel_description(const ChannelPickerItem& item, const kui::App& app) {
    const auto* math = std::get_if<MathChannelItem>(&item);
    const MathChannelChoice* choice = math ? offered_choice(*math, app) : nullptr;
    if (choice == nullptr)
        return std::nullopt;
    return *choice->channel.description;
}

struct ChannelRow {
    std::string title;
    std::optional<std::string> description;
};

// The rows show each channel's title above its description; the field shows the title alone.
std::shared_ptr<const orsolt::ui::ItemTitleRenderer> channel_rows(std::vector<ChannelRow> rows) {
    return std::make_shared<const orsolt::ui::ItemTitleRenderer>(
        [rows = std::move(rows)](std::size_t item, kui::Window& window, kui::App& app) {
            const ChannelRow& row = rows.at(item);
            return sectioned_option_element("channel", row.title, row.description, window, app);
        });
}

// What the window keeps for one select: the items it lists, in list order, and the handler of
// its first frame, which later frames leave as it is.
struct ChannelChoiceState {
    kui::Entity<SelectState> select;
    ChannelChange on_change = nullptr;
    std::shared_ptr<std::optional<Channel>> value = std::make_shared<std::optional<Channel>>();
    std::vector<ChannelPickerItem> items = {};
    std::optional<std::vector<ChannelPickerSection>> sections = std::nullopt;
    std::string query = {};
    // The select's own id, which names its option rows.
    std::string picker_id = {};
    kui::Subscription confirmed = {};
};
using SharedState = std::shared_ptr<ChannelChoiceState>;

// The confirmed row as the confirmation record names it.
ChannelSelectItem confirmed_item(const ChannelPickerItem& item) {
    ChannelSelectItem named{.name = channel_picker_title(item), .unit = std::nullopt};
    if (const auto* recorded = std::get_if<RecordedChannelItem>(&item);
        recorded && recorded->unit_kind)
        named.unit = std::string(telemetry::canonical_unit_name(*recorded->unit_kind));
    return named;
}

void confirm_row(const ChannelChoiceState& state, std::size_t row, kui::App& app) {
    if (row >= state.items.size())
        return;
    const ChannelPickerItem& item = state.items[row];
    // Written before the owner hears of the choice, also when no owner listens.
    log_channel_select_confirmation(confirmed_item(item));
    if (!state.on_change)
        return;
    const std::optional<Channel>& current = *state.value;
    std::optional<ChannelPickerItem> current_item =
        current ? channel_picker_item(*current, app) : std::nullopt;
    if (current_item && *current_item == item) {
        state.on_change(current, app);
        return;
    }
    if (auto channel = picker_item_channel(item, app))
        state.on_change(std::move(channel), app);
}

// A confirmation without an item (the select cleared) is told as none, logged like a choice.
void confirm_none(const ChannelChoiceState& state, kui::App& app) {
    log_channel_select_confirmation(std::nullopt);
    if (state.on_change)
        state.on_change(std::nullopt, app);
}

std::optional<std::size_t> row_titled(const std::vector<ChannelPickerItem>& items,
                                      const std::vector<kui::SharedString>& titles) {
    if (titles.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (shown_title(items[i]) == std::string_view(titles.front()))
            return i;
    return std::nullopt;
}

void push_sections(SelectState& s, ChannelChoiceState& state,
                   const std::vector<ChannelPickerSection>& sections,
                   kui::Context<SelectState>& cx);

SharedState make_state(ChannelChange on_change, kui::Window& window, kui::App& app) {
    auto state = std::make_shared<ChannelChoiceState>(ChannelChoiceState{
        .select = app.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
            SelectState s = SelectState::make({}, std::nullopt, window, cx);
            s.searchable = true;
            return s;
        }),
        .on_change = std::move(on_change)});
    std::weak_ptr<ChannelChoiceState> weak = state;
    state->confirmed = app.subscribe<orsolt::ui::SelectEvent>(
        state->select, [weak](const kui::Entity<SelectState>& from,
                              const orsolt::ui::SelectEvent& event, kui::App& a) {
            auto kept = weak.lock();
            if (!kept)
                return;
            if (event.values.empty()) {
                confirm_none(*kept, a);
                return;
            }
            // The event names the row chosen when it was confirmed: the select may have moved
            // its selection back to the shown value (closing its list takes the focus away)
            // before the event is delivered.
            const auto& chosen = a.read(from).selected_values;
            if (!chosen.empty() && chosen.front().value == event.values.front())
                confirm_row(*kept, chosen.front().item, a);
            else if (const auto row = row_titled(kept->items, event.values))
                confirm_row(*kept, *row, a);
        });
    app.update(state->select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.set_owner_search(
            [weak](const std::string& query, kui::App& a) {
                auto kept = weak.lock();
                if (!kept || !kept->sections || kept->query == query)
                    return;
                kept->query = query;
                a.update(kept->select, [&](SelectState& s, kui::Context<SelectState>& scx) {
                    push_sections(s, *kept, *kept->sections, scx);
                });
            },
            cx);
    });
    return state;
}

// What tells one listed channel from another: the check mark goes by it, not by the title, so
// two math channels of one name from two library files are two choices.
std::string item_identity(const ChannelPickerItem& item) {
    if (const auto* general = std::get_if<GeneralChannelItem>(&item))
        return "general\x1f" + std::to_string(general->index);
    if (const auto* predefined = std::get_if<PredefinedChannelItem>(&item))
        return "predefined\x1f" + std::to_string(predefined->index);
    if (const auto* derived = std::get_if<DerivedChannelItem>(&item))
        return "derived\x1f" + std::to_string(derived->index);
    if (const auto* recorded = std::get_if<RecordedChannelItem>(&item))
        return "recorded\x1f" + recorded->system + "\x1f" + recorded->channel;
    const auto& math = std::get<MathChannelItem>(item);
    return "math\x1f" + math.entry_name + "\x1f" + math.name;
}

void push_sections(SelectState& s, ChannelChoiceState& state,
                   const std::vector<ChannelPickerSection>& sections,
                   kui::Context<SelectState>& cx) {
    std::vector<kui::SharedString> titles;
    std::vector<ChannelRow> rows;
    auto ids = std::make_shared<std::vector<std::string>>();
    auto identities = std::make_shared<std::vector<std::string>>();
    std::vector<orsolt::ui::ItemSection> runs;
    state.items.clear();
    const std::string lowered = orsolt::ui::lower_text(state.query);
    const std::optional<Channel>& value = *state.value;
    const std::optional<ChannelPickerItem> current =
        value ? channel_picker_item(*value, cx.app()) : std::nullopt;
    for (const ChannelPickerSection& section : sections) {
        std::size_t found = 0;
        for (const ChannelPickerItem& item : section.items) {
            const Channel* own = current && *current == item ? &*value : nullptr;
            if (!item_matches(item, lowered, own, cx.app()))
                continue;
            titles.emplace_back(shown_title(item));
            rows.push_back({shown_title(item), channel_description(item, cx.app())});
            ids->push_back(channel_option_id(state.picker_id, item));
            identities->push_back(item_identity(item));
            state.items.push_back(item);
            found += 1;
        }
        // A section without a row found shows no title either.
        if (found > 0)
            runs.push_back(
                {section.title ? std::optional(kui::SharedString(*section.title)) : std::nullopt,
                 found});
    }
    s.set_items(std::move(titles), cx);
    s.set_sections(std::move(runs), cx);
    cx.app().update(s.list, [&](orsolt::ui::SelectList& list, auto&) {
        list.delegate.row_element = channel_rows(std::move(rows));
        list.delegate.row_ids = std::move(ids);
        list.delegate.check_values = std::move(identities);
    });
}

std::optional<std::size_t> row_of(const std::vector<ChannelPickerItem>& items,
                                  const std::optional<ChannelPickerItem>& item) {
    if (!item)
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == *item)
            return i;
    return std::nullopt;
}

constexpr const char* no_channel_text = "Select a channel";

}  // namespace

std::optional<ChannelPickerItem> channel_picker_item(const Channel& channel, const kui::App& app) {
    if (const auto* base = channel.base())
        return GeneralChannelItem{static_cast<std::uint8_t>(*base)};
    if (const auto* mandatory = channel.mandatory())
        return PredefinedChannelItem{static_cast<std::uint8_t>(*mandatory)};
    if (const auto* computed = channel.computed())
        return DerivedChannelItem{static_cast<std::uint8_t>(*computed)};
    if (const auto* recorded = channel.extra())
        return RecordedChannelItem{recorded->system, recorded->name};
    const auto* scripted = channel.math()->scripted_channel();
    // A smoothed channel is no library entry: it is listed as a math row under its own name.
    if (scripted == nullptr)
        return MathChannelItem{.name = channel.display_name()};
    if (const auto* offered = library_math_channels(app))
        for (const MathChannelChoice& choice : *offered)
            if (*choice.channel.name == *scripted->name &&
                choice.channel.file_name_text() == scripted->file_name_text())
                return MathChannelItem{.name = choice.label, .entry_name = choice.entry_name};
    return MathChannelItem{.name = *scripted->name,
                           .entry_name = std::string(scripted->file_name_text().value_or(""))};
}

std::optional<Channel> picker_item_channel(const ChannelPickerItem& item, const kui::App& app) {
    if (const auto* general = std::get_if<GeneralChannelItem>(&item))
        return Channel(static_cast<BaseChannel>(general->index));
    if (const auto* predefined = std::get_if<PredefinedChannelItem>(&item))
        return Channel(static_cast<MandatoryChannel>(predefined->index));
    if (const auto* derived = std::get_if<DerivedChannelItem>(&item))
        return Channel(static_cast<ComputedChannel>(derived->index));
    if (const auto* recorded = std::get_if<RecordedChannelItem>(&item))
        return Channel(telemetry::ChannelName(recorded->system, recorded->channel));
    if (const MathChannelChoice* choice = offered_choice(std::get<MathChannelItem>(item), app))
        return MathChannel::scripted(choice->channel);
    return std::nullopt;
}

std::string channel_option_id(std::string_view picker_id, const ChannelPickerItem& item) {
    return std::string(picker_id) + "-option-" + channel_picker_title(item);
}

std::string channel_picker_title(const ChannelPickerItem& item) {
    if (const auto* general = std::get_if<GeneralChannelItem>(&item))
        return std::string(display_name(static_cast<BaseChannel>(general->index)));
    if (const auto* predefined = std::get_if<PredefinedChannelItem>(&item))
        return std::string(display_name(static_cast<MandatoryChannel>(predefined->index)));
    if (const auto* derived = std::get_if<DerivedChannelItem>(&item))
        return std::string(display_name(static_cast<ComputedChannel>(derived->index)));
    if (const auto* recorded = std::get_if<RecordedChannelItem>(&item))
        return recorded->system + " / " + recorded->channel;
    return std::get<MathChannelItem>(item).name;
}

kui::AnyElement ChannelChoiceSelect::render(kui::Window& window, kui::App& app) && {
    // The handler of the first frame answers every later choice: the owner's handler reaches
    // the owner's state when it is called, so a later frame's handler would add nothing.
    auto& kept = window.element_state<SharedState>(
        id, [&] { return make_state(std::move(on_change), window, app); });
    ChannelChoiceState& state = *kept;
    *state.value = value;
    if (std::string picker_id = id.to_string(); picker_id != state.picker_id) {
        state.picker_id = std::move(picker_id);
        state.sections.reset();  // the rows are named anew
    }
    const std::optional<ChannelPickerItem> current =
        value ? channel_picker_item(*value, app) : std::nullopt;
    ChannelPickerState picker =
        restrict_recorded_channels(argument_choices ? build_argument_channel_sections(current, app)
                                                    : build_channel_picker_sections(current, app),
                                   unit_kind);
    const bool changed = !state.sections || *state.sections != picker.sections;
    app.update(state.select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        if (changed) {
            push_sections(s, state, picker.sections, cx);
            state.sections = std::move(picker.sections);
        }
        const std::optional<std::size_t> row = row_of(state.items, current);
        const bool shown =
            !s.selected_values.empty() && row && s.selected_values.front().item == *row;
        if (!shown && (row || !s.selected_values.empty()))
            s.show_value(row, cx);
    });
    orsolt::ui::SelectElement select{
        state.select, kui::ElementId(kui::SharedString("select"), state.select.id())};
    select.placeholder = current ? kui::SharedString(shown_title(*current))
                                 : placeholder.value_or(kui::SharedString(no_channel_text));
    select.search_placeholder = kui::SharedString("Search channels");
    select.menu_max_height = popup_height;
    select.style.w_full();
    return std::move(select).render(window, app);
}

}  // namespace kelvanor::desk
