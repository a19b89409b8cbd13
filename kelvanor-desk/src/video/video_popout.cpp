/*
 * Shows the one shared video panel in a window of its own and keeps three records in step: the
 * panel's window handle, the remembered placement and the layout's popped-out flag.
 * pop_out_video_panel opens the window through PopoutWindows, hooks its close and its settled
 * moves, and only then hands the handle to the panel. Closing runs the same steps backwards, with
 * the placement read first. keep_popout_in_layout copies the panel's state into the layout and
 * pops the panel out again when the layout says so. The panel is reached through the
 * VideoPanelEntity global, so the entry points return early while that global is not set.
 */
#include "kelvanor-desk/video/video_popout.hpp"

#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "kelvanor-desk-model/state/video_fullscreen.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/components/window_chrome/window_brand.hpp"
#include "kelvanor-desk/components/window_chrome/window_change_debounce.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/video/video_actions.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "kelvanor-desk/video/video_window.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/window_chrome/title_bar.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// In design pixels. render divides it by design_px_per_rem, so the side and bottom gaps grow and
// shrink with the rem size like the rest of the layout.
constexpr float content_side_px = 8;

auto log() {
    return telemetry::module_logger("kelvanor_desk::video_panel");
}

// The video shortcuts drive the panel from its own window as they do from the main one: the
// transport keys, leaving a full-screen video, and expanding a lap's video.
void handle_video_shortcuts(kui::Div& root, const kui::Entity<VideoPanel>& panel) {
    // Handlers that use the panel capture the entity by value: they run long after this call, when
    // the reference parameter may be gone.
    root.on_action<actions::PlayPause>([panel](const actions::PlayPause&, kui::Window&,
                                               kui::App& app) {
            app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(app); });
        })
        .on_action<actions::MuteUnmute>(
            [panel](const actions::MuteUnmute&, kui::Window&, kui::App& app) {
                app.update(panel,
                           [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.toggle_mute(app); });
            })
        .on_action<actions::SkipBack>([panel](const actions::SkipBack&, kui::Window&,
                                              kui::App& app) {
            // The flag is the direction: false steps back, true steps forward.
            app.update(panel,
                       [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.step_frame(false, c); });
        })
        .on_action<actions::SkipForward>([panel](const actions::SkipForward&, kui::Window&,
                                                 kui::App& app) {
            app.update(panel,
                       [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.step_frame(true, c); });
        })
        .on_action<actions::ExitFullscreen>(
            [](const actions::ExitFullscreen&, kui::Window& window, kui::App& app) {
                if (!leave_video_fullscreen(app))
                    window.propagate();  // escape means something else here
            })
        .on_action<ToggleExpandedView>(
            [panel](const ToggleExpandedView&, kui::Window& window, kui::App& app) {
                // The lap whose tile lies under the pointer goes full screen, or full screen ends.
                const kui::Point at = window.mouse_position();
                app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>&) {
                    p.toggle_fullscreen_at(at, app);
                });
            });
}

// The root view of the pop-out window: the whole panel below the window's title bar.
class VideoPanelWindow {
  public:
    explicit VideoPanelWindow(kui::Entity<VideoPanel> panel) : panel_(std::move(panel)) {}

    // Runs for each draw of the window. The panel is drawn inside an update of its own entity, so
    // the pop-out works on the same playback state as the docked panel, not on a copy.
    kui::AnyElement render(kui::Window& window, kui::Context<VideoPanelWindow>& cx) {
        // Nothing focused: the window's own focus takes the video shortcuts at once.
        if (!window.focused())
            window.focus(focus_);
        auto content = kui::div();
        // A zero basis with grow and shrink gives the content just the height the title bar
        // leaves. The zero minimums let it become smaller than its natural size; without them a
        // large video could push past the window's edge.
        content.flex()
            .flex_col()
            .flex_grow()
            .flex_shrink()
            .flex_basis(kui::px(0))
            .min_w(kui::px(0))
            .min_h(kui::px(0))
            .pt(kui::rems(design::design_geometry("content_top_gap")))
            .pr(kui::rems(content_side_px / design::design_px_per_rem))
            .pb(kui::rems(content_side_px / design::design_px_per_rem))
            .pl(kui::rems(content_side_px / design::design_px_per_rem))
            .child(cx.app().update(panel_, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
                return p.render(window, c);
            }));
        auto root = kui::div();
        // Tracking focus_ here puts the root on the focus path, so with nothing else focused the
        // shortcut actions still reach the handlers added below. The key context selects which key
        // bindings apply.
        root.id("video-panel-window")
            .flex()
            .flex_col()
            .size_full()
            .key_context("kelvanor-root")
            .track_focus(focus_)
            .bg(design::design_color("app"));
        handle_video_shortcuts(root, panel_);
        // The product mark at the bar's left end, as in every window; the window's name is its
        // title, not text in the bar.
        root.child(orsolt::ui::TitleBar()
                       .title_area_child(brand_row({}))
                       .h(kui::rems(design::design_geometry("titlebar")))
                       .bg(design::design_color("app"))
                       .render(window, cx.app()))
            .child(std::move(content));
        return kui::into_any(std::move(root));
    }

  private:
    kui::Entity<VideoPanel> panel_;
    kui::FocusHandle focus_;
};

// The panel's tracker holds where the window was left last in this run (at first, where the
// last run left it).
VideoWindowPlacement remembered_placement(kui::App& app) {
    // Stays at its defaults when there is no tracker yet or the tracker has no bounds, so a first
    // pop-out opens without a remembered place.
    VideoWindowPlacement placement;
    const auto& tracker = app.global<VideoPanelEntity>().entity.read(app).popout_position();
    if (!tracker)
        return placement;
    const WindowPositionTracker& saved = tracker->read(app);
    if (!saved.bounds)
        return placement;
    const WindowRestoreBounds& b = saved.bounds->bounds;
    placement.bounds = {{b.origin.x, b.origin.y}, {b.size.width, b.size.height}};
    switch (saved.bounds->state) {
        case WindowState::Windowed:
            placement.state = VideoWindowPlacement::State::windowed;
            break;
        case WindowState::Maximized:
            placement.state = VideoWindowPlacement::State::maximized;
            break;
        case WindowState::Fullscreen:
            placement.state = VideoWindowPlacement::State::fullscreen;
            break;
    }
    // The saved display id is wider than DisplayId. A value above UINT32_MAX would be cut to the
    // id of some other display, for example 4294967297 to 1, so it is left out and the bounds are
    // used without a display.
    if (saved.display && *saved.display <= UINT32_MAX)
        placement.display = kui::DisplayId{static_cast<std::uint32_t>(*saved.display)};
    return placement;
}

// Runs from the close handler and after settled moves and resizes. It builds a whole new record
// each time, so nothing from an earlier placement is left in it.
void remember_placement(const kui::Window& window, kui::App& app) {
    const auto bounds = window.screen_bounds();
    if (!bounds || !app.has_global<VideoPanelEntity>())
        return;  // a headless window has no place to remember
    // Held by value, unlike in remembered_placement, because the app is changed through
    // remember_popout_position while the tracker is still needed.
    const auto tracker = app.global<VideoPanelEntity>().entity.read(app).popout_position();
    if (!tracker)
        return;  // nowhere to keep it
    WindowPositionTracker place;
    // Without a display the field stays empty, and remembered_placement then sets no display
    // either.
    if (const auto display = window.display())
        place.display = display->value;
    // Full screen is tested first, so a window that reports both full screen and maximized is
    // remembered as full screen.
    const WindowState state = window.is_fullscreen()  ? WindowState::Fullscreen
                              : window.is_maximized() ? WindowState::Maximized
                                                      : WindowState::Windowed;
    place.bounds = WindowBounds{
        .state = state,
        .bounds = {.origin = {.x = bounds->origin.x, .y = bounds->origin.y},
                   .size = {.width = bounds->size.width, .height = bounds->size.height}}};
    remember_popout_position(*tracker, std::move(place), app);
}

// Passing nullopt tells the panel that it has no window any more. The global is read without a
// check, so it must exist when this is called.
void set_panel_window(kui::App& app, std::optional<kui::WindowHandle> window) {
    const auto panel = app.global<VideoPanelEntity>().entity;
    app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
        p.set_popout_window(window, cx);
    });
}

// Lives on the stack of pop_out_video_panel for one opening. It gives open_video_window the
// placement to start from and a way to create the window, and keeps the resulting handle for the
// caller.
class PopoutWindows final : public VideoPanelWindows {
  public:
    // Reads the placement once, at construction, and needs the VideoPanelEntity global to be set
    // by then.
    explicit PopoutWindows(kui::App& app) : placement_(remembered_placement(app)) {}

    const VideoWindowPlacement& window_position() const override { return placement_; }

    std::expected<kui::WindowHandle, kui::UiError> open_window(const VideoWindowOptions& options,
                                                               kui::App& app) override {
        kui::WindowOptions window = options.window;
        // The maximized flag travels beside the window options, so it has to be copied in or the
        // window would ignore it.
        window.maximized = options.maximized;
        const auto panel = app.global<VideoPanelEntity>().entity;
        // The builder captures the panel entity by value and wraps the new view in a Root, which
        // becomes the window's top view.
        return app.open_window(window, [panel](kui::Window& w, kui::App& a) {
            w.set_title(kui::SharedString(video_window_title));
            auto view = a.new_entity<VideoPanelWindow>(
                [&](kui::Context<VideoPanelWindow>&) { return VideoPanelWindow(panel); });
            return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(view), w, a));
        });
    }

    void set_window(kui::WindowHandle handle) override { opened_ = handle; }

    // Empty until set_window has been called; pop_out_video_panel takes an empty value as a failed
    // opening.
    std::optional<kui::WindowHandle> opened() const { return opened_; }

  private:
    VideoWindowPlacement placement_;
    std::optional<kui::WindowHandle> opened_;
};

}  // namespace

void pop_out_video_panel(kui::App& app) {
    if (!app.has_global<VideoPanelEntity>())
        return;
    const auto panel = app.global<VideoPanelEntity>().entity;
    // A second call while the window is open only refreshes it. If the update fails, the handle no
    // longer leads to a window, and the code goes on to open a new one.
    if (const auto open = panel.read(app).popout_window()) {
        if (app.update_window(*open, [](kui::Window& w, kui::App&) { w.refresh(); }))
            return;
    }
    PopoutWindows windows(app);
    open_video_window(app, windows);
    const auto opened = windows.opened();
    if (!opened) {
        log()->warn("The video panel window could not be opened; the panel stays docked.");
        return;
    }
    (void)app.update_window(*opened, [](kui::Window& window, kui::App&) {
        // The order matters: the placement is read while the closing window can still be asked for
        // its bounds, then the metadata registered below is dropped, and last the panel gives up
        // its handle. That last change is what the observer in keep_popout_in_layout can pick up.
        window.on_close([](kui::Window& closing, kui::App& a) {
            remember_placement(closing, a);
            forget_window(a, closing.handle());
            set_panel_window(a, std::nullopt);
        });
        // Also once a move or resize has settled, so a program that ends without closing the
        // window still opens it there next time.
        debounce_window_changes(window, remember_placement);
    });  // just opened: it exists
    // Paired with forget_window in the close handler, which is installed before this registration.
    register_window_metadata(app, video_window_role, video_window_label, *opened);
    // Comes last, so the panel learns of the window only once its close handler is in place to
    // take the handle back.
    set_panel_window(app, *opened);
}

void suspend_video_popout(kui::App& app) {
    if (!app.has_global<VideoPanelEntity>())
        return;
    // suspend_popout runs before the window closes, which lets the panel tell this close from one
    // made by the user. The window is closed after the update has returned, because the close
    // handler updates the same panel.
    const auto open = app.update(
        app.global<VideoPanelEntity>().entity,
        [](VideoPanel& p, kui::Context<VideoPanel>& cx) { return p.suspend_popout(cx); });
    if (open)
        app.close_window(*open);
}

// Needs the panel to be installed already: without the global it neither reopens the window nor
// starts to observe.
void keep_popout_in_layout(const kui::Entity<LayoutState>& layout, kui::App& app) {
    if (!app.has_global<VideoPanelEntity>())
        return;
    const auto panel = app.global<VideoPanelEntity>().entity;
    // Deferred, so the window is opened after the current work rather than in the middle of it.
    // The call checks the global again when it runs.
    if (layout.read(app).video_panel_popped_out)
        app.defer([](kui::App& later) { pop_out_video_panel(later); });
    // A window closed by its user clears the record; one closed with the program (suspended)
    // keeps it.
    app.observe(panel,
                [weak = layout.downgrade()](const kui::Entity<VideoPanel>& p, kui::App& a) {
                    // Read before the layout update starts. The observer holds the layout weakly,
                    // so being detached it does not keep the layout alive.
                    const bool popped_out = p.read(a).popped_out();
                    (void)a.update(weak, [&](LayoutState& state, kui::Context<LayoutState>& cx) {
                        // The panel may notify for reasons that have nothing to do with its
                        // window. Only a real change is written, so the layout's own observers are
                        // not woken for nothing.
                        if (state.video_panel_popped_out == popped_out)
                            return;
                        state.video_panel_popped_out = popped_out;
                        cx.notify();
                    });  // a layout already released records nothing
                })
        .detach();  // as long as the panel
}

}  // namespace kelvanor::desk
