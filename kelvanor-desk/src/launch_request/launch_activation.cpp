#include "kelvanor-desk/launch_request/launch_activation.hpp"

#include "kelvanor-desk/bridge/workspace_commit.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shell/device_download_jobs.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view analysis_link_prefix = "kelvanor://analysis";

// A link that does not read or whose view is gone changes nothing; the launch reports nothing
// of its own, as the person who clicked it sees where the window went.
void open_launch_link(const std::string& url, kui::WindowHandle main_window, kui::App& app) {
    auto link = application::records::context_links::ViewLink::parse(url);
    if (!link)
        return;
    (void)app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
        (void)open_analysis_link(*link, window, a);
    });
}

// An analysis link moves the main window to the page, plot or widget it names; every other
// link of a launch names an outing to download from a device.
void follow_launch_links(const std::vector<std::string>& urls,
                         const kui::WeakEntity<root::Root>& root, kui::WindowHandle main_window,
                         kui::App& app) {
    for (const std::string& url : urls) {
        if (url.starts_with(analysis_link_prefix))
            open_launch_link(url, main_window, app);
        else
            run_device_download_job(url, root, main_window, app);
    }
}

// A launch is applied in its order: its track is installed before its files load, so they are
// checked against it, and its links are followed once the files are handed on.
kui::Task<void> apply_launch_request(LaunchRequest request, kui::WindowHandle main_window,
                                     kui::WeakEntity<root::Root> root, kui::App& app) {
    if (request.track) {
        auto loading =
            root::Root::load_track(*request.track, root::FileOrigin::Local, root, main_window, app);
        co_await loading;
    }
    if (!request.files.empty()) {
        std::vector<std::filesystem::path> paths(request.files.begin(), request.files.end());
        (void)app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
            (void)a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
                view.open_paths(paths, window, cx);
            });
        });  // a closed window or released root view takes no files
    }
    follow_launch_links(request.urls, root, main_window, app);
}

}  // namespace

void activate_main_window_for_launch(const LaunchRequest& request, kui::WindowHandle main_window,
                                     kui::App& app) {
    std::optional<kui::Entity<root::Root>> root;
    auto shown = app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
        // A later start (or the desktop opening a file) brings the program to the front.
        window.activate();
        window.refresh();
        root = root::root_of_window(window, a);
    });
    if (!shown || request.empty()) {
        return;  // a window that has gone takes no request
    }
    if (!root) {
        return;  // the window's content is not there yet: nothing could open the request
    }
    app.foreground()
        .spawn([request, main_window, weak = root->downgrade(), &app] {
            return apply_launch_request(request, main_window, weak, app);
        })
        .detach();
}

}  // namespace kelvanor::desk
