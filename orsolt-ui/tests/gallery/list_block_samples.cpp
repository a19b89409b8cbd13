// Samples of the searchable list with its item rows, and of the scroll areas with the kit's
// scrollbars, drawn on a gallery panel as the tests of those blocks show them.
#include "gallery/block_samples.hpp"
#include "gallery/gallery_parts.hpp"
#include "gallery/list_sample.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/list/list.hpp"
#include "orsolt-ui/list/list_render.hpp"
#include "orsolt-ui/list/searchable_list_item.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"

#include "ui-framework/text_element.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orsolt::ui::testing {

namespace {

using design::TypeRole;

// The list box and the column of item rows share this width, so the two samples side by side in
// lists_sample have the same row length.
constexpr float list_width_px = 240;
constexpr float list_height_px = 220;
// The lap column is a square of this side, and the sector strip is twice as wide, 320 px.
constexpr float scroll_box_px = 160;
constexpr float lap_row_px = 28;
// 24 rows of 28 px make 672 px of content in a 160 px high column, so there is something to
// scroll. Far fewer rows would fit and leave the scrollbar nothing to do.
constexpr int lap_rows = 24;
constexpr int sector_chips = 18;
// 18 chips of 72 px with 17 gaps of 4 px come to 1364 px, well past the 320 px strip.
constexpr float chip_width_px = 72;

// The order of insertion is the order handed to the delegate: the gallery's channel names, then a
// temperature and a speed for each corner, then six single channels. Many texts share words such
// as "Tyre temperature", which gives the search several rows to narrow down.
std::vector<std::string> channel_texts() {
    std::vector<std::string> texts;
    for (const kui::SharedString& name : gallery_channel_names())
        texts.emplace_back(name.str());
    for (const char* corner : {"front left", "front right", "rear left", "rear right"}) {
        texts.push_back(std::string("Tyre temperature ") + corner);
        texts.push_back(std::string("Wheel speed ") + corner);
    }
    texts.insert(texts.end(), {"Gear", "Lateral acceleration", "Longitudinal acceleration",
                               "Oil pressure", "Water temperature", "Fuel level"});
    return texts;
}

}  // namespace

// Builds the list and the string that holds the last choice, then joins them by a subscription.
// The result is shared so that a renderer can keep it from frame to frame, and the subscription is
// stored in it to live as long as the list it listens to.
std::shared_ptr<ListSample> make_list_sample(kui::Window& window, kui::App& app) {
    auto list = ChannelList::make(TextListDelegate(channel_texts()), window, app);
    app.update(list, [](ChannelList& s, ChannelList::Cx& cx) { s.set_searchable(true, cx); });
    const ChannelList& state = app.read(list);
    state.focus_handle.tab_stop(true);
    app.read(state.query_input).focus_handle.tab_stop(true);
    auto chosen = app.new_entity_with(std::string());
    // The sample starts with an empty subscription, which is filled just below. The handler
    // captures the chosen entity and not the sample, so it adds no reference back to the object
    // that holds the subscription.
    auto sample = std::make_shared<ListSample>(ListSample{list, chosen, {}});
    sample->confirmed = app.subscribe<ListEvent>(
        list, [chosen](const kui::Entity<ChannelList>& from, const ListEvent& event, kui::App& a) {
            // get_if gives null for the other kinds of list event, so those leave the last choice
            // as it was.
            const auto* confirmed = std::get_if<ListConfirmed>(&event);
            if (!confirmed)
                return;
            // The delegate is read when the event arrives, not when the handler is made, so the
            // row is looked up in the list as it is then.
            const TextListDelegate& rows = a.read(from).delegate;
            // Rows count from zero, so with 3 rows shown, 0 to 2 pass and 3 is dropped without
            // touching the choice.
            if (confirmed->index.row >= rows.shown())
                return;
            // The text is taken into a string of its own before the update, since rows refers into
            // state held by the app, which the next call changes.
            std::string text = rows.text_at(confirmed->index.row);
            a.update(chosen, [&](std::string& c, kui::Context<std::string>&) { c = text; });
            // The caption that shows the choice is built while the gallery draws, so the windows
            // have to be drawn again.
            a.refresh_windows();
        });
    return sample;
}

kui::AnyElement list_sample_box(const ListSample& sample, kui::App& app) {
    // A press anywhere in the box puts the keyboard in its search field, where typing filters
    // and up, down, Enter and Escape move, confirm and cancel.
    kui::FocusHandle search = app.read(app.read(sample.list).query_input).focus_handle;
    kui::Div box = kui::div();
    box.id("gallery-list")
        .w(kui::px(list_width_px))
        .h(kui::px(list_height_px))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(design::design_color("floating"))
        .text_color(design::design_color("foreground"))
        .overflow_hidden()
        .on_mouse_down(kui::MouseButton::left, [search](const kui::MouseDownEvent&, kui::Window& w,
                                                        kui::App&) { w.focus(search); })
        .child(List<TextListDelegate>(sample.list).search_placeholder("Search channels"));
    return kui::into_any(std::move(box));
}

namespace {

// Beside the plain row, the other rows set one flag apiece, so the look of a state is seen without
// another mixed in. The flags are fixed, and pressing a row changes none of them here.
kui::AnyElement item_rows() {
    struct Row {
        const char* id;
        const char* text;
        bool selected;
        bool checked;
        bool disabled;
    };
    // Keep this order in step with the caption in lists_sample, which names the states from top to
    // bottom.
    const Row rows[] = {
        {"item-plain", "Speed", false, false, false},
        {"item-selected", "Throttle", true, false, false},
        {"item-checked", "Brake", false, true, false},
        {"item-disabled", "Steering", false, false, true},
    };
    kui::Div column = kui::div();
    column.flex().flex_col().w(kui::px(list_width_px)).bg(design::design_color("floating"));
    for (const Row& r : rows)
        column.child(SearchableListItemElement(r.id)
                         .selected(r.selected)
                         .checked(r.checked)
                         .disabled(r.disabled)
                         .child(kui::text(r.text)));
    return kui::into_any(std::move(column));
}

}  // namespace

// The sample is made once, before the renderer, and captured by it. Making it inside the lambda
// would give a new list on each draw and lose the search text and the choice.
GallerySampleRenderer lists_sample(kui::Window& window, kui::App& app) {
    std::shared_ptr<ListSample> sample = make_list_sample(window, app);
    return [sample](Gallery&, kui::Window&, kui::Context<Gallery>& cx) {
        kui::App& a = cx.app();
        const std::string& chosen = a.read(sample->chosen);
        // The string is empty until a row is confirmed. Confirming "Gear" turns the caption into
        // "Searchable list: Gear".
        std::string caption = chosen.empty() ? "Searchable list" : "Searchable list: " + chosen;
        kui::Div row = gallery_row();
        row.items_start()
            .child(gallery_sample(kui::SharedString(caption), list_sample_box(*sample, a)))
            .child(gallery_sample("Item rows: plain, selected, checked, disabled", item_rows()));
        return kui::into_any(std::move(row));
    };
}

namespace {

std::string lap_time(int lap) {
    // The remainder scatters the times but gives the same ones on each run. Lap 1 adds 7919 % 2400
    // = 719, so 93137 becomes 1:33.137. The sum stays within 92418 and 94817, which is why the
    // minute can be a fixed 1.
    int thousandths = 92418 + (lap * 7919) % 2400;
    std::string ms = std::to_string(thousandths % 1000);
    // Lap 9 comes to 94089, whose remainder is 89. Without the padding it would read 1:34.89 and
    // not 1:34.089.
    ms.insert(0, 3 - ms.size(), '0');
    std::string s = std::to_string(thousandths / 1000 - 60);
    s.insert(0, 2 - s.size(), '0');
    return "1:" + s + "." + ms;
}

kui::Div lap_column() {
    kui::Div column = kui::div();
    column.flex().flex_col().w(kui::px(scroll_box_px)).h(kui::px(scroll_box_px));
    for (int lap = 1; lap <= lap_rows; ++lap) {
        kui::Div row = kui::div();
        // Shrinking is off so that the rows keep their 28 px. Otherwise the flex column could
        // squeeze them towards its own height and take away the overflow that scrolling needs.
        row.flex()
            .flex_row()
            .flex_shrink(0)
            .justify_between()
            .items_center()
            .h(kui::px(lap_row_px))
            .px(kui::px(8))
            .bg(design::design_color(lap % 2 ? "panel" : "app"))
            .child(gallery_role_text("Lap " + std::to_string(lap), TypeRole::TableText))
            .child(gallery_role_text(lap_time(lap), TypeRole::TableNumber));
        column.child(std::move(row));
    }
    return column;
}

kui::Div sector_strip() {
    kui::Div strip = kui::div();
    // The width is set on the strip itself, and its chips refuse to shrink, so they run past its
    // right edge.
    strip.flex().flex_row().gap(kui::px(4)).w(kui::px(2 * scroll_box_px)).h(kui::px(48));
    for (int sector = 1; sector <= sector_chips; ++sector)
        strip.child(kui::div()
                        .flex()
                        .items_center()
                        .justify_center()
                        .flex_shrink(0)
                        .w(kui::px(chip_width_px))
                        .h(kui::px(36))
                        .rounded(kui::px(4))
                        .bg(design::design_color("hover"))
                        .child(gallery_role_text("S" + std::to_string(sector), TypeRole::L2)));
    return strip;
}

}  // namespace

// Nothing is captured, as the laps and chips come from constants. The column keeps the scrollbar's
// default showing, while the strip asks for it to be shown always.
GallerySampleRenderer scrolling_sample(kui::Window&, kui::App&) {
    return [](Gallery&, kui::Window&, kui::Context<Gallery>&) {
        kui::Div row = gallery_row();
        row.items_start()
            .child(gallery_sample("Vertical, shown while scrolling",
                                  kui::into_any(Scrollable(lap_column(), ScrollbarAxis::Vertical))))
            .child(
                gallery_sample("Horizontal, always shown",
                               kui::into_any(Scrollable(sector_strip(), ScrollbarAxis::Horizontal)
                                                 .show(ScrollbarShow::Always))));
        return kui::into_any(std::move(row));
    };
}

}  // namespace orsolt::ui::testing
