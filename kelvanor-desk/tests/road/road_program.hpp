#pragma once
// The desktop program's UI started in this process as the program starts it, over a private home
// (its data, state, documents and runtime folders in one test folder), on a real offscreen Qt
// window that Qt's own test events drive as a person's mouse and keyboard would. A second
// program over the same home is the same user starting the program again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

// Qt after the UI layer: its keyword macros would rename the layer's members.
#include <QPoint>
#include <QWindow>

namespace kelvanor::desk {
class CaptureExecutorSlot;
class ApplicationServiceHost;
class SecondaryLaunchReceiver;
}  // namespace kelvanor::desk

namespace kelvanor::desk::testing {

// A user's home of its own: HOME and the XDG folders of this process point into it while it
// lives, and back where they were afterwards.
struct ProgramHome {
    TempFolder root;
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;

    ProgramHome();
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;
    std::filesystem::path persistence() const { return root.path() / "data/Kelvanor/persistence"; }
    std::filesystem::path documents() const { return root.path() / "Documents"; }
    std::filesystem::path script_library() const {
        return documents() / "Kelvanor" / "math-channels";
    }
};

std::filesystem::path testdata(std::string_view relative);

// When the program's service side starts: as the program starts it, before the last workspace
// comes back (its outings are then read by the analysis worker), or later, by `start_services`.
// `as_the_program_launches` runs the program's own launch whole: the updater, the service side,
// the receiver of later launches, the workspace and the command line's request, and only then
// the window's first frame.
enum class ServicesStart { later, before_the_workspace, as_the_program_launches };

class RoadProgram {
  public:
    // `before_open` sets up the app as a test needs it (the cloud's address, for one) before the
    // program's UI opens. `command_line` are the files of `kelvanor_desk FILE...`: the program
    // opens them as it starts, a workspace file in place of the last workspace.
    explicit RoadProgram(const ProgramHome& home, std::function<void(kui::App&)> before_open = {},
                         ServicesStart services = ServicesStart::later,
                         const std::vector<std::filesystem::path>& command_line = {});
    // Ends as a person ends the program, by closing its main window: the program stores the
    // workspace and writes every preference.
    ~RoadProgram();
    RoadProgram(const RoadProgram&) = delete;
    RoadProgram& operator=(const RoadProgram&) = delete;

    kui::App& app() { return test_app_.app(); }
    kui::WindowHandle handle() const { return handle_; }
    kui::WindowHandle main_handle() const { return main_handle_; }
    kui::Window& window() { return test_app_.window(handle_); }
    QWindow* qwindow() const { return qwindow_; }

    // Starts the program's service side as the program does after its window opens: the
    // analysis worker's runtime and the outings it is told about (the scripts preview lists
    // them). No assistant endpoint is opened unless one is named: assistants are then let in
    // there.
    void start_services(std::optional<std::string> assistant_endpoint = std::nullopt);
    void stop_services();
    // The set-once slot the service side fills with the executor frame captures run on.
    std::shared_ptr<CaptureExecutorSlot> capture_slot();
    // The catalog of the program's windows as the service side publishes it (JSON text), and
    // its revision counter.
    std::string windows_document();
    std::uint64_t windows_revision();

    // Opens files as `kelvanor_desk FILE...` does.
    void launch_with(const std::vector<std::filesystem::path>& files);
    // Runs queued and background work until nothing is left and draws every window.
    void settle();
    // Settles until `probe` holds, for work that arrives from other threads; false after 20 s.
    bool settle_until(const std::function<bool()>& probe);

    // Lets time pass on the program's clock (notifications fade, debounces end) and settles.
    void let_time_pass(std::chrono::milliseconds duration);

    // The lines of text of the main window's first frame, after a start
    // `as_the_program_launches` (empty after the others).
    const std::vector<std::string>& first_frame_texts() const { return first_frame_texts_; }
    // The drawn lines of text and the accessible elements of the window's last frame.
    std::vector<std::string> drawn_texts();
    bool shows_text(std::string_view text) { return find_text(text) != nullptr; }
    const kui::TextPrimitive* find_text(std::string_view text);
    std::vector<const kui::Window::AccessNode*> nodes(kui::AccessRole role,
                                                      std::string_view label_prefix);

    // A person's hand: Qt mouse, wheel and key events at window coordinates.
    bool click_text(std::string_view text);
    bool click_node(const kui::Window::AccessNode* node);
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {});
    void move(QPoint at);
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton);
    void wheel(QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = {});
    void type(std::string_view text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Drags files from the desktop onto the window and lets go at `at`.
    void drop(const std::vector<std::filesystem::path>& files, QPoint at);

    // The person closes the main window, as its title bar's close does (nothing once it is
    // gone).
    void close_main_window();
    // Points the hand and the reads at another window of the program (the scripts window), or
    // back at the main window.
    void switch_to(kui::WindowHandle window, QWindow* qwindow);
    void switch_to_main() { switch_to(main_handle_, main_qwindow_); }
    // The Qt window opened last, for a window the program just opened.
    static QWindow* newest_qwindow();

    // The pixels of the window's frame inside `area` drawn in a vivid colour: the laps' own
    // colours, where the plots' background, grid and texts are greys.
    std::size_t vivid_pixels(kui::Bounds area);

    // Saves the window's frame under the build tree's screenshots folder.
    void screenshot(kui::WindowHandle window, const std::string& name);
    void screenshot(const std::string& name) { screenshot(handle_, name); }

  private:
    void launch_as_the_program(PersistentStorage storage, const LaunchRequest& request);
    void take_first_frame();

    PreferencesWriter writer_;
    // The stopped service host outlives the App, as in the program: the App's values still hold
    // what was made on its loop.
    std::shared_ptr<ApplicationServiceHost> stopped_host_;
    kui::TestApp test_app_{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle_{};
    QWindow* qwindow_ = nullptr;
    kui::WindowHandle main_handle_{};
    QWindow* main_qwindow_ = nullptr;
    bool services_ = false;
    std::unique_ptr<SecondaryLaunchReceiver> launch_receiver_;
    std::vector<std::string> first_frame_texts_;
};

}  // namespace kelvanor::desk::testing
