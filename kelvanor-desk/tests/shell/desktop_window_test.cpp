#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/components/pointer_held.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/files_panel/files_toolbar.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/page/add_dialogs.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/page/page_drag.hpp"
#include "kelvanor-desk/page/page_script_settings_target.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/root/expanded_view.hpp"
#include "kelvanor-desk/root/page_columns.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/video_toggle_button.hpp"
#include "kelvanor-desk/settings/page_events_entry.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/shell/lap_highlight_actions.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/shell/workspace_history_window.hpp"
#include "kelvanor-desk/shell/workspace_hooks.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "kelvanor-desk/video/video_popout.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "state/state_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

// The program's own main window: the real files panel and the "Basic Telemetry" page.
struct DesktopWindow {
    std::filesystem::path folder;
    PreferencesWriter writer{[this] { return folder; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};

    // The persistence folder inside the test's own folder, so the workspace store beside it is too.
    // `with_video`: the video panel is there before the window opens, as in the program.
    explicit DesktopWindow(const std::filesystem::path& own, bool with_video = false)
        : folder(own / "persistence") {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        register_shortcut_bindings(app);
        init_app_globals(
            app, PersistentStorage::load_from({.own = folder, .installed = std::nullopt}, writer));
        install_lap_highlight_actions(app);
        install_settings_window(app);
        install_pointer_held(app);
        if (with_video)
            install_video_panel(app);
        register_history_steps(app);
        handle = *open_main_window(app, main_window_neighbours(app));
        window().resize({1440, 900});
        install_workspace_hooks(app, handle);
        open_last_workspace(app);
        attach_workspace_history(app, handle);
        settle();
        // The state as it opened becomes the history's base once it has been quiet.
        test_app.advance_clock(history_quiet_time);
    }
    const root::Root& root() { return root::root_of_window(handle, app)->read(app); }
    ~DesktopWindow() {
        app.close_window(handle);
        // As the program's quit does: what was saved is on disk before a next run reads it.
        if (const auto& writer = app.global<WorkspacesEntity>().entity.read(app).writer) {
            EXPECT_TRUE(writer->flush(std::chrono::seconds(30)));
        }
        EXPECT_TRUE(
            app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30)));
    }
    kui::Window& window() { return test_app.window(handle); }
    const SelectedLaps& laps() { return app.global<SelectedLapsEntity>().entity.read(app); }
    kui::Entity<TelemetryPage> active_page() {
        return *root().pages()[root().active_page()].view.downcast<TelemetryPage>();
    }
    bool right_click(std::string_view label) {
        test_app.draw(handle);
        for (const auto& node : window().access_nodes()) {
            if (node.info.label.view() != label)
                continue;
            const kui::Point at{node.bounds.origin.x + 4, node.bounds.origin.y + 4};
            kui::MouseDownEvent down;
            down.button = kui::MouseButton::right;
            down.position = at;
            window().dispatch_mouse_down(down);
            kui::MouseUpEvent up;
            up.button = kui::MouseButton::right;
            up.position = at;
            window().dispatch_mouse_up(up);
            settle();
            return true;
        }
        return false;
    }
    // Clicks the control the person finds by this name, as a press and a release over it.
    bool click_label(std::string_view label) {
        test_app.draw(handle);
        for (const auto& node : window().access_nodes()) {
            if (node.info.label.view() != label)
                continue;
            const kui::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                                node.bounds.origin.y + node.bounds.size.height / 2};
            test_app.simulate_mouse_down(handle, at);
            test_app.simulate_mouse_up(handle, at);
            settle();
            return true;
        }
        return false;
    }
    void key(std::string_view keystroke) {
        EXPECT_TRUE(test_app.simulate_keystroke(handle, keystroke)) << keystroke;
        settle();
    }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Clicks the text drawn last (on top, as a menu over the page), as the user sees it.
    bool click_text(std::string_view wanted) {
        test_app.draw(handle);
        const auto texts = window().scene().all<kui::TextPrimitive>();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            const kui::TextPrimitive* text = *it;
            if (text->line.text() == wanted) {
                const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
                test_app.simulate_mouse_down(handle, at);
                test_app.simulate_mouse_up(handle, at);
                settle();
                return true;
            }
        }
        return false;
    }
};

struct BlankMenu {};

// An undo asked while an in-window menu is open over the pages: with the keyboard on the pages
// the menu closes and the step is taken; with the keyboard elsewhere the step waits.
TEST(DesktopWindow, AStepWithTheKeyboardOnThePagesClosesAMenuOverThemElseTheMenuHoldsIt) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    w.app.update(w.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& s, kui::Context<AppSettings>& cx) {
                     set_unit_set(s, cx, UnitSet::Imperial);
                 });
    w.test_app.advance_clock(2 * history_quiet_time);
    ASSERT_EQ(testing::undo_steps(w.app), 1U);
    const auto menu = orsolt::ui::Root::read(w.window(), w.app).fallback_menu_overlay();
    const auto open_menu = [&] {
        auto blank = w.app.new_entity_with(BlankMenu{});
        w.app.update(menu, [&](orsolt::ui::FallbackMenuOverlay& overlay,
                               kui::Context<orsolt::ui::FallbackMenuOverlay>& cx) {
            overlay.show(kui::AnyView(blank, [](kui::Window&,
                                                kui::App&) { return kui::into_any(kui::div()); }),
                         cx);
        });
    };
    const auto menu_open = [&] { return menu.read(w.app).menu().has_value(); };

    open_menu();
    const kui::FocusHandle elsewhere;
    w.window().focus(elsewhere);
    ASSERT_FALSE(w.root().page_has_focus(w.window(), w.app));
    History::step(w.app, HistoryDirection::backward, w.handle);
    EXPECT_EQ(read_app_settings(w.app).unit_set, UnitSet::Imperial) << "the menu holds the step";
    EXPECT_TRUE(menu_open());

    w.window().blur();
    w.settle();  // the window gives the keyboard back to the pages
    ASSERT_TRUE(w.root().page_has_focus(w.window(), w.app));
    w.key("secondary-z");
    EXPECT_EQ(read_app_settings(w.app).unit_set, UnitSet::Metric);
    EXPECT_FALSE(menu_open()) << "the menu closed before the step";
}

// The active tab's pencil opens the page's name editor; the confirmed name renames the page
// through the page list, so undo and redo bring either name back.
TEST(DesktopWindow, AKeyBindingFileCanNameTheRootsAndThePagesActions) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    for (const char* name : {"LoadTelemetry", "AddTelemetryPage", "AddPlot", "CancelEdit"})
        EXPECT_TRUE(w.app.actions().build(name, nlohmann::json())) << name;
}

TEST(DesktopWindow, APageRenamedInItsTabIsUndoneAndRedoneByTheKeys) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    auto page_name = [&] { return w.active_page().read(w.app).name; };
    ASSERT_EQ(page_name(), "Basic Telemetry");
    bool clicked = false;
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.label.view() != "Rename")
            continue;
        const kui::Point at{node.bounds.origin.x + 2, node.bounds.origin.y + 2};
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        clicked = true;
        break;
    }
    ASSERT_TRUE(clicked) << "the active tab shows its pencil";
    w.settle();
    for (const char* key : {"secondary-a", "backspace", "shift-l", "a", "p", "s"})
        w.key(key);
    // Enter reaches the name editor, which lets the key go on after it took the name.
    (void)w.test_app.simulate_keystroke(w.handle, "enter");
    w.settle();
    EXPECT_EQ(page_name(), "Laps");
    EXPECT_FALSE(w.active_page().read(w.app).renaming);
    w.key("secondary-z");
    EXPECT_EQ(page_name(), "Basic Telemetry");
    w.key("secondary-shift-z");
    EXPECT_EQ(page_name(), "Laps");
}

// A plot's settings changed through its panel, and the unit set changed after, are two steps
// of the workspace history that the keys take back one at a time.
TEST(DesktopWindow, APlotsSettingsAndTheUnitsAreUndoneAsStepsOfTheWorkspace) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    auto plot = [&] {
        for (const PageRow& row : w.active_page().read(w.app).rows)
            if (row.kind == RowKind::Plot)
                return *row.plot.view.downcast<TelemetryPlot>();
        throw std::runtime_error("no plot");
    };
    auto color = [&] { return plot().read(w.app).to_persisted().axes.at(0).color_index; };
    auto press = [&](std::string_view label) {
        w.test_app.draw(w.handle);
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label) {
                w.test_app.simulate_mouse_down(w.handle, node.bounds.center());
                w.test_app.simulate_mouse_up(w.handle, node.bounds.center());
                w.settle();
                return true;
            }
        return false;
    };
    const auto before = color();
    plot().read(w.app).row_actions().open_settings(w.window(), w.app);
    w.settle();
    ASSERT_TRUE(press("Choose color"));  // the axis colour, the first picker
    ASSERT_TRUE(press(before == 4U ? "Color 6" : "Color 5"));
    ASSERT_TRUE(press("Done"));
    const auto edited = color();
    ASSERT_NE(edited, before);
    w.test_app.advance_clock(2 * history_quiet_time);
    w.app.update(w.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& s, kui::Context<AppSettings>& cx) {
                     set_unit_set(s, cx, UnitSet::Imperial);
                 });
    w.test_app.advance_clock(2 * history_quiet_time);
    EXPECT_EQ(testing::undo_steps(w.app), 2U);

    w.key("secondary-z");
    EXPECT_EQ(read_app_settings(w.app).unit_set, UnitSet::Metric);
    EXPECT_EQ(color(), edited);
    w.key("secondary-z");
    EXPECT_EQ(color(), before) << "the plot's settings were one step";
    w.key("secondary-shift-z");
    EXPECT_EQ(color(), edited);
}

// The page's edits that its drop targets, its side column and its settings make, each through
// the page's own operation: each is one step of the workspace history, which one undo takes back
// alone (the edit before it stays) and redo brings back.
TEST(DesktopWindow, EachEditOfAPageIsOneStepThatUndoTakesBackAlone) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    // An undo may build the page again: each edit is made on the page the window shows then.
    const auto page = [&] { return w.active_page(); };
    const auto on_page =
        [&](const std::function<void(TelemetryPage&, kui::Context<TelemetryPage>&)>& edit) {
            w.app.update(page(), edit);
        };
    const auto column_widgets = [&](std::size_t row) {
        return *page().read(w.app).column_rows.at(row).widgets;
    };
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Edit> edits = {
        {"an events widget added to the side column",
         [&] {
             on_page([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.add_item_of_kind(AddItemKind::Events, p.pending_column_row_view(cx).id(),
                                    w.window(), cx);
             });
         }},
        {"a second row of the side column",
         [&] {
             on_page([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.add_item_of_kind(AddItemKind::Events, p.pending_column_row_view(cx).id(),
                                    w.window(), cx);
             });
         }},
        {"the side column's rows reordered",
         [&] {
             on_page([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.move_row_to_column({.kind = RowKind::Widgets,
                                       .view = p.column_rows.at(1).view_id(),
                                       .page = page().downgrade()},
                                      0, cx);
             });
         }},
        {"a widget added beside another",
         [&] {
             on_page([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.add_item_of_kind(AddItemKind::Events, column_widgets(0).id(), w.window(), cx);
             });
         }},
        {"a widget dragged out of its row of two to a row of its own",
         [&] {
             const auto row = column_widgets(0);
             const DraggedWidget dragged{.widget = row.read(w.app).widgets.back(),
                                         .source = row.downgrade(),
                                         .page = page().downgrade()};
             on_page([&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                 p.move_widget_to_new_row(dragged, 0, cx);
             });
         }},
        {"the page's event marker filter",
         [&] {
             set_page_filter_rules(page().read(w.app).events_state, page().downgrade(),
                                   {EventFilter{.text = "Pit"}}, w.app);
         }},
        {"the page's own script setting",
         [&] {
             const PageScriptSettingsTarget target{page().downgrade()};
             ASSERT_TRUE(target.apply({{"gain", SettingValue::make(2.0, std::nullopt)}}, w.app));
         }},
    };
    const auto kept_pages = [&] { return capture_workspace_document(w.app)["layout"]; };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const application::Json before = kept_pages();
        const std::size_t steps = testing::undo_steps(w.app);
        edit.make();
        w.settle();
        const application::Json after = kept_pages();
        ASSERT_TRUE(after != before) << "the edit changed the page";
        w.test_app.advance_clock(2 * history_quiet_time);
        EXPECT_EQ(testing::undo_steps(w.app), steps + 1);

        w.key("secondary-z");
        EXPECT_TRUE(kept_pages() == before) << "one undo takes back this edit and no other";
        w.test_app.advance_clock(2 * history_quiet_time);
        w.key("secondary-shift-z");
        EXPECT_TRUE(kept_pages() == after) << "redo brings it back";
        w.test_app.advance_clock(2 * history_quiet_time);
    }
}

// The window's hover layer draws the row controls of the active page's plots, the side column's
// too: every plot leaves its controls to the layer, each column flags its own last plot row, and
// each plot's "Expand" lies over that plot.
TEST(DesktopWindow, TheHoverLayerDrawsTheControlsOfThePlotsOfBothColumns) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const kui::Entity<TelemetryPage> page = w.active_page();
    const auto plots_of = [&](const std::vector<PageRow>& rows) {
        std::vector<kui::Entity<TelemetryPlot>> plots;
        for (const PageRow& row : rows)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                plots.push_back(*plot);
        return plots;
    };
    const auto main_plots = plots_of(page.read(w.app).rows);
    ASSERT_GE(main_plots.size(), 2U);
    w.app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.move_row_to_column(
            {.kind = RowKind::Plot, .view = main_plots[0].id(), .page = page.downgrade()}, 0, cx);
    });
    for (int frame = 0; frame < 3; ++frame)
        w.settle();
    ASSERT_EQ(plots_of(page.read(w.app).column_rows).size(), 1U);

    std::vector<kui::Point> expands;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Expand")
            expands.push_back(node.bounds.center());
    std::size_t flagged = 0;
    for (const auto* rows : {&page.read(w.app).rows, &page.read(w.app).column_rows}) {
        for (const kui::Entity<TelemetryPlot>& entity : plots_of(*rows)) {
            const TelemetryPlot& plot = entity.read(w.app);
            EXPECT_TRUE(plot.overlay_hosted()) << entity.id();
            flagged += plot.last_plot_row() ? 1 : 0;
            ASSERT_TRUE(plot.measured_bounds()) << entity.id();
            EXPECT_EQ(
                std::ranges::count_if(
                    expands, [&](kui::Point at) { return plot.measured_bounds()->contains(at); }),
                1)
                << entity.id();
        }
    }
    EXPECT_EQ(flagged, 2U) << "one per column";

    // Expanded, the column's plot is shown alone and draws its own controls, once.
    const kui::Entity<TelemetryPlot> column_plot = plots_of(page.read(w.app).column_rows).at(0);
    column_plot.read(w.app).row_actions().toggle_expanded(w.app);
    for (int frame = 0; frame < 3; ++frame)
        w.settle();
    ASSERT_EQ(page.read(w.app).selected_item, column_plot.id());
    EXPECT_FALSE(column_plot.read(w.app).overlay_hosted());
    const std::optional<kui::Bounds> expanded = column_plot.read(w.app).measured_bounds();
    ASSERT_TRUE(expanded);
    std::size_t minimize = 0;
    for (const auto& node : w.window().access_nodes())
        minimize += node.info.role == kui::AccessRole::button && node.info.label == "Minimize" &&
                    expanded->contains(node.bounds.center());
    EXPECT_EQ(minimize, 1U);
}

// The pages' saved forms are kept from one save to the next: an edit made after them is in the
// next save, also where the page itself does not hear of it (a plot's own change, a plot's
// settings, the units of script arguments, the lap details preferences).
TEST(DesktopWindow, EditsMadeAfterASaveAreInTheNextOne) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto save = [&] {
        save_workspace_now(w.app);
        w.settle();
        const Workspaces& workspaces = w.app.global<WorkspacesEntity>().entity.read(w.app);
        return workspaces.documents.at(*workspaces.active)->whole();
    };
    const auto plot = [&] {
        for (const PageRow& row : w.active_page().read(w.app).rows)
            if (row.kind == RowKind::Plot)
                return *row.plot.view.downcast<TelemetryPlot>();
        throw std::runtime_error("no plot");
    };
    const auto press = [&](std::string_view label) {
        w.test_app.draw(w.handle);
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label) {
                w.test_app.simulate_mouse_down(w.handle, node.bounds.center());
                w.test_app.simulate_mouse_up(w.handle, node.bounds.center());
                w.settle();
                return true;
            }
        return false;
    };
    application::Json saved = save();
    ASSERT_EQ(save(), saved) << "nothing changed between the saves";
    // The member of the document the edit is saved in differs from the save before.
    const auto changed_since = [&](const char* member) {
        application::Json now = save();
        EXPECT_NE(now[member], saved[member]) << member;
        saved = std::move(now);
    };

    const auto color = plot().read(w.app).to_persisted().axes.at(0).color_index;
    plot().read(w.app).row_actions().open_settings(w.window(), w.app);
    w.settle();
    ASSERT_TRUE(press("Choose color"));
    ASSERT_TRUE(press(color == 4U ? "Color 6" : "Color 5"));
    ASSERT_TRUE(press("Done"));
    ASSERT_NE(plot().read(w.app).to_persisted().axes.at(0).color_index, color);
    changed_since("layout");

    const std::uint64_t page_revision = kui::entity_revision(w.app, w.active_page().id());
    w.app.update(plot(), [](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
        ASSERT_FALSE(p.axes().empty());
        p.axes().erase(p.axes().begin());
        cx.notify();
    });
    ASSERT_EQ(kui::entity_revision(w.app, w.active_page().id()), page_revision)
        << "the page did not hear of it";
    changed_since("layout");

    set_script_argument_unit(
        w.app, "brake_pressure",
        telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Speed));
    changed_since("settings");
    EXPECT_TRUE(saved["settings"]["script_argument_units"]["units"].contains("brake_pressure"));

    SavedLapDetailsPreferences preferences = *lap_details_preferences(w.app);
    preferences.sort = application::records::widgets::DetailSort{};
    replace_lap_details_preferences(w.app, preferences);
    changed_since("settings");
    const auto lap_details =
        application::read_value<application::Record<SavedLapDetailsPreferences>>(
            Json(saved["settings"]["lap_details"]));
    ASSERT_TRUE(lap_details.has_value());
    EXPECT_TRUE(lap_details->sort.has_value());
}

TEST(DesktopWindow, ALaunchedOutingLandsInTheFilesPanelBesideTheBasicTelemetryPage) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto& root = w.root();
    ASSERT_EQ(root.pages().size(), 1U);
    EXPECT_EQ(root.page_name(root.pages().front(), w.app), "Basic Telemetry");

    activate_main_window_for_launch(
        LaunchRequest{.files = {std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt"}},
        w.handle, w.app);
    w.settle();
    ASSERT_TRUE(w.click_text("Create a new track")) << "no track is loaded yet";
    w.settle();
    EXPECT_TRUE(w.click_text("Choose Finish Point")) << "the new track starts at its finish point";
    auto panel = files_panel(w.app);
    ASSERT_TRUE(panel.has_value());
    ASSERT_EQ(panel->read(w.app).outings.size(), 1U) << "the outing is imported meanwhile";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "desktop_window_outing_loaded.png"));
}

TEST(DesktopWindow, TheFilesPanelsLoadDataButtonOpensTheLoadDataDialog) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    std::vector<std::string> titles;
    w.app.set_global(FileDialogs{
        .chooser = [&](const FileDialogRequest& request, FileDialogAnswer answer, kui::App&) {
            titles.push_back(request.title);
            answer({std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt"});
        }});
    ASSERT_TRUE(w.click_text("Load Data"));
    w.settle();
    EXPECT_EQ(titles, std::vector<std::string>{"Load Data"});
    EXPECT_TRUE(w.click_text("Create a new track")) << "the chosen file waits for a track";
}

// The files panel's hide button collapses the files column of the active page only, as a change
// of that page; the same action on a collapsed column changes nothing more.
TEST(DesktopWindow, TheFilesPanelsHideButtonCollapsesTheActivePagesFilesColumn) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    ASSERT_TRUE(w.root().has_active_page());
    const auto page = w.active_page();
    ASSERT_FALSE(page.read(w.app).layout.files_collapsed);
    std::size_t page_changes = 0;
    auto listening = w.app.subscribe<PageChanged>(
        page, [&](const auto&, const PageChanged&, kui::App&) { ++page_changes; });
    auto press_hide = [&] {
        w.test_app.draw(w.handle);
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == files_panel_collapse_tooltip) {
                const kui::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                                    node.bounds.origin.y + node.bounds.size.height / 2};
                w.test_app.simulate_mouse_down(w.handle, at);
                w.test_app.simulate_mouse_up(w.handle, at);
                w.settle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(press_hide());
    EXPECT_TRUE(page.read(w.app).layout.files_collapsed);
    EXPECT_EQ(page_changes, 1U);
    ASSERT_FALSE(press_hide()) << "the collapsed column draws its strip, not the panel";
    (void)w.window().dispatch_action(CollapseFilesPanel{});
    w.settle();
    EXPECT_TRUE(page.read(w.app).layout.files_collapsed);
    EXPECT_EQ(page_changes, 1U) << "a collapsed column is not changed again";
}

// Load Data shows the active page's files column before its dialog opens; a cancelled dialog
// leaves it shown.
TEST(DesktopWindow, LoadDataShowsTheCollapsedFilesColumnAlsoWhenTheDialogIsCancelled) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto page = w.active_page();
    (void)w.window().dispatch_action(CollapseFilesPanel{});
    w.settle();
    ASSERT_TRUE(page.read(w.app).layout.files_collapsed);
    bool collapsed_when_asked = true;
    w.app.set_global(FileDialogs{
        .chooser = [&](const FileDialogRequest&, FileDialogAnswer answer, kui::App& app) {
            collapsed_when_asked = page.read(app).layout.files_collapsed;
            answer({});
        }});
    (void)w.window().dispatch_action(root::LoadTelemetry{});
    w.settle();
    EXPECT_FALSE(collapsed_when_asked) << "the column is shown before the dialog";
    EXPECT_FALSE(page.read(w.app).layout.files_collapsed);
}

// The bounds of the element assistive technology knows by `label`, as drawn in the last frame.
std::optional<kui::Bounds> labelled_bounds(DesktopWindow& w, std::string_view label) {
    w.test_app.draw(w.handle);
    for (const auto& node : w.window().access_nodes())
        if (node.info.label.view() == label)
            return node.bounds;
    return std::nullopt;
}

bool press_labelled(DesktopWindow& w, std::string_view label) {
    const auto bounds = labelled_bounds(w, label);
    if (!bounds)
        return false;
    const kui::Point at{bounds->origin.x + bounds->size.width / 2,
                        bounds->origin.y + bounds->size.height / 2};
    w.test_app.simulate_mouse_move(w.handle, at);
    w.test_app.simulate_mouse_down(w.handle, at);
    w.test_app.simulate_mouse_up(w.handle, at);
    w.settle();
    return true;
}

// Drags the divider between the page and the side column by `dx` pixels.
void drag_side_divider(DesktopWindow& w, float dx) {
    const auto side = labelled_bounds(w, root::side_column_label);
    ASSERT_TRUE(side.has_value());
    // The divider lies on the side panel's leading edge, before the column's padding.
    const float padding = 4.0F;
    const kui::Point from{side->origin.x - padding, side->origin.y + 200};
    const kui::Point to{from.x + dx, from.y};
    w.test_app.simulate_mouse_move(w.handle, from);
    w.test_app.simulate_mouse_down(w.handle, from);
    w.test_app.simulate_mouse_move(w.handle, {from.x + dx / 2, from.y});
    w.test_app.simulate_mouse_move(w.handle, to);
    w.test_app.simulate_mouse_up(w.handle, to);
    for (int i = 0; i < 3; ++i)
        w.settle();
}

// Hiding the data files draws the files column as the narrow strip, whose button shows them
// again at full width; both the collapse and the divider's widths are the page's, saved with
// the workspace and drawn again after a restart.
TEST(DesktopWindow, TheFilesColumnCollapsesToItsStripAndComesBackAcrossARestart) {
    testing::TempFolder folder;
    constexpr float full_width = 307.0F;
    constexpr float strip_width = 67.0F;
    std::array<float, 3> dragged_widths{};
    {
        DesktopWindow w(folder.path());
        const auto files = labelled_bounds(w, root::files_column_label);
        ASSERT_TRUE(files.has_value());
        EXPECT_NEAR(files->size.width, full_width, 0.5F);
        ASSERT_TRUE(press_labelled(w, files_panel_collapse_tooltip));
        ASSERT_TRUE(w.active_page().read(w.app).layout.files_collapsed);
        const auto strip = labelled_bounds(w, root::files_column_label);
        ASSERT_TRUE(strip.has_value());
        EXPECT_NEAR(strip->size.width, strip_width, 0.5F);
        EXPECT_FALSE(labelled_bounds(w, files_panel_collapse_tooltip))
            << "the files panel is not drawn behind the strip";
        EXPECT_TRUE(labelled_bounds(w, root::files_panel_expand_tooltip));
        EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "files_column_collapsed.png"));

        // The divider moved 100 px to the left: the side column grows by as much, in rem.
        const auto before = w.active_page().read(w.app).layout.column_widths_rems;
        const auto side_before = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(side_before.has_value());
        drag_side_divider(w, -100.0F);
        const auto side_after = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(side_after.has_value());
        EXPECT_NEAR(side_after->size.width - side_before->size.width, 100.0F, 1.0F);
        dragged_widths = w.active_page().read(w.app).layout.column_widths_rems;
        EXPECT_EQ(dragged_widths[0], before[0]) << "the files entry is carried unchanged";
        EXPECT_NEAR(dragged_widths[2] * 14.0F, side_after->size.width + 4.0F, 1.0F);
        const auto layout = w.root().layout_state();
        ASSERT_TRUE(layout.has_value());
        const auto sizes = layout->read(w.app).side_panel_sizes_rems;
        ASSERT_TRUE(sizes.has_value());
        EXPECT_EQ((*sizes)[0], dragged_widths[1]);
        EXPECT_EQ((*sizes)[1], dragged_widths[2]);
        save_workspace_now(w.app);
    }
    // How the files column, the page and the side column share the window once the files are
    // shown again.
    struct Shown {
        float side = 0.0F;
        float page = 0.0F;  // the room between the files column and the side column
    };
    const auto shown_columns = [](DesktopWindow& w) {
        const auto files = labelled_bounds(w, root::files_column_label);
        const auto side = labelled_bounds(w, root::side_column_label);
        EXPECT_TRUE(files && side);
        return files && side
                   ? Shown{side->size.width, side->origin.x - (files->origin.x + files->size.width)}
                   : Shown{};
    };
    Shown expanded;
    {
        DesktopWindow w(folder.path());
        const auto& layout = w.active_page().read(w.app).layout;
        EXPECT_TRUE(layout.files_collapsed);
        EXPECT_EQ(layout.column_widths_rems, dragged_widths);
        const auto strip = labelled_bounds(w, root::files_column_label);
        ASSERT_TRUE(strip.has_value());
        EXPECT_NEAR(strip->size.width, strip_width, 0.5F);
        const auto side = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(side.has_value());
        EXPECT_NEAR(side->size.width, dragged_widths[2] * 14.0F - 4.0F, 1.5F);

        ASSERT_TRUE(press_labelled(w, root::files_panel_expand_tooltip));
        EXPECT_FALSE(w.active_page().read(w.app).layout.files_collapsed);
        const auto files = labelled_bounds(w, root::files_column_label);
        ASSERT_TRUE(files.has_value());
        EXPECT_NEAR(files->size.width, full_width, 0.5F);
        EXPECT_TRUE(labelled_bounds(w, files_panel_collapse_tooltip));
        EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "files_column_expanded.png"));
        expanded = shown_columns(w);
        save_workspace_now(w.app);
    }
    // The column shown again lays the page out as its stored widths do, as the next start
    // does: the divider's earlier drag state does not keep the page at its collapsed width.
    DesktopWindow w(folder.path());
    const Shown restarted = shown_columns(w);
    EXPECT_NEAR(expanded.side, restarted.side, 1.5F);
    EXPECT_NEAR(expanded.page, restarted.page, 1.5F);
}

// Where the last frame drew `wanted`, if it did.
std::optional<kui::Point> drawn_text(DesktopWindow& w, std::string_view wanted) {
    w.test_app.draw(w.handle);
    for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == wanted)
            return text->origin;
    return std::nullopt;
}

// Hiding the videos leaves a 32 px strip beside a side column without rows, which no divider
// drag widens, and a bar above the rows of one that has them; the flag and the widths the
// videos come back at are the page's, saved with the workspace.
TEST(DesktopWindow, TheVideosHideToAStripOrABarAndComeBackAtTheirWidthAcrossARestart) {
    testing::TempFolder folder;
    constexpr float padding = 4.0F;  // of the side panel, towards the divider
    constexpr float strip_width = 32.0F;
    std::array<float, 3> widths{};
    float shown_width = 0.0F;
    {
        DesktopWindow w(folder.path());
        widths = w.active_page().read(w.app).layout.column_widths_rems;
        const auto shown = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(shown.has_value());
        shown_width = shown->size.width;
        ASSERT_TRUE(press_labelled(w, root::hide_videos_label));
        ASSERT_TRUE(w.active_page().read(w.app).layout.video_collapsed);
        const auto strip = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(strip.has_value());
        EXPECT_NEAR(strip->size.width + padding, strip_width, 0.5F);
        EXPECT_FALSE(labelled_bounds(w, root::hide_videos_label)) << "no videos behind the strip";
        EXPECT_TRUE(labelled_bounds(w, root::show_videos_label));
        EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "videos_hidden_strip.png"));

        drag_side_divider(w, -100.0F);
        const auto dragged = labelled_bounds(w, root::side_column_label);
        ASSERT_TRUE(dragged.has_value());
        EXPECT_NEAR(dragged->size.width + padding, strip_width, 0.5F);
        EXPECT_EQ(w.active_page().read(w.app).layout.column_widths_rems, widths)
            << "a drag of the strip keeps the widths the videos come back at";
        save_workspace_now(w.app);
    }
    DesktopWindow w(folder.path());
    ASSERT_TRUE(w.active_page().read(w.app).layout.video_collapsed);
    EXPECT_EQ(w.active_page().read(w.app).layout.column_widths_rems, widths);
    const auto strip = labelled_bounds(w, root::side_column_label);
    ASSERT_TRUE(strip.has_value());
    EXPECT_NEAR(strip->size.width + padding, strip_width, 0.5F);

    // A plot row moved into the side column: the column takes the width it had with the videos
    // shown, the hidden videos a bar at its top.
    w.app.update(w.active_page(), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        const PageRow& first = p.rows.front();
        p.move_row_to_column(
            DraggedRow{.kind = first.kind, .view = first.view_id(), .page = cx.weak_entity()}, 0,
            cx);
    });
    w.settle();
    ASSERT_EQ(w.active_page().read(w.app).column_rows.size(), 1U);
    const auto column = labelled_bounds(w, root::side_column_label);
    ASSERT_TRUE(column.has_value());
    EXPECT_NEAR(column->size.width, shown_width, 1.0F);
    const auto show = labelled_bounds(w, root::show_videos_label);
    ASSERT_TRUE(show.has_value());
    EXPECT_LT(show->origin.y - column->origin.y, 48.0F) << "the bar is at the column's top";
    const auto label = drawn_text(w, root::hidden_videos_bar_label);
    ASSERT_TRUE(label.has_value());
    EXPECT_GT(label->x, show->origin.x + show->size.width) << "the bar's label follows its button";
    EXPECT_FALSE(labelled_bounds(w, root::hide_videos_label));
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "videos_hidden_bar.png"));

    ASSERT_TRUE(press_labelled(w, root::show_videos_label));
    EXPECT_FALSE(w.active_page().read(w.app).layout.video_collapsed);
    EXPECT_TRUE(labelled_bounds(w, root::hide_videos_label));
    EXPECT_FALSE(drawn_text(w, root::hidden_videos_bar_label));
    const auto shown = labelled_bounds(w, root::side_column_label);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(shown->size.width, shown_width, 1.0F);
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "videos_shown.png"));
}

// Where the window's root view, the page's rows stack and each of its rows were painted is kept
// for lookups outside the paint pass: each lies within the one that holds it, and a widget row
// holds its widgets.
TEST(DesktopWindow, TheRootThePagesRowsStackAndEachRowRecordWhereTheyWerePainted) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto within = [](const std::optional<kui::Bounds>& inner,
                           const std::optional<kui::Bounds>& outer) {
        constexpr float slack = 0.5F;
        return inner && outer && inner->size.width > 0 && inner->size.height > 0 &&
               inner->left() >= outer->left() - slack && inner->top() >= outer->top() - slack &&
               inner->left() + inner->size.width <= outer->left() + outer->size.width + slack &&
               inner->top() + inner->size.height <= outer->top() + outer->size.height + slack;
    };
    const auto root = ViewBounds::bounds(root::root_of_window(w.handle, w.app)->id());
    ASSERT_TRUE(root);
    EXPECT_NEAR(root->size.width, 1440.0F, 20.0F);
    EXPECT_NEAR(root->size.height, 900.0F, 20.0F);
    const TelemetryPage& page = w.active_page().read(w.app);
    const auto stack = ViewBounds::bounds(w.active_page().id());
    EXPECT_TRUE(within(stack, root)) << "the rows stack, in the window";
    bool widget_row = false;
    for (const PageRow& row : page.rows) {
        EXPECT_TRUE(within(ViewBounds::bounds(row.view_id()), stack)) << row.view_id();
        if (row.kind != RowKind::Widgets)
            continue;
        widget_row = true;
        for (const auto& widget : row.widgets->read(w.app).widgets)
            EXPECT_TRUE(within(ViewBounds::bounds(widget.id()), ViewBounds::bounds(row.view_id())))
                << "a widget in its row";
    }
    EXPECT_TRUE(widget_row) << "the page shows a widget row";
}

// A change of the page's layout alone (the divider dragged, the files or the videos hidden) is a
// step of the history like any other: undo brings back the layout the page had, drawn so, and
// keeps the views of its rows, which the layout does not touch; redo brings the change back.
TEST(DesktopWindow, UndoOfALayoutChangeRestoresTheLayoutAndKeepsTheRowsViews) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    struct Shown {
        std::array<float, 3> widths{};
        bool files_collapsed = false;
        bool video_collapsed = false;
        float side_width = 0.0F;
        std::vector<kui::EntityId> rows;
        bool operator==(const Shown&) const = default;
    };
    const auto shown = [&] {
        const TelemetryPage& page = w.active_page().read(w.app);
        const auto side = labelled_bounds(w, root::side_column_label);
        Shown now{.widths = page.layout.column_widths_rems,
                  .files_collapsed = page.layout.files_collapsed,
                  .video_collapsed = page.layout.video_collapsed,
                  .side_width = side ? std::round(side->size.width) : -1.0F,
                  .rows = {}};
        for (const PageRow& row : page.rows)
            now.rows.push_back(row.view_id());
        return now;
    };
    struct Edit {
        const char* name;
        std::function<bool()> make;
    };
    const std::vector<Edit> edits = {
        {"the divider dragged",
         [&] {
             drag_side_divider(w, -100.0F);
             return true;
         }},
        {"the files hidden", [&] { return press_labelled(w, files_panel_collapse_tooltip); }},
        {"the videos hidden", [&] { return press_labelled(w, root::hide_videos_label); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const Shown before = shown();
        ASSERT_FALSE(before.rows.empty());
        ASSERT_TRUE(edit.make());
        const Shown after = shown();
        ASSERT_TRUE(after != before) << "the edit changed the layout";
        ASSERT_EQ(after.rows, before.rows);
        w.test_app.advance_clock(2 * history_quiet_time);

        w.key("secondary-z");
        EXPECT_TRUE(shown() == before) << "undo brings back the layout and keeps the rows";
        w.test_app.advance_clock(2 * history_quiet_time);
        w.key("secondary-shift-z");
        EXPECT_TRUE(shown() == after) << "redo brings the change back";
        w.test_app.advance_clock(2 * history_quiet_time);
    }
}

// With the videos in a window of their own and no side column rows there is no divider: the page
// follows the files column without the gap that keeps it from the divider's group.
TEST(DesktopWindow, WithoutASideColumnThePageFollowsTheFilesColumnWithoutAGap) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path(), true);
    const auto page_gap = [&] {
        const auto files = labelled_bounds(w, root::files_column_label);
        const auto& rows = w.active_page().read(w.app).rows;
        EXPECT_TRUE(files && !rows.empty());
        const auto plot = rows.empty() ? std::nullopt : ViewBounds::bounds(rows.front().view_id());
        EXPECT_TRUE(plot.has_value());
        return files && plot ? plot->origin.x - (files->origin.x + files->size.width) : 0.0F;
    };
    const float beside_divider = page_gap();
    ASSERT_TRUE(labelled_bounds(w, root::side_column_label));
    pop_out_video_panel(w.app);
    w.settle();
    ASSERT_FALSE(labelled_bounds(w, root::side_column_label)) << "no side column is drawn";
    EXPECT_NEAR(beside_divider - page_gap(), 8.0F, 0.5F);
}

// The video window's bar carries the product mark, as the main window's does; its name is the
// window's title, not text drawn in the bar.
TEST(DesktopWindow, TheVideoWindowsTitleBarShowsTheProductMarkAndNoTitleText) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path(), true);
    pop_out_video_panel(w.app);
    w.settle();
    const auto popout = w.app.global<VideoPanelEntity>().entity.read(w.app).popout_window();
    ASSERT_TRUE(popout);
    w.test_app.draw(*popout);
    kui::Window& window = w.test_app.window(*popout);
    EXPECT_EQ(window.title().str(), "Kelvanor - Video Panel");
    const float bar_foot = orsolt::ui::design::design_geometry("titlebar") * window.rem_size();
    bool mark = false;
    for (const kui::SvgPrimitive* svg : window.scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "images/kelvanor-mark.svg")
            mark = mark || svg->bounds.bottom() <= bar_foot;
    EXPECT_TRUE(mark) << "the mark is drawn in the bar";
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        EXPECT_NE(text->line.text(), "Kelvanor - Video Panel");
}

// The hide button lies over the videos' top left corner; the panel's title starts after it.
TEST(DesktopWindow, TheVideosTitleStartsAfterTheirHideButton) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    install_video_panel(w.app);
    w.settle();
    const auto hide = labelled_bounds(w, root::hide_videos_label);
    ASSERT_TRUE(hide.has_value());
    const auto title = drawn_text(w, video_panel_title);
    ASSERT_TRUE(title.has_value());
    EXPECT_GT(title->x, hide->origin.x + hide->size.width);
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "videos_title.png"));
}

// A video window still open when the program ends opens again at the next start, also when
// the program's end closed it; one its user closed stays closed.
TEST(DesktopWindow, AVideoWindowLeftOpenComesBackAtTheNextStartAndOneClosedStaysClosed) {
    testing::TempFolder folder;
    const auto panel = [](kui::App& app) { return app.global<VideoPanelEntity>().entity; };
    {
        DesktopWindow first(folder.path(), true);
        EXPECT_FALSE(panel(first.app).read(first.app).popout_window());
        pop_out_video_panel(first.app);
        first.settle();
        ASSERT_TRUE(panel(first.app).read(first.app).popout_window());
        // What closing the main window does: the record still says open.
        suspend_video_popout(first.app);
        first.settle();
        EXPECT_EQ(first.app.windows().size(), 1U);
        EXPECT_TRUE(panel(first.app).read(first.app).popped_out());
    }
    {
        DesktopWindow second(folder.path(), true);
        const auto reopened = panel(second.app).read(second.app).popout_window();
        ASSERT_TRUE(reopened);
        EXPECT_EQ(second.app.windows().size(), 2U);
        second.app.close_window(*reopened);  // by its user
        second.settle();
        EXPECT_FALSE(panel(second.app).read(second.app).popped_out());
    }
    DesktopWindow third(folder.path(), true);
    EXPECT_FALSE(panel(third.app).read(third.app).popout_window());
    EXPECT_EQ(third.app.windows().size(), 1U);
}

TEST(DesktopWindow, PagesAndOutingsComeBackAfterARestart) {
    testing::TempFolder folder;
    const auto amg = std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
    {
        DesktopWindow first(folder.path());
        activate_main_window_for_launch(LaunchRequest{.files = {amg}}, first.handle, first.app);
        first.settle();
        ASSERT_TRUE(first.click_text("Create a new track"));
        first.settle();
        // The finish point dialog is left without a track; the outing stays imported.
        first.key("escape");
        first.test_app.advance_clock(std::chrono::milliseconds(300));
        first.settle();
        ASSERT_EQ(orsolt::ui::Root::read(first.window(), first.app).dialog_count(), 0U);
        EXPECT_TRUE(first.test_app.simulate_keystroke(first.handle, "secondary-t"));
        first.settle();
        ASSERT_EQ(first.root().pages().size(), 2U);
        save_workspace_now(first.app);
    }
    DesktopWindow second(folder.path());
    ASSERT_EQ(second.root().pages().size(), 2U);
    EXPECT_EQ(second.root().page_name(second.root().pages()[1], second.app), "New Page");
    EXPECT_EQ(second.root().active_page(), 1U);
    auto panel = files_panel(second.app);
    ASSERT_TRUE(panel.has_value());
    ASSERT_EQ(panel->read(second.app).outings.size(), 1U);
    EXPECT_EQ(panel->read(second.app).outings.front().read(second.app).path, amg);
}

// Opens amg.ibt and valid_test_file.ibt of `data` as a launch does, answers "Create a new track"
// with amg as its basis and leaves the finish point dialog: both are imported without a track.
bool open_two_files_without_track(DesktopWindow& window, const std::filesystem::path& data) {
    activate_main_window_for_launch(
        LaunchRequest{.files = {data / "amg.ibt", data / "valid_test_file.ibt"}}, window.handle,
        window.app);
    window.settle();
    if (!window.click_text("Create a new track") || !window.click_text("amg"))
        return false;
    window.key("escape");
    window.test_app.advance_clock(std::chrono::milliseconds(300));
    window.settle();
    return true;
}

// Restored outings load side by side and the smaller file is in first; the panel still lists
// them as they were saved.
TEST(DesktopWindow, RestoredOutingsAreListedInTheirSavedOrder) {
    testing::TempFolder folder;
    const auto data = std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt";
    const auto listed = [](DesktopWindow& window) {
        std::vector<std::filesystem::path> paths;
        for (const auto& outing : files_panel(window.app)->read(window.app).outings)
            paths.push_back(outing.read(window.app).path);
        return paths;
    };
    std::vector<std::filesystem::path> saved;
    {
        DesktopWindow first(folder.path());
        ASSERT_TRUE(open_two_files_without_track(first, data));
        saved = listed(first);
        ASSERT_EQ(saved.size(), 2U);
        save_workspace_now(first.app);
    }
    DesktopWindow second(folder.path());
    EXPECT_EQ(listed(second), saved);
}

// An outing the person unchecked is left out of the views and folds its laps away; across a
// restart it comes back so, out of every view over all laps, while the other outing takes part,
// and the next save keeps it so.
TEST(DesktopWindow, AnOutingLeftOutComesBackLeftOutAndFolded) {
    testing::TempFolder folder;
    const auto data = std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt";
    const auto outings = [](DesktopWindow& window) {
        return files_panel(window.app)->read(window.app).outings;
    };
    {
        DesktopWindow first(folder.path());
        ASSERT_TRUE(open_two_files_without_track(first, data));
        ASSERT_EQ(outings(first).size(), 2U);
        const auto amg = outings(first)[0];
        ASSERT_EQ(amg.read(first.app).path, data / "amg.ibt");
        ASSERT_TRUE(first.click_label("Enabled: " + amg.read(first.app).name));
        ASSERT_FALSE(amg.read(first.app).enabled);
        ASSERT_FALSE(amg.read(first.app).expanded);
        save_workspace_now(first.app);
    }
    DesktopWindow second(folder.path());
    ASSERT_EQ(outings(second).size(), 2U);
    const auto left_out_entity = outings(second)[0];
    const auto taking_part_entity = outings(second)[1];
    const LoadedOuting& left_out = left_out_entity.read(second.app);
    const LoadedOuting& taking_part = taking_part_entity.read(second.app);
    ASSERT_EQ(left_out.path, data / "amg.ibt");
    EXPECT_FALSE(left_out.enabled);
    EXPECT_FALSE(left_out.expanded);
    EXPECT_TRUE(taking_part.enabled);
    EXPECT_TRUE(taking_part.expanded);
    ASSERT_FALSE(left_out.laps.empty());
    ASSERT_FALSE(taking_part.laps.empty());
    const std::vector<traces::TraceLap> all_laps =
        traces::AppTraceEnvironment(second.app).all_laps();
    const auto listed = [&](const kui::Entity<RevisionedLap>& lap,
                            const kui::Entity<LoadedOuting>& outing) {
        return std::ranges::count(
            all_laps, traces::TraceLap{.identity = LapHandle::of_lap(lap, outing).id()});
    };
    for (const auto& lap : left_out.laps)
        EXPECT_EQ(listed(lap, left_out_entity), 0) << "a lap of the outing left out";
    for (const auto& lap : taking_part.laps)
        EXPECT_EQ(listed(lap, taking_part_entity), 1) << "a lap of the outing taking part";
    const application::Json saved = capture_workspace_document(second.app);
    ASSERT_EQ(saved["outings"].size(), 2U);
    EXPECT_EQ(saved["outings"][0]["enabled"], false);
    EXPECT_EQ(saved["outings"][0]["expanded"], false);
    EXPECT_EQ(saved["outings"][1]["enabled"], true);
}

// A restored outing whose source records no units, saved without a channel configuration, is
// offered in Configure Channels instead of being added with guessed channels.
TEST(DesktopWindow, ARestoredOutingWithoutItsChannelConfigurationIsOfferedForConfiguration) {
    testing::TempFolder folder;
    std::string id;
    {
        DesktopWindow first(folder.path());
        save_workspace_now(first.app);
        id = *first.app.global<WorkspacesEntity>().entity.read(first.app).active;
    }
    const auto vbo =
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run01_KO.vbo";
    const auto stored = workspace_file(folder.path() / "workspaces", id);
    std::ifstream in(stored);
    application::Json document = application::Json::parse(in);
    in.close();
    document["outings"] = application::Json::array(
        {application::Json{{"source", {{"local", {{"path", vbo.string()}}}}}}});
    std::ofstream(stored) << document.dump();

    DesktopWindow second(folder.path());
    for (int turn = 0;
         turn < 200 && orsolt::ui::Root::read(second.window(), second.app).dialog_count() == 0;
         ++turn)
        second.settle();
    ASSERT_EQ(orsolt::ui::Root::read(second.window(), second.app).dialog_count(), 1U);
    const auto texts = second.window().scene().all<kui::TextPrimitive>();
    EXPECT_TRUE(std::ranges::any_of(
        texts, [](const kui::TextPrimitive* t) { return t->line.text() == "Configure Channels"; }));
    EXPECT_TRUE(files_panel(second.app)->read(second.app).outings.empty())
        << "nothing is added before its channels are chosen";
}

// A restored outing due to be offered for channel configuration once the main window is gone
// is not added, and that is all: the log tells of the window, and the outing neither failed nor
// is said to have been unopenable.
TEST(DesktopWindow, ARestoredOutingLeftUnconfiguredForWantOfTheMainWindowIsNoFailedLoad) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    namespace doc = application::records::workspace_document;
    const auto vbo =
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run01_KO.vbo";
    auto restore = std::make_shared<WorkspaceRestore>();
    restore->outings.push_back({.saved = {.source = {doc::LocalSource{.path = vbo.string()}}}});
    w.app.close_window(w.handle);
    testing::LogCapture log;
    start_outing_restore(w.app, restore);
    for (int turn = 0; turn < 200 && !log.contains("error: window not found"); ++turn)
        w.test_app.run_until_parked();
    EXPECT_TRUE(log.contains("error: window not found"));
    EXPECT_FALSE(log.contains("Could not open"));
    EXPECT_FALSE(restore->outings[0].failed);
    EXPECT_FALSE(restore->outings[0].arrived);
}

// A track set while a restored outing still loads has the panel find the outing's laps again
// once it is in: the saved lap, which the laps found for the track before did not hold, waits
// for them and is selected then.
TEST(DesktopWindow, ASavedLapWaitsForLapsFoundAgainForATrackSetWhileItsOutingLoaded) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    namespace doc = application::records::workspace_document;
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int lap = 0; lap < 3; ++lap)
        builder.drive(60 + lap, 60 + lap);
    builder.drive(5, 60);
    const telemetry::FileHandle recording = builder.build();
    const auto circuit = folder.path() / "circuit.kln";
    ASSERT_TRUE(telemetry::write_native_file(*recording, circuit).has_value());
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track({});
    const DetectedLaps on_track = detect_outing_laps(recording, track);
    ASSERT_GE(on_track.laps.size(), 2U);
    // The second lap on the circuit, as a workspace saved with the circuit as its track has it.
    auto restore = std::make_shared<WorkspaceRestore>();
    restore->outings.push_back({.saved = {.source = {doc::LocalSource{.path = circuit.string()}}}});
    restore->laps.selected.push_back(
        {.lap = {
             .outing = 0,
             .lap = {doc::RegularLap{.index = 1, .start_file_index = on_track.laps[1]->start}}}});
    start_outing_restore(w.app, restore);
    track_state::set_track(CurrentTrack{.track = track, .source_path = {}}, false, false, w.app);
    for (int turn = 0; turn < 200 && w.laps().entries.empty(); ++turn)
        w.settle();
    const auto outings = files_panel(w.app)->read(w.app).outings;
    ASSERT_EQ(outings.size(), 1U);
    const auto& laps = outings.front().read(w.app).laps;
    ASSERT_EQ(laps.size(), on_track.laps.size()) << "the laps found again on the circuit";
    ASSERT_EQ(w.laps().entries.size(), 1U);
    EXPECT_TRUE(w.laps().contains(laps[1].id()));
    EXPECT_TRUE(restore->laps.selected.empty()) << "nothing waits any more";
}

// A workspace saved by a later version (or edited by hand) may carry layout keys this one does
// not know: they are passed over and the workspace opens with its own pages after a restart.
TEST(DesktopWindow, ALayoutKeyOfALaterVersionIsPassedOverAndThePagesComeBack) {
    testing::TempFolder folder;
    std::string id;
    {
        DesktopWindow first(folder.path());
        EXPECT_TRUE(first.test_app.simulate_keystroke(first.handle, "secondary-t"));
        first.settle();
        ASSERT_EQ(first.root().pages().size(), 2U);
        save_workspace_now(first.app);
        id = *first.app.global<WorkspacesEntity>().entity.read(first.app).active;
    }
    const auto stored = workspace_file(folder.path() / "workspaces", id);
    std::ifstream in(stored);
    application::Json document = application::Json::parse(in);
    in.close();
    ASSERT_TRUE(document["layout"].is_object());
    document["layout"]["page_groups"] =
        application::Json::parse(R"([{"name":"Race","pages":[1]}])");
    std::ofstream(stored) << document.dump();

    DesktopWindow second(folder.path());
    ASSERT_EQ(second.root().pages().size(), 2U);
    EXPECT_EQ(second.root().page_name(second.root().pages()[1], second.app), "New Page");
    EXPECT_EQ(second.root().active_page(), 1U);
}

// A workspace whose saved pages share an identity (edited by hand, or written by a faulty
// version) opens with the first page keeping it and the later one given a fresh identity.
TEST(DesktopWindow, PagesSavedWithTheSameIdentityOpenWithIdentitiesOfTheirOwn) {
    testing::TempFolder folder;
    std::string id;
    application::Uuid first_page;
    {
        DesktopWindow first(folder.path());
        EXPECT_TRUE(first.test_app.simulate_keystroke(first.handle, "secondary-t"));
        first.settle();
        ASSERT_EQ(first.root().pages().size(), 2U);
        first_page = first.root().pages()[0].id;
        save_workspace_now(first.app);
        id = *first.app.global<WorkspacesEntity>().entity.read(first.app).active;
    }
    const auto stored = workspace_file(folder.path() / "workspaces", id);
    std::ifstream in(stored);
    application::Json document = application::Json::parse(in);
    in.close();
    application::Json& pages = document["layout"]["pages"];
    ASSERT_EQ(pages.size(), 2U);
    ASSERT_EQ(pages[0]["id"], first_page.to_string());
    pages[1]["id"] = pages[0]["id"];
    std::ofstream(stored) << document.dump();

    DesktopWindow second(folder.path());
    ASSERT_EQ(second.root().pages().size(), 2U);
    EXPECT_EQ(second.root().pages()[0].id, first_page);
    EXPECT_NE(second.root().pages()[1].id, first_page);
    EXPECT_FALSE(second.root().pages()[1].id.is_nil());
    EXPECT_EQ(second.root().page_name(second.root().pages()[1], second.app), "New Page");
}

TEST(DesktopWindow, KeysReachThePagesAgainAfterSettingsOpenedFromATabsMenuIsClosed) {
    struct Case {
        const char* name;
        bool (*open_menu)(DesktopWindow&);
    };
    const Case cases[] = {
        {"a right click on the tab",
         [](DesktopWindow& w) { return w.right_click("Basic Telemetry"); }},
        {"the tab's dropdown button",
         [](DesktopWindow& w) { return w.click_label("Page actions"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        DesktopWindow w(folder.path());
        ASSERT_TRUE(c.open_menu(w));
        ASSERT_TRUE(w.click_text("Settings"));
        ASSERT_EQ(orsolt::ui::Root::read(w.window(), w.app).dialog_count(), 1U);
        w.key("escape");
        // The dialog gives its focus back a moment after it closed.
        w.test_app.advance_clock(std::chrono::milliseconds(300));
        w.settle();
        ASSERT_EQ(orsolt::ui::Root::read(w.window(), w.app).dialog_count(), 0U);
        w.key("secondary-t");
        EXPECT_EQ(w.root().pages().size(), 2U);
    }
}

TEST(DesktopWindow, APressAnywhereHoldsThePointerUntilAReleaseOrAMoveWithoutAButton) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    kui::Window& window = w.window();
    const auto pointer_held = [](const kui::App& app) {
        const auto* flag = app.try_global<PointerHeldEntity>();
        return flag && flag->entity.read(app).held;
    };
    // Over a plot, whose own press and release handlers stop the events.
    const kui::Point over_plot{700, 300};
    EXPECT_FALSE(pointer_held(w.app));
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::left, over_plot, {}, 1});
    EXPECT_TRUE(pointer_held(w.app));
    window.dispatch_mouse_move(kui::MouseMoveEvent{{720, 310}, kui::MouseButton::left, {}});
    EXPECT_TRUE(pointer_held(w.app)) << "a drag keeps it held";
    window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, over_plot, {}, 1});
    EXPECT_FALSE(pointer_held(w.app)) << "a release of any button clears it";

    // Released outside the window: the next move without a button clears it.
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::left, over_plot, {}, 1});
    ASSERT_TRUE(pointer_held(w.app));
    window.dispatch_mouse_move(kui::MouseMoveEvent{{10, 400}, std::nullopt, {}});
    EXPECT_FALSE(pointer_held(w.app));
}

// A change made while a button is held in the window (a drag, say) becomes a step of the
// workspace history only once the button is released and the workspace has been quiet.
TEST(DesktopWindow, AChangeWhileAButtonIsHeldWaitsForTheReleaseToBeAStep) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    kui::Window& window = w.window();
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::left, {700, 300}, {}, 1});
    w.app.update(w.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& s, kui::Context<AppSettings>& cx) {
                     set_unit_set(s, cx, UnitSet::Imperial);
                 });
    w.test_app.advance_clock(std::chrono::seconds(2));
    EXPECT_EQ(testing::undo_steps(w.app), 0U) << "held: not yet a step";
    window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::left, {700, 300}, {}, 1});
    w.test_app.advance_clock(2 * history_quiet_time);
    EXPECT_EQ(testing::undo_steps(w.app), 1U);
}

// Three laps of one outing, the first two selected and the first highlighted.
struct SelectedOuting {
    testing::FixtureOuting outing;
    explicit SelectedOuting(DesktopWindow& w)
        : outing(testing::make_outing(w.app, "Run", {11, 21, 31})) {
        w.app.update(w.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& laps, SelectionContext& cx) {
                         select_lap(laps, cx, outing.handle(0), 0);
                         select_lap(laps, cx, outing.handle(1), 0);
                     });
        w.settle();
    }
    kui::EntityId lap(std::size_t i) const { return outing.laps.at(i).id(); }
};

TEST(DesktopWindow, TheLapKeysMoveTheHighlightSwapTheLapAndNudgeIt) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    SelectedOuting run(w);
    w.app.update(w.app.global<CursorEntity>().entity, [](CursorState& cursor, CursorContext& cx) {
        set_axis(cursor, cx, CursorAxis::time);
    });
    ASSERT_EQ(highlighted_lap(w.laps())->id(), run.lap(0));

    w.key("alt-down");
    EXPECT_EQ(highlighted_lap(w.laps())->id(), run.lap(1));
    w.key("alt-down");
    EXPECT_EQ(highlighted_lap(w.laps())->id(), run.lap(0)) << "the highlight wraps around";
    w.key("alt-up");
    EXPECT_EQ(highlighted_lap(w.laps())->id(), run.lap(1));

    // The highlighted second lap becomes the third, the only one of the outing not selected; the
    // first lap stays where it was.
    w.key("alt-right");
    ASSERT_EQ(w.laps().entries.size(), 2U);
    EXPECT_EQ(highlighted_lap(w.laps())->id(), run.lap(2));
    EXPECT_TRUE(w.laps().contains(run.lap(0)));
    EXPECT_FALSE(w.laps().contains(run.lap(1)));
    w.key("alt-left");
    EXPECT_EQ(highlighted_lap(w.laps())->id(), run.lap(1)) << "back past the selected first lap";

    // A nudge moves the highlighted lap by a 400th of the visible range, here the whole extent.
    const CursorState& cursor = w.app.global<CursorEntity>().entity.read(w.app);
    const auto extent = cursor_extent(cursor, w.app);
    ASSERT_TRUE(extent.has_value());
    const double step = lap_nudge_share * (extent->second - extent->first);
    const bool on_time = cursor.axis == CursorAxis::time;
    auto offset = [&] {
        const SelectedLapEntry* entry = w.laps().find(run.lap(1));
        return on_time ? entry->time_offset_seconds : entry->distance_offset_meters;
    };
    w.key("ctrl-right");
    w.key("ctrl-right");
    EXPECT_DOUBLE_EQ(offset(), 2 * step);
    w.key("ctrl-left");
    EXPECT_DOUBLE_EQ(offset(), step);
    EXPECT_DOUBLE_EQ(w.laps().find(run.lap(0))->time_offset_seconds, 0.0);
}

// Playback started by its key is the user's own change, told as one (the live link publishes such
// a change at once); the pause is not.
TEST(DesktopWindow, PlaybackStartedByItsKeyIsToldAsTheUsersChange) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path(), true);
    std::vector<ChangeOrigin> origins;
    auto heard =
        w.app.subscribe<InteractionChange>(w.app.global<InteractionChangesEntity>().entity,
                                           [&](const auto&, const InteractionChange& change,
                                               kui::App&) { origins.push_back(change.origin); });
    const auto playing = [&] {
        return w.app.global<PlaybackControlsEntity>().entity.read(w.app).playing;
    };
    w.key("space");
    ASSERT_TRUE(playing());
    EXPECT_EQ(origins, std::vector<ChangeOrigin>{0});
    origins.clear();
    w.key("space");
    ASSERT_FALSE(playing());
    EXPECT_EQ(origins, std::vector<ChangeOrigin>{});
}

// Laps keep no offset along the track: there the nudge keys move neither offset, where on the
// distance axis they move the distance offset alone.
TEST(DesktopWindow, TheNudgeKeysMoveNoOffsetAlongTheTrack) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    w.app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                          .source_path = std::nullopt}});
    SelectedOuting run(w);
    struct Case {
        CursorAxis axis;
        bool distance_moves;
    };
    for (const Case c :
         {Case{CursorAxis::distance, true}, Case{CursorAxis::track_distance, false}}) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        const auto& cursor = w.app.global<CursorEntity>().entity;
        w.app.update(cursor,
                     [&](CursorState& state, CursorContext& cx) { set_axis(state, cx, c.axis); });
        ASSERT_TRUE(cursor_extent(cursor.read(w.app), w.app).has_value()) << "a range to nudge";
        const SelectedLapEntry before = *w.laps().find(run.lap(0));
        w.key("ctrl-right");
        const SelectedLapEntry& after = *w.laps().find(run.lap(0));
        EXPECT_EQ(after.time_offset_seconds, before.time_offset_seconds);
        EXPECT_EQ(after.distance_offset_meters != before.distance_offset_meters, c.distance_moves);
    }
}

TEST(DesktopWindow, TheExpandKeyTogglesThePlotUnderThePointerAndEscapeRestoresIt) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto page = w.active_page();
    const RevealRect area = page.read(w.app).reveal->page;
    ASSERT_GT(area.height, 0.0F);
    ASSERT_FALSE(page.read(w.app).rows.empty());
    const kui::EntityId first_row = page.read(w.app).rows.front().view_id();
    const kui::Point over_first{area.x + area.width / 2, area.y + 4};
    EXPECT_EQ(root::item_at(page.read(w.app), over_first, w.app), first_row);

    w.test_app.simulate_mouse_move(w.handle, over_first);
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, first_row);
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, std::nullopt) << "a second press restores it";

    w.key("f");
    ASSERT_EQ(page.read(w.app).selected_item, first_row);
    w.key("escape");
    EXPECT_EQ(page.read(w.app).selected_item, std::nullopt);

    // Over the title bar no view is under the pointer.
    w.test_app.simulate_mouse_move(w.handle, {area.x + area.width / 2, area.y / 2});
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, std::nullopt);
}

// The expand key reaches the side column: a plot moved beside the page, under the videos, is
// expanded from there, and the videos above it (none loaded) expand nothing.
TEST(DesktopWindow, TheExpandKeyExpandsASideColumnPlotUnderThePointer) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto page = w.active_page();
    w.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        const PageRow& first = p.rows.front();
        p.move_row_to_column(
            DraggedRow{.kind = first.kind, .view = first.view_id(), .page = cx.weak_entity()}, 0,
            cx);
    });
    w.settle();
    ASSERT_EQ(page.read(w.app).column_rows.size(), 1U);
    const kui::EntityId moved = page.read(w.app).column_rows.front().view_id();
    const auto column = labelled_bounds(w, root::side_column_label);
    ASSERT_TRUE(column.has_value());
    const float middle_x = column->origin.x + column->size.width / 2;
    w.test_app.simulate_mouse_move(w.handle, {middle_x, column->origin.y + 60.0F});
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, std::nullopt) << "over the videos";

    w.test_app.simulate_mouse_move(w.handle,
                                   {middle_x, column->origin.y + column->size.height - 40.0F});
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, moved);
    w.key("f");
    EXPECT_EQ(page.read(w.app).selected_item, std::nullopt);
}

// Over the files panel the expand key opens the panel's expanded form, the lap details, once an
// outing lists laps; before that it opens nothing and expands no plot. The key again closes them,
// however they were opened.
TEST(DesktopWindow, TheExpandKeyOverTheFilesPanelOpensItsLapDetailsAndClosesThem) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto files = labelled_bounds(w, root::files_column_label);
    ASSERT_TRUE(files.has_value());
    const kui::Point over_files{files->origin.x + files->size.width / 2,
                                files->origin.y + files->size.height / 2};
    const auto dialogs = [&] { return orsolt::ui::Root::read(w.window(), w.app).dialog_count(); };
    const auto press_expand = [&] {
        w.test_app.simulate_mouse_move(w.handle, over_files);
        (void)w.test_app.simulate_keystroke(w.handle, "f");
        w.settle();
    };
    press_expand();
    EXPECT_EQ(dialogs(), 0U) << "no outing lists a lap yet";
    EXPECT_EQ(w.active_page().read(w.app).selected_item, std::nullopt);

    activate_main_window_for_launch(
        LaunchRequest{.files = {std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt"}},
        w.handle, w.app);
    w.settle();
    ASSERT_TRUE(w.click_text("Create a new track"));
    w.settle();
    ASSERT_TRUE(w.click_text("Choose Finish Point"));
    w.settle();
    const auto panel = files_panel(w.app);
    ASSERT_TRUE(panel.has_value());
    ASSERT_EQ(panel->read(w.app).outings.size(), 1U);
    for (int i = 0; i < 100 && !has_lap_details(panel->read(w.app), w.app); ++i) {
        w.test_app.advance_clock(std::chrono::milliseconds(50));
        w.settle();
    }
    ASSERT_TRUE(has_lap_details(panel->read(w.app), w.app));
    // The finish point dialog is left without a choice: the outing's laps are listed already.
    ASSERT_EQ(dialogs(), 1U);
    ASSERT_TRUE(w.test_app.simulate_keystroke(w.handle, "escape"));
    w.settle();
    ASSERT_EQ(dialogs(), 0U);
    press_expand();
    EXPECT_EQ(dialogs(), 1U) << "the lap details open over the window";
    EXPECT_EQ(w.active_page().read(w.app).selected_item, std::nullopt);
    press_expand();
    EXPECT_EQ(dialogs(), 0U) << "the key again closes them";
    EXPECT_EQ(w.active_page().read(w.app).selected_item, std::nullopt);
    // Opened by the panel's button, the key closes them just the same.
    ASSERT_TRUE(press_labelled(w, "Lap details"));
    EXPECT_EQ(dialogs(), 1U);
    press_expand();
    EXPECT_EQ(dialogs(), 0U) << "the key closes the lap details the button opened";
}

// Switching workspaces in the real main window: each brings back its own pages, and the page
// edits of one are never undone into another.
TEST(DesktopWindow, SwitchingWorkspacesBringsBackEachOnesPages) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const std::string first = *w.app.global<WorkspacesEntity>().entity.read(w.app).active;
    EXPECT_TRUE(w.test_app.simulate_keystroke(w.handle, "secondary-t"));
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    w.test_app.advance_clock(history_quiet_time);
    ASSERT_EQ(testing::undo_steps(w.app), 1U);
    Workspaces::create(w.app, "Race");
    w.settle();
    EXPECT_EQ(w.root().pages().size(), 1U);
    EXPECT_EQ(w.root().page_name(w.root().pages()[0], w.app), "Basic Telemetry");
    EXPECT_EQ(testing::undo_steps(w.app), 0U);
    Workspaces::open(w.app, first);
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(w.root().page_name(w.root().pages()[1], w.app), "New Page");
    EXPECT_EQ(files_toolbar_state(w.app).workspace_name, "Default");
}

// A document that leaves out its pages opens the built-in page, not the pages of the workspace
// open before (which the next save would then write into it).
TEST(DesktopWindow, AWorkspaceWithoutALayoutOpensTheBuiltInPage) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    EXPECT_TRUE(w.test_app.simulate_keystroke(w.handle, "secondary-t"));
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    application::Json document = new_workspace_document(w.app, "Bare");
    document.erase("layout");
    Workspaces::open(w.app, Workspaces::add(w.app, document));
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 1U);
    EXPECT_EQ(w.root().page_name(w.root().pages()[0], w.app), "Basic Telemetry");
}

// A workspace from elsewhere (an imported file, an older version) may hold pages that do not
// read: it is damaged as a whole and does not open, so that no save writes the pages that did
// open over the ones that did not.
TEST(DesktopWindow, AWorkspaceWithDamagedPagesDoesNotOpen) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    application::Json document = new_workspace_document(w.app, "Damaged");
    document["layout"] = application::Json::parse(
        R"({"pages":[7,{"name":5,"rows":3},{"name":"Braking","rows":"none"},{"name":"Kept"}],)"
        R"("active_page":3})");
    const std::string id = Workspaces::add(w.app, document);
    Workspaces::open(w.app, id);
    w.settle();
    std::vector<std::string> names;
    for (const auto& page : w.root().pages())
        names.push_back(w.root().page_name(page, w.app));
    EXPECT_EQ(names, (std::vector<std::string>{"Basic Telemetry"}));
}

// A workspace's layout without its active page, in its object or its array form, opens its own
// pages, the first one shown, and never keeps the pages of the workspace open before.
TEST(DesktopWindow, AWorkspaceLayoutWithoutAnActivePageOpensItsPagesAtTheFirst) {
    for (const char* layout : {R"({"pages":[{"name":"Braking"},{"name":"Corners"}]})",
                               R"([[{"name":"Braking"},{"name":"Corners"}]])"}) {
        SCOPED_TRACE(layout);
        testing::TempFolder folder;
        DesktopWindow w(folder.path());
        application::Json document = new_workspace_document(w.app, "Short");
        document["layout"] = application::Json::parse(layout);
        Workspaces::open(w.app, Workspaces::add(w.app, document));
        w.settle();
        ASSERT_EQ(w.root().pages().size(), 2U);
        EXPECT_EQ(w.root().page_name(w.root().pages()[1], w.app), "Corners");
        EXPECT_EQ(w.root().active_page(), 0U);
    }
}

// A page added from the add-page menu takes the keyboard: the page's own keys (Add Plot) reach
// it at once, without a click into it first.
TEST(DesktopWindow, APageAddedFromTheMenuTakesTheKeyboard) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const std::uint64_t revision = w.root().layout_revision();
    ASSERT_TRUE(press_labelled(w, "Add Page"));
    ASSERT_TRUE(w.click_text("Empty Page"));
    ASSERT_EQ(w.root().pages().size(), 2U);
    ASSERT_EQ(w.root().active_page(), 1U);
    EXPECT_EQ(w.root().layout_revision(), revision + 1);
    const kui::Entity<TelemetryPage> added = w.active_page();
    EXPECT_TRUE(added.read(w.app).focus_handle.is_focused(w.window()));
    EXPECT_TRUE(w.root().page_has_focus(w.window(), w.app));
    install_page_add_dialogs(w.app);
    w.key("ctrl-n");
    EXPECT_TRUE(added.read(w.app).add_dialog_open) << "Add Plot reached the new page";
    EXPECT_EQ(orsolt::ui::Root::read(w.window(), w.app).dialog_count(), 1U);
}

// The pencil of a tab says what it does when the pointer rests on it.
TEST(DesktopWindow, ATabsPencilShowsItsTooltip) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto pencil = labelled_bounds(w, "Rename");
    ASSERT_TRUE(pencil) << "the active tab shows its pencil";
    const auto tooltips = [&] {
        std::size_t shown = 0;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            shown += line->line.text() == "Rename" ? 1 : 0;
        return shown;
    };
    ASSERT_EQ(tooltips(), 0U);
    w.test_app.simulate_mouse_move(w.handle, pencil->center());
    w.settle();  // the frame under the pointer asks for the tooltip
    w.test_app.advance_clock(std::chrono::milliseconds(600));
    w.settle();
    EXPECT_EQ(tooltips(), 1U);
}

// Pages restored once the main window is gone are told in the log, and the rest of the
// restore does not wait for them.
TEST(DesktopWindow, PagesRestoredWithoutTheMainWindowAreLoggedAsWindowNotFound) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const WorkspaceHooks& hooks = w.app.global<WorkspaceHooks>();
    const application::Json layout = hooks.new_layout(w.app);
    w.app.close_window(w.handle);
    testing::LogCapture log;
    hooks.restore_layout(w.app, layout);
    EXPECT_TRUE(log.contains("error: window not found"));
}

}  // namespace
}  // namespace kelvanor::desk
