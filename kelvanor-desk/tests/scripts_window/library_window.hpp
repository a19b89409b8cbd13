/*
 * Sets up a temporary library of two scripts, opens the scripts window on it and gives tests the
 * means to click, read and wait. The constructor writes the files and preferences first, then
 * installs the globals and the registry, and opens the window only once both scripts are listed.
 * Lookups draw before they read the scene or the accessibility nodes, so they see the current
 * state. Whatever depends on files or background work goes through `run_until`, which turns the UI
 * thread until a condition holds.
 */
#pragma once
// The scripts window over a real library folder (speed.luau and brakes.luau), as the user meets
// it: the registry watching the folder, the window open on the library, a file chooser that
// answers what the test puts in `chosen`.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file stream does not create folders, so the parents are made first. Binary mode keeps line
// ends as given, which lets a test compare a file with the exact text it wrote. The unnamed stream
// closes at the end of its statement, so the text is written out before the function returns.
inline void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// cares about the difference checks for existence itself.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of the members matters: `folder` comes first because `writer` and `library` use its
// path, and `test_app` comes before the `app` reference taken from it. Destruction runs the other
// way, so the folder outlives everything that works in it. Callbacks capture `this`, so the object
// has to stay where it was built.
struct LibraryWindow {
    testing::TemporaryFolder folder;
    PreferencesWriter writer{[this] { return folder.path() / "prefs"; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    fs::path library = folder.path() / "library";
    std::vector<fs::path> chosen;  // what the file chooser answers
    kui::WindowHandle handle{};

    explicit LibraryWindow(kui::TestAppOptions options = {}) : test_app(options) {
        write_file(
            library / "speed.luau",
            "return { name = 'Speed', kind = 'math', description = 'The speed', unit = 'm/s',\n"
            "  on_sample = function(state, sample, emit)\n"
            "    emit { timestamp = sample.time, value = 1 }\n"
            "  end }\n");
        write_file(library / "brakes.luau",
                   "return { name = 'Brakes', kind = 'math', on_sample = function() end }\n");
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init(app);
        register_shortcut_bindings(app);
        // This program's script kit is already in the library: only the two scripts are listed.
        write_file(folder.path() / "prefs" / "math-channels-sdk-version.json",
                   std::to_string(telemetry::scripting::script_kit_fingerprint()));
        // Loads from the same `prefs` folder that the kit fingerprint was written to just above.
        app.set_global(PersistentStorage::load_from(
            {.own = folder.path() / "prefs", .installed = std::nullopt}, writer));
        // The chooser answers at once, with no dialog, and reads `chosen` when it is called: a
        // test can fill it at any point before the click that asks for files. Left alone, it
        // answers with an empty list.
        app.set_global(
            FileDialogs{.chooser = [this](const FileDialogRequest&, FileDialogAnswer answer,
                                          kui::App&) { answer(chosen); }});
        install_math_channel_registry(app, library);
        // The window opens on a complete list. ASSERT_TRUE cannot be used in a constructor, so a
        // timeout here is recorded as a failure and the setup still goes on.
        EXPECT_TRUE(run_until([&] { return listed().size() == 2; }));
        handle = *show_scripts_window(app);
        draw();
    }
    // Gives pending preference writes up to ten seconds. The members are destroyed only after this
    // body, so the app, the writer and the folder are all still there; the outcome is ignored.
    ~LibraryWindow() { (void)app.global_mut<PersistentStorage>().flush_with_deadline(10s); }

    // File names in the order the registry holds them. The registry global must be installed
    // before this is called.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& script : *app.global<MathChannelRegistryEntity>().entity.read(app).scripts)
            names.push_back(script->file_name);
        return names;
    }
    // Pending work runs first, so that the picture includes its effects.
    void draw() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Runs the UI thread, its clock moving on, until `done` or ten seconds have passed.
    bool run_until(const std::function<bool()>& done) {
        // The deadline is in real time, while the app's clock is moved by hand. Each turn adds 20
        // ms to the app's clock and sleeps for at least 5 ms: 100 turns move timers on by 2 s and
        // leave other threads at least half a second to work.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            test_app.run_until_parked();
            // Checked before the clock moves, so a condition that already holds costs no app time.
            if (done())
                return true;
            test_app.advance_clock(20ms);
            std::this_thread::sleep_for(5ms);
        }
        // One last look, for what became true during the final turn.
        return done();
    }
    kui::Window& window() { return test_app.window(handle); }
    // The whole drawn line has to equal `wanted`; `shown_containing` accepts a part of it.
    bool shown(std::string_view wanted) {
        draw();
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return true;
        return false;
    }
    bool shown_containing(std::string_view wanted) {
        draw();
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
            if (text->line.text().find(wanted) != std::string::npos)
                return true;
        return false;
    }
    // Draws afterwards, so the next lookup sees what the click changed.
    void click_at(kui::Point at) {
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        draw();
    }
    // Clicks the drawn element with this accessible label (the first one).
    bool click(std::string_view label) {
        draw();
        for (const auto& node : window().access_nodes()) {
            if (node.info.label.view() != label)
                continue;
            // The middle of the element: with its left edge at 10 and a width of 40, the click
            // lands at x = 30.
            click_at({node.bounds.origin.x + node.bounds.size.width / 2,
                      node.bounds.origin.y + node.bounds.size.height / 2});
            // Leaves the loop at once, because `click_at` has drawn again and the nodes being
            // walked belong to the earlier drawing.
            return true;
        }
        return false;
    }
    // Clicks the first text drawn so, or the last one (drawn over the others).
    bool click_text(std::string_view wanted, bool last = false) {
        draw();
        const kui::TextPrimitive* found = nullptr;
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>()) {
            if (text->line.text() != wanted)
                continue;
            found = text;
            if (!last)
                break;
        }
        if (found == nullptr)
            return false;
        // Two pixels in from the left hits even a very short text, and half the line height is its
        // vertical middle: 10 px down for a 20 px line.
        click_at({found->origin.x + 2, found->origin.y + found->line_height / 2});
        return true;
    }
    // A notification without a message gives an empty string, so the count still matches the
    // notifications listed.
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        const auto& list = orsolt::ui::Root::read(window(), app).notification_list();
        for (const auto& note : list.read(app).notifications()) {
            const auto& shown = note.read(app);
            out.push_back(shown.message ? std::string(shown.message->view()) : "");
        }
        return out;
    }
    // Waits for a notification containing `wanted`. One that is still listed from an earlier step
    // also satisfies it, so repeated actions need distinct texts.
    bool noted(std::string_view wanted) {
        return run_until([&] {
            for (const std::string& note : notes())
                if (note.find(wanted) != std::string::npos)
                    return true;
            return false;
        });
    }
    // Empty while no script is open. The manager is dereferenced without a check, so the scripts
    // window must be open.
    std::optional<kui::Entity<MathChannelEditor>> editor() {
        auto manager = app.global<MathChannelManagerWindow>().manager->upgrade();
        return app.read(*manager).editor;
    }
};

}  // namespace kelvanor::desk
