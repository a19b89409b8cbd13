/*
 * Starts the desktop UI inside the test process, feeds it synthetic Qt events and reads back what
 * it drew. Input goes to `qwindow_` while scenes, texts and accessible nodes are read through
 * `handle_`, so the two must name the same window. The input methods end in `settle`, which runs
 * pending work and draws, so a test can assert right after them. `ProgramHome` redirects the
 * environment first and must outlive the `RoadProgram` built on it, whose destructor still saves
 * the workspace and flushes preferences.
 */
#include "road/road_program.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/launch_request/secondary_launch_receiver.hpp"
#include "kelvanor-desk/main/command_line.hpp"
#include "kelvanor-desk/main/desktop_ui.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace kelvanor::desk::testing {
namespace {

constexpr kui::Size program_window_size{1440, 900};
// Real time on the steady clock, unlike the app's own timers, which move only when the test clock
// is advanced.
constexpr auto settle_limit = std::chrono::seconds(20);
constexpr auto quit_flush_deadline = std::chrono::seconds(30);
// The program's loop ends at once when asked to; one still running by then never would.
constexpr auto loop_end_limit = std::chrono::seconds(10);

using SavedVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The old value is copied into a string before `setenv`, which may invalidate the pointer `getenv`
// returned. An unset variable is kept as `nullopt`, distinct from one set to an empty text, so
// that the destructor can unset it again.
void point_variable(SavedVariables& saved, const char* name, const std::filesystem::path& folder) {
    const char* before = ::getenv(name);
    saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    std::filesystem::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
}

// `before` must be taken before the program opens anything. Returns null when no window has been
// added since.
QWindow* first_window_since(const QWindowList& before) {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (!before.contains(window))
            return window;
    return nullptr;
}

QPoint at(kui::Point point) {
    return QPoint(static_cast<int>(point.x), static_cast<int>(point.y));
}

// The request of `kelvanor_desk FILE...`.
LaunchRequest command_line_request(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> arguments;  // after the program name
    for (const auto& file : files)
        arguments.push_back(file.string());
    auto cli = parse_command_line(arguments);
    if (!cli) {
        // Marks the test as failed without stopping it; the caller goes on with a request that
        // names no files.
        ADD_FAILURE() << cli.error().text;
        return {};
    }
    return LaunchRequest{.files = cli->telemetry_files};
}

}  // namespace

// Record each variable once. The destructor restores in recording order, so a name recorded twice
// would end at its second record, which is a folder of this home.
ProgramHome::ProgramHome() {
    point_variable(previous, "HOME", root.path());
    point_variable(previous, "XDG_DATA_HOME", root.path() / "data");
    point_variable(previous, "XDG_STATE_HOME", root.path() / "state");
    point_variable(previous, "XDG_CONFIG_HOME", root.path() / "config");
    point_variable(previous, "XDG_DOCUMENTS_DIR", documents());
    // `std::filesystem::temp_directory_path` follows TMPDIR, so the frame that `vivid_pixels`
    // writes lands in this home too.
    point_variable(previous, "TMPDIR", root.path() / "tmp");
    point_variable(previous, "XDG_RUNTIME_DIR", root.path() / "run");
    // A runtime folder is meant to be open to its owner alone; `create_directories` leaves the
    // mode to the process's umask, so it is set here.
    std::filesystem::permissions(root.path() / "run", std::filesystem::perms::owner_all);
}

ProgramHome::~ProgramHome() {
    for (const auto& [name, value] : previous) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

std::filesystem::path testdata(std::string_view relative) {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / relative;
}

// The order matters: `before_open` runs ahead of loading the storage and opening the window, and
// the list of Qt windows is taken before the opening so that the new one can be told apart.
// Outside the full launch, the window gets its size and a first draw before the workspace is
// resumed and the command line's files are opened.
RoadProgram::RoadProgram(const ProgramHome& home, std::function<void(kui::App&)> before_open,
                         ServicesStart services,
                         const std::vector<std::filesystem::path>& command_line)
    : writer_([folder = home.persistence()] { return folder; }) {
    std::filesystem::create_directories(home.persistence());
    if (before_open)
        before_open(app());
    auto storage = PersistentStorage::load_from({.own = home.persistence()}, writer_);
    const QWindowList before = QGuiApplication::topLevelWindows();
    const LaunchRequest request = command_line_request(command_line);
    if (services == ServicesStart::as_the_program_launches) {
        launch_as_the_program(std::move(storage), request);
        // Before Qt's events: an exposed window draws a frame of its own.
        take_first_frame();
    } else {
        auto opened = open_desktop_ui(app(), std::move(storage), GlobalMapsConfig{});
        if (!opened) {
            ADD_FAILURE() << "the main window did not open: " << opened.error();
            return;
        }
        // `switch_to` later moves `handle_`; `main_handle_` stays, for closing the main window and
        // for switching back.
        handle_ = main_handle_ = *opened;
    }
    // The first window the program opened: a video window left open in the last run opens again
    // right after it.
    qwindow_ = main_qwindow_ = first_window_since(before);
    // The window of a person's desktop, not the offscreen platform's small default.
    qwindow_->setWindowStates(Qt::WindowNoState);
    qwindow_->resize(static_cast<int>(program_window_size.width),
                     static_cast<int>(program_window_size.height));
    QCoreApplication::processEvents();
    window().resize(program_window_size);
    app().draw_windows();
    // The full launch has already started the services, brought in the workspace and handled the
    // request, so none of it is repeated here.
    if (services != ServicesStart::as_the_program_launches) {
        if (services == ServicesStart::before_the_workspace)
            start_services();
        // The flag is false when the request itself opens a workspace; the last one is then not
        // restored, and the activation below brings in the requested file.
        resume_last_workspace(app(), handle_, !launch_opens_workspace(request));
        if (!command_line.empty())
            activate_main_window_for_launch(request, handle_, app());
    }
    settle();
}

// The frame the program's loop draws first, or the one its launch drew already.
void RoadProgram::take_first_frame() {
    // Drawing again after the launch has drawn would replace the very frame whose texts are
    // wanted.
    if (window().frame_count() == 0)
        app().draw_windows();
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
        first_frame_texts_.emplace_back(text->line.text());
}

RoadProgram::~RoadProgram() {
    // The person closes the main window, as its title bar's close does, while the program's
    // other windows stay open: the program's loop ends all the same, and the program stores the
    // workspace once more as it leaves.
    close_main_window();
    settle();
    // The timer fires inside the loop that `run` starts. If closing the window has not ended that
    // loop within the limit, the timer quits it and clears `ended`, so the test fails instead of
    // hanging.
    bool ended = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&ended] {
        ended = false;
        QCoreApplication::quit();
    });
    watchdog.start(loop_end_limit);
    app().run();
    watchdog.stop();
    EXPECT_TRUE(ended) << "closing the main window did not end the program's loop";
    for (const kui::WindowHandle window : app().windows())
        app().close_window(window);
    save_workspace_on_quit(app());
    launch_receiver_.reset();
    if (services_)
        stop_services();
    // Comes last, so that preferences queued by the save and the stop above are written as well.
    EXPECT_TRUE(app().global_mut<PersistentStorage>().flush_with_deadline(quit_flush_deadline));
}

void RoadProgram::launch_with(const std::vector<std::filesystem::path>& files) {
    activate_main_window_for_launch(command_line_request(files), handle_, app());
    settle();
}

void RoadProgram::close_main_window() {
    // The app's handle tells whether the window is still open, as the raw Qt pointer cannot. A
    // test may therefore close the window itself, and the destructor's call then does nothing.
    if (main_qwindow_ == nullptr || app().find_window(main_handle_) == nullptr)
        return;
    QCloseEvent close;
    QCoreApplication::sendEvent(main_qwindow_, &close);
    settle();
}

void RoadProgram::switch_to(kui::WindowHandle window, QWindow* qwindow) {
    handle_ = window;
    qwindow_ = qwindow;
    settle();
}

QWindow* RoadProgram::newest_qwindow() {
    return QGuiApplication::topLevelWindows().last();
}

// Two rounds, because drawing can queue work whose result shows only in the next frame.
void RoadProgram::settle() {
    test_app_.run_until_parked();
    app().draw_windows();
    test_app_.run_until_parked();
    app().draw_windows();
}

// The probe is asked before the deadline is checked, so it runs at least once. Each failed round
// sleeps 10 ms of real time but moves the app's clock 50 ms: 20 s allow at most about 2000 rounds,
// or 100 s of program time.
bool RoadProgram::settle_until(const std::function<bool()>& probe) {
    const auto end = std::chrono::steady_clock::now() + settle_limit;
    settle();
    while (!probe()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Timers of the foreground executor (debounces, rescans) run on the test's clock.
        test_app_.advance_clock(std::chrono::milliseconds(50));
        settle();
    }
    return true;
}

void RoadProgram::let_time_pass(std::chrono::milliseconds duration) {
    test_app_.advance_clock(duration);
    settle();
}

std::vector<std::string> RoadProgram::drawn_texts() {
    test_app_.draw(handle_);
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
        texts.emplace_back(text->line.text());
    return texts;
}

// Matches a whole line exactly and returns the first in scene order. The pointer leads into the
// window's scene, so read it before anything draws again, as `click_text` does.
const kui::TextPrimitive* RoadProgram::find_text(std::string_view wanted) {
    test_app_.draw(handle_);
    for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == wanted)
            return text;
    return nullptr;
}

// An empty prefix matches every node of the role. The pointers are for use before the next draw.
std::vector<const kui::Window::AccessNode*> RoadProgram::nodes(kui::AccessRole role,
                                                               std::string_view label_prefix) {
    test_app_.draw(handle_);
    std::vector<const kui::Window::AccessNode*> found;
    for (const auto& node : window().access_nodes())
        if (node.info.role == role && node.info.label.view().starts_with(label_prefix))
            found.push_back(&node);
    return found;
}

bool RoadProgram::click_text(std::string_view wanted) {
    const kui::TextPrimitive* text = find_text(wanted);
    if (!text)
        return false;
    // Just inside the line's left edge, at half its height: an origin of (100, 40) and a line
    // height of 20 give (102, 50).
    click(at({text->origin.x + 2, text->origin.y + text->line_height / 2}));
    return true;
}

bool RoadProgram::click_node(const kui::Window::AccessNode* node) {
    if (!node)
        return false;
    click(at({node->bounds.origin.x + node->bounds.size.width / 2,
              node->bounds.origin.y + node->bounds.size.height / 2}));
    return true;
}

void RoadProgram::click(QPoint point, Qt::KeyboardModifiers modifiers) {
    // A hand moves to a place before it presses there.
    QTest::mouseMove(qwindow_, point);
    // Lets the hover take effect and be drawn before the press arrives.
    settle();
    QTest::mouseClick(qwindow_, Qt::LeftButton, modifiers, point);
    settle();
}

void RoadProgram::drop(const std::vector<std::filesystem::path>& files, QPoint at) {
    // The events hold only a pointer to this data, so it has to live until both are delivered.
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qwindow_, &enter);
    settle();
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qwindow_, &dropped);
    settle();
}

void RoadProgram::move(QPoint point) {
    QTest::mouseMove(qwindow_, point);
    settle();
}

// Passes through the midpoint, so the window sees movement on the way: from (100, 50) to (200, 50)
// it goes by (150, 50). Unlike `click`, it settles only after the release.
void RoadProgram::drag(QPoint from, QPoint to, Qt::MouseButton button) {
    QTest::mousePress(qwindow_, button, {}, from);
    QTest::mouseMove(qwindow_, (from + to) / 2);
    QTest::mouseMove(qwindow_, to);
    QTest::mouseRelease(qwindow_, button, {}, to);
    settle();
}

void RoadProgram::wheel(QPoint point, QPoint angle, Qt::KeyboardModifiers modifiers) {
    // The pixel delta is left empty, so only the angle counts. Qt gives it in eighths of a degree,
    // and a usual wheel notch is 120, so 600 is five notches.
    QWheelEvent event(point, point, QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(qwindow_, &event);
    settle();
}

void RoadProgram::type(std::string_view text) {
    // Sends one key click per byte, so the text should be ASCII.
    for (char c : text)
        QTest::keyClick(qwindow_, c);
    settle();
}

void RoadProgram::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(qwindow_, key, modifiers);
    settle();
}

// Counts pixels above both thresholds. A grey has saturation 0 and is left out, pure red counts,
// and a dark red of (100, 0, 0) does not, its value being about 0.39.
std::size_t RoadProgram::vivid_pixels(kui::Bounds area) {
    constexpr double least_saturation = 0.5;
    constexpr double least_value = 0.5;
    settle();
    const auto file = std::filesystem::temp_directory_path() / "road_frame.png";
    auto saved = window().save_png(file.string(), app());
    if (!saved) {
        ADD_FAILURE() << saved.error().message;
        return 0;
    }
    const QImage frame(QString::fromStdString(file.string()));
    std::filesystem::remove(file);
    // The frame may be drawn at a scale of the window's coordinates.
    const double scale = frame.width() / static_cast<double>(window().viewport_size().width);
    // With a frame 2880 pixels wide for a 1440 viewport the scale is 2, so an area starting at 100
    // and 50 wide covers pixel columns 200 to 299. The part outside the frame is cut off, and an
    // area wholly outside counts 0.
    const QRect inside =
        QRect(static_cast<int>(area.left() * scale), static_cast<int>(area.top() * scale),
              static_cast<int>(area.size.width * scale), static_cast<int>(area.size.height * scale))
            .intersected(frame.rect());
    std::size_t vivid = 0;
    // `QRect::bottom` and `right` are the last row and column inside the rectangle, hence `<=`.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = frame.pixelColor(x, y);
            vivid += colour.hsvSaturationF() > least_saturation && colour.valueF() > least_value;
        }
    return vivid;
}

// Takes the window explicitly, so it can picture one other than the window in hand.
void RoadProgram::screenshot(kui::WindowHandle window, const std::string& name) {
    settle();
    EXPECT_TRUE(save_screenshot(test_app_.window(window), app(), "road_" + name + ".png"));
}

}  // namespace kelvanor::desk::testing
