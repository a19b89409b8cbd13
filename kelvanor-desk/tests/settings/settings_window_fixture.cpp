/*
 * Runs the main window inside a test application and gives the tests helpers that act on it and
 * read it back. The constructor sets up the widget kit, storage, shortcuts and settings dialog
 * before it opens the window with one page. Input helpers send events to that window and then
 * settle it, so that the next read sees the result. Reading helpers draw a frame and take texts or
 * buttons from it. Text and button positions hold for one frame only, so they are looked up again
 * after a change.
 */
#include "settings/settings_window_fixture.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {
namespace {

// The record is the page's whole state. A record without a name draws an empty text instead of
// failing.
struct NamedPage {
    root::Json record;
    kui::AnyElement render(kui::Window&, kui::Context<NamedPage>&) {
        return kui::into_any(
            kui::div().child(kui::text(kui::SharedString(record.value("name", std::string())))));
    }
};

// The callbacks that take a view downcast it to NamedPage and dereference the result, so they may
// be given only views that `build` made. The callbacks set to {} are ones these plain pages don't
// provide.
root::PageLink named_page_link() {
    return {
        .build =
            [](const root::Json& record, kui::Window&, kui::App& app) {
                return kui::to_any_view(app.new_entity_with(NamedPage{record}));
            },
        .record = [](const kui::AnyView& view,
                     const kui::App& app) { return view.downcast<NamedPage>()->read(app).record; },
        .shared_record = {},
        .name =
            [](const kui::AnyView& view, const kui::App& app) {
                return view.downcast<NamedPage>()->read(app).record.value("name", std::string());
            },
        .rename =
            [](const kui::AnyView& view, std::string name, kui::App& app) {
                app.update(*view.downcast<NamedPage>(),
                           [&](NamedPage& page, kui::Context<NamedPage>& cx) {
                               // The name is changed inside the record, so the `name` and `record`
                               // callbacks and the drawing agree; notify then asks for a new
                               // frame.
                               page.record["name"] = std::move(name);
                               cx.notify();
                           });
            },
        .apply = {},
        .tab_label = {},
        .empty_page =
            [](std::string name) {
                // A random id keeps two pages with the same name apart.
                return root::Json{{"id", application::Uuid::random_v4().to_string()},
                                  {"name", std::move(name)},
                                  {"rows", root::Json::array()}};
            },
        .basic_telemetry_page = {},
        .summary = {},
        .configure = {},
        .export_page = {},
        .focus_handle = {},
        .stop_trace_loads = {},
    };
}

}  // namespace

SettingsWindowFixture::SettingsWindowFixture(bool telemetry_pages) : app(test_app.app()) {
    // The overrides are not tied to this fixture's app, so they are cleared here and again in the
    // destructor; a shortcut changed by one test would otherwise reach the next.
    replace_shortcut_overrides({});
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    // Storage reads the temporary folder and gets the fixture's own writer. In the header,
    // `folder` and `writer` are declared before `test_app`, so they are destroyed after the app
    // that uses them; keep that order.
    init_app_globals(app, PersistentStorage::load_from(
                              {.own = folder.path(), .installed = std::nullopt}, writer));
    if (!app.has_global<AppSettingsRevision>())
        register_app_settings_revision(app);
    register_shortcut_bindings(app);
    install_settings_window(app);
    const root::PageLink pages = telemetry_pages ? telemetry_page_link() : named_page_link();
    // Kept because add_page later makes its records with the same link that the window was opened
    // with.
    pages_ = pages;
    root::LayoutRecord layout{.pages = {pages.empty_page("Laps")}, .active = 0};
    handle = *open_main_window(
        app, {.files_panel = {}, .pages = pages, .initial_layout = std::move(layout)});
    // A fixed size gives the same layout, and so the same need to scroll, in every test.
    window().resize({1400, 900});
    test_app.draw(handle);
}

// The window closes first, and the flush then waits up to 30 seconds for outstanding writes. It
// has to happen in this body, because the folder member is destroyed right after it.
SettingsWindowFixture::~SettingsWindowFixture() {
    app.close_window(handle);
    EXPECT_TRUE(app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30)));
    replace_shortcut_overrides({});
}

SettingsViewRef SettingsWindowFixture::open(SettingsTab tab) {
    (void)app.update_window(handle,
                            [&](kui::Window& w, kui::App& a) { open_settings_window(tab, w, a); });
    // The dialog has to be settled before its view is looked up, so that the returned view already
    // has bounds from a drawn frame.
    settle();
    return settings_view_of(window(), app);
}

// Pending work runs first because it may change what is drawn. The second draw lets anything set
// while drawing the first frame, such as measured bounds, take effect.
void SettingsWindowFixture::settle() {
    test_app.run_until_parked();
    test_app.draw(handle);
    test_app.draw(handle);
}

// Sends one keystroke per byte, so the text must be ASCII. A space goes by its key name, and the
// window settles once, after the last character.
void SettingsWindowFixture::type(std::string_view text) {
    for (const char c : text)
        test_app.simulate_keystroke(handle, c == ' ' ? std::string("space") : std::string(1, c));
    settle();
}

bool SettingsWindowFixture::key(std::string_view keystroke) {
    const bool handled = test_app.simulate_keystroke(handle, keystroke);
    settle();
    return handled;
}

std::vector<std::string> SettingsWindowFixture::drawn_texts() {
    test_app.draw(handle);
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
        texts.push_back(text->line.text());
    return texts;
}

// The whole drawn text must be equal; a part of a longer text doesn't count.
bool SettingsWindowFixture::shown(std::string_view text) {
    const auto texts = drawn_texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Scrolls the settings page, as a user turning the wheel would, until `text` is inside it; false
// when it already is (or no page is shown).
bool SettingsWindowFixture::bring_into_page(const kui::TextPrimitive& text) {
    const SettingsViewRef view = settings_view_of(window(), app);
    if (!view)
        return false;
    const kui::Bounds page = view->page_scroll.bounds();
    const float top = text.origin.y;
    const float bottom = top + text.line_height;
    const kui::Point offset = view->page_scroll.offset();
    // A page without height has not been laid out, so there is nothing to scroll in. Only the
    // vertical position is compared.
    if (page.size.height <= 0 || (top >= page.origin.y && bottom <= page.bottom()))
        return false;
    // For a page from 100 to 700, a text at 60 gives +40, which lines up the tops, and a text
    // ending at 770 gives -70, which lines up the bottoms.
    const float shift = top < page.origin.y ? page.origin.y - top : page.bottom() - bottom;
    view->page_scroll.set_offset({offset.x, offset.y + shift});
    // True tells the caller that the offset has changed: `text` still has its old position, so a
    // frame must be drawn and the text found again before a click.
    return true;
}

void SettingsWindowFixture::scroll_page_to_end() {
    test_app.draw(handle);
    if (const SettingsViewRef view = settings_view_of(window(), app)) {
        // Offsets run from 0 down to minus the maximum, so a page that can scroll by 300 has its
        // end at -300. The draw before this makes the maximum fit the current content.
        view->page_scroll.set_offset({0, -view->page_scroll.max_offset().height});
        test_app.draw(handle);
    }
}

bool SettingsWindowFixture::click_text(std::string_view wanted) {
    // A text below the page's fold is scrolled to first; the offset is clamped, so a few turns
    // at most.
    constexpr int scroll_turns = 3;
    // Turns 0 to 2 may scroll and start over, and turn 3 clicks wherever the text is. This lets a
    // text outside the page, which scrolling can't bring in, still be clicked.
    for (int turn = 0; turn <= scroll_turns; ++turn) {
        test_app.draw(handle);
        const kui::TextPrimitive* found = nullptr;
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted) {
                found = text;
                break;
            }
        if (found == nullptr)
            return false;
        if (turn < scroll_turns && bring_into_page(*found))
            continue;
        // Two pixels in from the left edge and half a line down lies on the text even when it is
        // very short.
        const kui::Point at{found->origin.x + 2, found->origin.y + found->line_height / 2};
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
        return true;
    }
    return false;
}

const kui::Window::AccessNode* SettingsWindowFixture::button(std::string_view label) {
    test_app.draw(handle);
    // The loop runs on after a match so that the last one wins. The pointer leads into the
    // window's own node list, so use it before the next frame is drawn.
    const kui::Window::AccessNode* found = nullptr;
    for (const auto& node : window().access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
            found = &node;
    return found;
}

bool SettingsWindowFixture::click_button(std::string_view label) {
    const auto* node = button(label);
    if (node == nullptr)
        return false;
    // The point is copied out first because the events that follow may redraw the window and leave
    // `node` pointing at nothing.
    const kui::Point at = node->bounds.center();
    test_app.simulate_mouse_move(handle, at);
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    settle();
    return true;
}

bool SettingsWindowFixture::scroll_at_text(std::string_view wanted, float pixels) {
    test_app.draw(handle);
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>()) {
        if (text->line.text() != wanted)
            continue;
        // The wheel turns over the first drawn match, and the page isn't scrolled to reach it: a
        // text that is not drawn gives false. A value of 50 is sent as a delta of -50.
        const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
        window().dispatch_scroll_wheel(
            {.position = at, .delta = kui::ScrollDelta::pixels({0, -pixels}), .modifiers = {}});
        settle();
        return true;
    }
    return false;
}

std::size_t SettingsWindowFixture::dialog_count() {
    return orsolt::ui::Root::read(window(), app).dialog_count();
}

kui::EntityId SettingsWindowFixture::add_page(std::string name) {
    kui::EntityId id = 0;
    (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
        auto root = *root::root_of_window(w, a);
        a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            // add_page returns the new page's index, which is used at once to read its entity id,
            // before layout_changed is told of the addition.
            const std::size_t index = view.add_page(pages_.empty_page(name), w, cx);
            id = view.pages()[index].view.entity_id();
            view.layout_changed(w, cx);
        });
    });
    settle();
    return id;
}

void SettingsWindowFixture::remove_page(kui::EntityId page) {
    (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
        auto root = *root::root_of_window(w, a);
        a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            // Callers know a page by its entity id, but the root removes it by its sequence, so
            // the entry is searched for. An unknown id changes nothing.
            for (const root::PageEntry& entry : view.pages())
                if (entry.view.entity_id() == page) {
                    view.remove_page(entry.sequence, w, cx);
                    // Leaves at once, since the removal changes the list that this loop is walking
                    // through.
                    return;
                }
        });
    });
    settle();
}

}  // namespace kelvanor::desk::testing
