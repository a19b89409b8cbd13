/*
 * Builds one live picker of each kind and draws them all as a wrapping grid of captioned fields.
 * `make` turns the item collections into select states, sends the upload options to their own
 * selector, then adds a sectioned select and the comboboxes, and finally moves the filled gallery
 * into an entity. The gallery keeps the states, while the elements around them are made anew on
 * each render. That is why a combobox sample carries a function that produces its field rather
 * than the field itself.
 */
#include "support/select_kinds_gallery.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/events/detector_script_combobox.hpp"
#include "kelvanor-desk/events/event_type_combobox.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"
#include "support/select_item_collections.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::testing {

namespace {

// Every cell has this width, so the grid wraps by the window's width and not by the length of the
// titles.
constexpr float field_width_px = 200;
constexpr float gap_px = 12;

using orsolt::ui::ComboboxState;
using orsolt::ui::IndexPath;
using orsolt::ui::SelectState;

kui::Entity<SelectState> select_over(std::vector<kui::SharedString> titles,
                                     std::optional<IndexPath> chosen, kui::Window& window,
                                     kui::App& app) {
    // `SelectState::make` needs the context of the entity that will own the state, so the state is
    // built inside the entity's builder.
    return app.new_entity<SelectState>([&](kui::Context<SelectState>& cx) {
        return SelectState::make(std::move(titles), chosen, window, cx);
    });
}

kui::Entity<ComboboxState> combobox_over(std::vector<IndexPath> chosen, bool multiple,
                                         kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> channels = {"Speed",          "Throttle", "Brake",
                                               "Steering Angle", "Gear",     "Engine RPM"};
    return app.new_entity<ComboboxState>([&](ComboboxState::Cx& cx) {
        ComboboxState state = ComboboxState::make(std::move(channels), chosen, window, cx);
        // Both flags are set before the state is handed to its entity, so nothing sees the
        // combobox with its defaults.
        state.multiple = multiple;
        state.searchable = true;
        return state;
    });
}

// The kit's own combobox look, over channel names.
std::function<orsolt::ui::Combobox(kui::Entity<ComboboxState>)> channel_look(bool cleanable,
                                                                             bool disabled) {
    // Captures the two flags by value, since the function is kept in the sample and runs long
    // after this call has returned.
    return [cleanable, disabled](kui::Entity<ComboboxState> state) {
        return orsolt::ui::Combobox{state,
                                    std::nullopt,
                                    {.placeholder = kui::SharedString("All channels"),
                                     .search_placeholder = kui::SharedString("Search channels"),
                                     .cleanable = cleanable,
                                     .disabled = disabled}};
    };
}

// The value is the label with "id-" in front: "wet" gets the value "id-wet". A preset choice has
// to be given in that form, as the tags sample does.
std::vector<CloudSelectOption> cloud_options(std::initializer_list<const char*> labels) {
    std::vector<CloudSelectOption> options;
    for (const char* label : labels)
        options.push_back({.value = std::string("id-") + label, .label = label});
    return options;
}

// The program's comboboxes, each with its own choices and look.
void add_program_comboboxes(std::vector<SelectKindsGallery::ComboSample>& samples,
                            kui::Window& window, kui::App& app) {
    // Three types are on offer with "Lock-up" already chosen, so the field shows a choice from the
    // first frame.
    const EventTypeComboboxChoices types =
        event_type_choices(std::make_shared<const std::vector<std::string>>(
                               std::vector<std::string>{"Braking zone", "Lock-up", "Overtake"}),
                           {"Lock-up"});
    samples.push_back(
        {"event types", make_event_type_combobox(types, window, app), &event_type_combobox});
    // The second script is the current one, named by its file alone. Choosing another calls a
    // callback that does nothing, as no event stands behind this field. Only the state is kept;
    // the look is added when drawn.
    DetectorScriptCombobox scripts = make_detector_script_combobox(
        detector_script_choices({{"lockups.luau", "Wheel lock-ups"}, {"pits.luau", "Pit stops"}},
                                DetectorScript{"pits.luau", std::nullopt}),
        [](const ScriptChoice&, kui::App&) {}, window, app);
    samples.push_back({"event script", scripts.state, &detector_script_combobox});
    samples.push_back({"cloud drivers",
                       make_cloud_filter_combobox(cloud_options({"A. Driver", "B. Driver"}), true,
                                                  {}, window, app),
                       [](kui::Entity<ComboboxState> state) {
                           // The drivers and tags samples share one combobox function and differ
                           // in the look passed to it, so each needs a small wrapper to fit the
                           // one-argument `field`.
                           return cloud_filter_combobox(std::move(state), drivers_filter_look);
                       }});
    samples.push_back({"cloud tags",
                       make_cloud_filter_combobox(cloud_options({"wet", "qualifying"}), true,
                                                  {"id-wet"}, window, app),
                       [](kui::Entity<ComboboxState> state) {
                           return cloud_filter_combobox(std::move(state), tags_filter_look);
                       }});
}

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

namespace {

// The select's rows and field draw the kind's title element in place of the text.
void show_title_elements(const kui::Entity<SelectState>& select, SelectTitleElement element,
                         kui::App& app) {
    // The renderer belongs to the list entity inside the select, so that one is updated and not
    // the select itself.
    app.update(app.read(select).list, [&](orsolt::ui::SelectList& list, auto&) {
        // A copy of the items taken now, shared by the renderer's copies. Items given to the list
        // later would not reach it, so the titles must be in place before this is called.
        auto titles = std::make_shared<const std::vector<kui::SharedString>>(list.delegate.items);
        list.delegate.title_element = std::make_shared<const orsolt::ui::ItemTitleRenderer>(
            [titles, element](std::size_t item, kui::Window&, kui::App&) {
                // An index past the copied titles gets an empty title instead of reading outside
                // the vector.
                return element(item, item < titles->size() ? (*titles)[item] : kui::SharedString());
            });
    });
}

}  // namespace

// The order of `selects_` is that of the collections without the upload option, with the sectioned
// aggregation select last.
kui::Entity<SelectKindsGallery> SelectKindsGallery::make(
    kui::Window& window, kui::App& app, const SelectTitleElements& title_elements) {
    SelectKindsGallery gallery;
    for (SelectItemCollection& c : program_select_collections()) {
        if (c.kind == "upload option") {
            // Its owner narrows the options itself as the person types.
            gallery.upload_selector_ = UploadSearchSelect::create("Search events", window, app);
            app.update(*gallery.upload_selector_,
                       [&](UploadSearchSelect& u, kui::Context<UploadSearchSelect>& cx) {
                           std::vector<CloudSelectOption> options;
                           // Each title serves as both value and label, since the samples have no
                           // ids of their own.
                           for (const kui::SharedString& title : c.titles)
                               options.push_back({.value = std::string(title.view()),
                                                  .label = std::string(title.view())});
                           u.set_options(std::move(options), cx);
                       });
            // The upload selector is not a `SelectState`, so it gets no entry in `selects_` and no
            // title element.
            continue;
        }
        // A searchable select starts with nothing chosen; the others start on the default index
        // path.
        const std::optional<IndexPath> first =
            c.searchable ? std::nullopt : std::optional(IndexPath{});
        // This empties `c.titles`; from here on only the kind and the searchable flag of `c` may
        // be used.
        auto select = select_over(std::move(c.titles), first, window, app);
        if (c.searchable)
            app.update(select,
                       [](SelectState& s, kui::Context<SelectState>&) { s.searchable = true; });
        gallery.selects_.push_back({std::string(c.kind), std::move(select)});
        // The select was just added, so `back()` is the one for this kind. A kind in
        // `title_elements` that matches no collection is passed over without a word.
        for (const auto& [kind, element] : title_elements)
            if (kind == c.kind)
                show_title_elements(gallery.selects_.back().state, element, app);
    }
    // The aggregation select shows its scripts under their own header.
    std::vector<kui::SharedString> aggregations;
    // The table is built a second time because the first loop moved the titles out of its own
    // copy.
    for (SelectItemCollection& c : program_select_collections())
        if (c.kind == "aggregation")
            aggregations = std::move(c.titles);
    aggregations.emplace_back(channel_title("Lap delta", true));
    // Passes a copy of the titles, as their number is still needed for the sections below.
    auto sectioned = select_over(aggregations, std::nullopt, window, app);
    app.update(sectioned, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.searchable = true;
        // Section sizes cover the items in order and must add up to their number: nine built-in
        // aggregations and one script make 10 items, split into 9 without a header and 1 under
        // "Aggregation Scripts".
        s.set_sections({{std::nullopt, aggregations.size() - 1}, {"Aggregation Scripts", 1}}, cx);
    });
    gallery.selects_.push_back({"aggregation, in sections", sectioned});
    // Rows count from zero over the channel list, so 0 and 2 choose "Speed" and "Brake".
    gallery.comboboxes_.push_back(
        {"combobox, several (chips)",
         combobox_over({IndexPath{.row = 0}, IndexPath{.row = 2}}, true, window, app),
         channel_look(true, false)});
    gallery.comboboxes_.push_back({"combobox, one",
                                   combobox_over({IndexPath{.row = 1}}, false, window, app),
                                   channel_look(false, false)});
    gallery.comboboxes_.push_back({"combobox, disabled",
                                   combobox_over({IndexPath{.row = 3}}, true, window, app),
                                   channel_look(false, true)});
    add_program_comboboxes(gallery.comboboxes_, window, app);
    return app.new_entity_with(std::move(gallery));
}

kui::AnyElement SelectKindsGallery::render(kui::Window& window,
                                           kui::Context<SelectKindsGallery>& cx) {
    auto grid = kui::div();
    grid.flex().flex_row().flex_wrap().gap(kui::px(gap_px)).w_full();
    for (const Sample& s : selects_) {
        // The element id is made from the caption, as in "kind-line style", so captions have to
        // differ for the selects to keep separate ids.
        orsolt::ui::SelectElement field{
            .state = s.state,
            .id = kui::ElementId(kui::SharedString("kind-" + s.caption)),
            .placeholder = std::nullopt};
        grid.child(captioned(s.caption, std::move(field).render(window, cx.app())));
    }
    if (upload_selector_)
        grid.child(captioned("upload selector", kui::into_any(*upload_selector_)));
    // `field` is called on every render with the same state entity, so what the person chose or
    // typed is kept while the look is rebuilt.
    for (const ComboSample& c : comboboxes_)
        grid.child(captioned(c.caption, kui::into_any(c.field(c.state))));
    return kui::into_any(std::move(grid));
}

}  // namespace kelvanor::desk::testing
