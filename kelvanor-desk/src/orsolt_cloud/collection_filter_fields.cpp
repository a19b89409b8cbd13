#include "kelvanor-desk/orsolt_cloud/collection_filter_fields.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

#include <functional>
#include <memory>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

constexpr float field_width_px = 160;
constexpr CloudFilterLook tracks_filter_look{"All tracks", "Filter tracks", 20.f};
constexpr CloudFilterLook events_filter_look{"All events", "Filter events", 20.f};

// The search field of a collection, kept with the window. Typing only keeps the text; Enter asks
// for the first page that matches, so a team's list is not asked for again at every key.
struct CollectionSearch {
    kui::Entity<orsolt::ui::InputState> input;
    kui::Subscription edits;
};

using FilterChange =
    std::function<void(OrsoltCloud&, std::vector<std::string>, kui::Context<OrsoltCloud>&)>;

// One select of the row, kept with the window. It is made anew when its options change, or when
// the chosen values changed elsewhere (Clear, a team switch), so that it shows what counts.
struct FilterField {
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
    kui::Entity<kit::ComboboxState> combo;
    kui::Subscription changes;
};

// The options without the all-choice: a select with nothing chosen shows "All …" instead.
std::vector<CloudSelectOption> without_all_choice(const std::vector<CloudSelectOption>& options) {
    std::vector<CloudSelectOption> out;
    for (const CloudSelectOption& option : options) {
        if (!option.value.empty()) {
            out.push_back(option);
        }
    }
    return out;
}

std::vector<std::string> chosen_of(const std::optional<std::string>& value) {
    return value ? std::vector<std::string>{*value} : std::vector<std::string>{};
}

std::optional<std::string> first_of(const std::vector<std::string>& values) {
    return values.empty() ? std::nullopt : std::optional<std::string>(values.front());
}

struct FieldSpec {
    const char* name;
    const CloudFilterLook& look;
    bool multiple;
    std::vector<CloudSelectOption> options;
    std::vector<std::string> chosen;
    FilterChange change;
};

std::shared_ptr<FilterField> make_field(const OrsoltCloudEntity& cloud, FieldSpec spec,
                                        kui::Window& window, kui::App& app) {
    auto field = std::make_shared<FilterField>(FilterField{
        .options = spec.options,
        .chosen = spec.chosen,
        .combo = make_cloud_filter_combobox(spec.options, spec.multiple, spec.chosen, window, app),
        .changes = {}});
    field->changes = app.subscribe<kit::ComboboxEvent>(
        field->combo,
        [weak_field = std::weak_ptr<FilterField>(field), weak = cloud.downgrade(),
         change = std::move(spec.change)](const kui::Entity<kit::ComboboxState>& from,
                                          const kit::ComboboxEvent& event, kui::App& a) {
            const auto kept = weak_field.lock();
            if (!kept || event.kind != kit::ComboboxEvent::Kind::change) {
                return;
            }
            std::vector<std::string> values =
                chosen_cloud_filter_values(from.read(a), kept->options);
            kept->chosen = values;  // what the field shows already: no need to make it anew
            (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                change(s, std::move(values), cx);
            });  // a cloud state that is gone filters nothing
        });
    return field;
}

kui::AnyElement render_field(const OrsoltCloudEntity& cloud, CollectionKind kind, FieldSpec spec,
                             kui::Window& window, kui::App& app) {
    const std::string name = std::string("cloud-filter-") + spec.name;
    const auto id = kui::ElementId(kui::SharedString(name), static_cast<std::size_t>(kind));
    auto& field = window.element_state<std::shared_ptr<FilterField>>(
        id, [] { return std::shared_ptr<FilterField>(); });
    const CloudFilterLook& look = spec.look;
    if (!field || field->options != spec.options || field->chosen != spec.chosen) {
        field = make_field(cloud, std::move(spec), window, app);
    }
    return kui::into_any(
        kui::div()
            .id(kui::SharedString(name + "-" + std::to_string(static_cast<int>(kind))))
            .w(kui::px(field_width_px))
            .flex_none()
            .child(cloud_filter_combobox(field->combo, look).render(window, app)));
}

}  // namespace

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
                if (event.kind != Kind::change && event.kind != Kind::press_enter) {
                    return;
                }
                std::string text = from.read(a).text();
                (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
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
                             .w(kui::px(320))
                             .child(orsolt::ui::Input(search->input)
                                        .style(kui::StyleRefinement{}.w_full())
                                        .render(window, app)));
}

// Empties the collection's search field as it is shown, after its filters were cleared.
void empty_collection_search(CollectionKind kind, kui::Window& window, kui::App& app) {
    const auto id =
        kui::ElementId(kui::SharedString("cloud-search"), static_cast<std::size_t>(kind));
    const auto& search = window.element_state<std::shared_ptr<CollectionSearch>>(
        id, [] { return std::shared_ptr<CollectionSearch>(); });
    if (search) {
        app.update(search->input,
                   [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                       input.set_value("", window, cx);
                   });
    }
}

std::vector<kui::AnyElement> render_collection_filter_fields(const OrsoltCloudEntity& cloud,
                                                             const OrsoltCloud& state,
                                                             CollectionKind kind,
                                                             kui::Window& window, kui::App& app) {
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    std::vector<kui::AnyElement> fields;
    fields.push_back(render_field(
        cloud, kind,
        {.name = "track",
         .look = tracks_filter_look,
         .multiple = false,
         .options = without_all_choice(browse.track_select.options),
         .chosen = chosen_of(browse.track_filter_value),
         .change = [kind](OrsoltCloud& s, std::vector<std::string> values,
                          auto& cx) { s.choose_collection_track(kind, first_of(values), cx); }},
        window, app));
    if (browse.extra_filter) {
        fields.push_back(render_field(
            cloud, kind,
            {.name = "tags",
             .look = tags_filter_look,
             .multiple = true,
             .options = browse.extra_filter->state.options,
             .chosen = browse.extra_filter->chosen,
             .change = [kind](OrsoltCloud& s, std::vector<std::string> values,
                              auto& cx) { s.choose_collection_tags(kind, std::move(values), cx); }},
            window, app));
    }
    if (kind != CollectionKind::outings) {
        return fields;
    }
    if (auto events = without_all_choice(state.collections_event_select.options); !events.empty()) {
        fields.push_back(
            render_field(cloud, kind,
                         {.name = "event",
                          .look = events_filter_look,
                          .multiple = false,
                          .options = std::move(events),
                          .chosen = chosen_of(state.collections_event_filter),
                          .change = [](OrsoltCloud& s, std::vector<std::string> values,
                                       auto& cx) { s.choose_outing_event(first_of(values), cx); }},
                         window, app));
    }
    fields.push_back(
        render_field(cloud, kind,
                     {.name = "driver",
                      .look = drivers_filter_look,
                      .multiple = false,
                      .options = state.driver_choice.options,
                      .chosen = state.driver_chosen.value_or(std::vector<std::string>{}),
                      .change = [](OrsoltCloud& s, std::vector<std::string> values,
                                   auto& cx) { s.choose_outing_driver(std::move(values), cx); }},
                     window, app));
    return fields;
}

}  // namespace kelvanor::desk
