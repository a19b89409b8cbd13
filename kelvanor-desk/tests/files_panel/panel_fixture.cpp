/*
 * Opens a files panel in a test window and gives tests the means to drive it and read back what it
 * shows. A constructor prepares the app's shared state, creates the panel, opens a window around
 * it and draws a first frame. Outings then come in through a file load or a ready file handle, and
 * both paths end in settling, which runs the queued work, steps the test clock and draws. Lookups
 * of nodes and texts draw again first, while dialogs and notifications are read from the window's
 * root without a draw.
 */
#include "files_panel/panel_fixture.hpp"

#include <chrono>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk::testing {

namespace {

// Installs the app-wide state before a panel exists. The constructors call it while initialising
// the app member, so it has run by the time the panel is created from that member.
kui::App& prepared(kui::TestApp& test_app) {
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init(app);
    install_lap_data_updates(app);
    install_selected_laps(app);
    install_track_state(app);
    install_cursor(app);
    return app;
}

// The window's view: the panel, with the root's layers (dialogs, notifications) over it as
// the main window draws them.
struct PanelHost {
    kui::Entity<FilesPanel> panel;
    std::optional<kui::AnyView> beside{};
    kui::AnyElement render(kui::Window& window, kui::Context<PanelHost>& cx) {
        auto view = kui::div();
        view.relative_position().size_full();
        if (!beside) {
            view.child(kui::to_any_view(panel));
        } else {
            view.flex().flex_row();
            view.child(kui::div().w(kui::px(420)).h_full().child(kui::to_any_view(panel)));
            view.child(kui::div().flex_grow().h_full().child(*beside));
        }
        // Appended after the content, so that dialogs and notifications lie over the panel and the
        // view beside it.
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

kui::WindowHandle open_panel_window(kui::App& app, const kui::Entity<FilesPanel>& panel,
                                    kui::Size size, const PanelWindow::BesideView& beside = {}) {
    kui::WindowOptions options;
    options.size = size;
    // The builder holds the beside callback by reference, so it has to run before this function
    // returns. The panel entity is captured by value.
    return *app.open_window(options, [panel, &beside](kui::Window& w, kui::App& a) {
        PanelHost host{.panel = panel};
        if (beside)
            host.beside = beside(a);
        auto entity = a.new_entity_with(std::move(host));
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(entity), w, a));
    });
}

// Texts of faded elements (a disabled button) lie in the opacity group they are blended from.
void add_texts_within(const kui::Scene& scene, kui::Bounds bounds, std::vector<std::string>& out) {
    // A text counts as inside by one point, 1 to the right of its origin and half a line down:
    // with origin (10, 20) and line height 16 that is (11, 28). A text that starts inside but runs
    // past the right edge is therefore still included.
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* group = std::get_if<kui::OpacityGroup>(&item); group && group->content)
            add_texts_within(*group->content, bounds, out);
        else if (const auto* text = std::get_if<kui::TextPrimitive>(&item);
                 text &&
                 bounds.contains({text->origin.x + 1, text->origin.y + text->line_height / 2}))
            out.push_back(text->line.text());
    }
}

}  // namespace

PanelWindow::PanelWindow(kui::Size size, bool platform_windows)
    : test_app(kui::TestAppOptions{.platform_windows = platform_windows}),
      app(prepared(test_app)),
      panel(create_files_panel(app)),
      handle(open_panel_window(app, panel, size)),
      window(test_app.window(handle)) {
    test_app.draw(handle);
}

PanelWindow::PanelWindow(kui::Size size, BesideView beside)
    : app(prepared(test_app)),
      panel(create_files_panel(app)),
      handle(open_panel_window(app, panel, size, beside)),
      window(test_app.window(handle)) {
    test_app.draw(handle);
}

LoadFileResult PanelWindow::load(const std::filesystem::path& path) {
    std::optional<LoadFileResult> result;
    load_telemetry_file(app, path, [&](LoadFileResult r) { result = std::move(r); });
    settle();
    // Still empty when settling ended without the callback having run; the test then gets an error
    // instead of reading an empty optional.
    if (!result)
        return std::unexpected(std::string("the load never finished"));
    return *result;
}

kui::Entity<LoadedOuting> PanelWindow::add(telemetry::FileHandle file, std::string name) {
    // Laps are detected before the handle is moved into the outing, and stamped with the
    // generation of the track they were timed against.
    auto detected = detect_outing_laps(file, current_track_handle(app));
    detected.track_generation = current_track_generation(app);
    auto outing = create_loaded_outing(app, std::move(file), name, std::move(detected));
    app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, outing);
    });
    settle();
    return outing;
}

// Waits at most 8 frames of 16 ms, 128 ms on the test clock, so a panel that keeps settling cannot
// hang a test.
void PanelWindow::settle() {
    test_app.run_until_parked();
    // The panel settles its bests a frame after the change that asked for it, and once more
    // when the outings changed while it did.
    for (int pass = 0; pass < 8 && state().settling; ++pass)
        test_app.advance_clock(std::chrono::milliseconds(16));
    test_app.draw(handle);
}

const SelectedLaps& PanelWindow::selection() {
    return app.read(app.global<SelectedLapsEntity>().entity);
}

const kui::Window::AccessNode* PanelWindow::node(kui::AccessRole role, std::string_view label) {
    test_app.draw(handle);
    // The first match wins, and the pointer refers into the window's own list: use it before
    // drawing again.
    for (const auto& n : window.access_nodes())
        if (n.info.role == role && n.info.label.view() == label)
            return &n;
    return nullptr;
}

const kui::Window::AccessNode* PanelWindow::lap_row(kui::EntityId lap) {
    // The label carries the entity id, not the lap's number within its outing.
    return node(kui::AccessRole::list_item, "lap " + std::to_string(lap));
}

void PanelWindow::click(const kui::Window::AccessNode& node) {
    // The centre is worked out before any event is sent, since handling one may redraw and replace
    // the node.
    const kui::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                        node.bounds.origin.y + node.bounds.size.height / 2};
    test_app.simulate_mouse_move(handle, at);
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    settle();
}

std::vector<std::string> PanelWindow::texts() {
    test_app.draw(handle);
    std::vector<std::string> all;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        all.push_back(text->line.text());
    return all;
}

std::vector<std::string> PanelWindow::texts_within(kui::Bounds bounds) {
    test_app.draw(handle);
    std::vector<std::string> inside;
    add_texts_within(window.scene(), bounds, inside);
    return inside;
}

std::size_t PanelWindow::dialog_count() {
    return orsolt::ui::Root::read(window, app).dialogs().size();
}

std::vector<std::string> PanelWindow::notifications() {
    std::vector<std::string> messages;
    const auto& list = orsolt::ui::Root::read(window, app).notification_list();
    for (const auto& note : list.read(app).notifications()) {
        const auto& message = note.read(app).message;
        // A notification without a message gives an empty string, so the result keeps one entry
        // per notification.
        messages.emplace_back(message ? std::string(message->view()) : std::string());
    }
    return messages;
}

std::filesystem::path testdata(std::string_view relative) {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / relative;
}

}  // namespace kelvanor::desk::testing
