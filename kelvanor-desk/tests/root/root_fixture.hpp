#pragma once
// The real main window with its root view, over a fresh persistence folder with the program's
// state, and a files panel stand-in that records the outings handed to it. The open-file dialogs
// are answered by the test.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::testing {

std::filesystem::path testdata(std::string_view relative);
// Pages that are only their saved record, drawn as their name.
root::PageLink stub_page_link();

struct RootFixture {
    explicit RootFixture(kui::TestAppOptions options = {});
    ~RootFixture();

    TempFolder folder;
    PreferencesWriter writer{[this] { return folder.path(); }};
    kui::TestApp test_app;
    kui::App& app;
    kui::WindowHandle handle{};
    std::vector<root::LoadedOutingRecord> added;
    // Which files the files panel stand-in asks to configure (none by default), and the
    // configurations asked for, in order, each waiting for the test to answer it.
    std::function<bool(const telemetry::TelemetryFile&)> needs_configuration =
        [](const telemetry::TelemetryFile&) { return false; };
    struct AskedConfiguration {
        root::LoadedOutingRecord record;
        root::ChannelsConfigured then;
    };
    std::vector<AskedConfiguration> configurations;
    // What the next open-file dialog answers; the requests it was shown with.
    std::vector<std::filesystem::path> dialog_answer;
    std::vector<FileDialogRequest> dialog_requests;

    kui::Window& window() { return test_app.window(handle); }
    kui::Entity<root::Root> root();
    void open_paths(const std::vector<std::filesystem::path>& paths);
    // Runs `change` inside an update of the root view in its window.
    template <class F>
    void update_root(F&& change) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            a.update(root(),
                     [&](root::Root& view, kui::Context<root::Root>& cx) { change(view, w, cx); });
        });
        settle();
    }
    // Runs the queued work, background reads included, and draws a frame.
    void settle();
    std::size_t dialog_count();
    std::vector<std::string> notification_messages();
    std::vector<std::string> drawn_texts();
    // Clicks the element drawn with this accessible label; false when none is drawn.
    bool click(std::string_view label);
    // Clicks the drawn line of text; false when no such line is drawn.
    bool click_text(std::string_view text);
};

}  // namespace kelvanor::desk::testing
