// A prepared script editor opens once in the real scripts window; a second open of the same
// preparation is refused and leaves the opened editor in place.
#include "kelvanor-desk/scripts_window/prepared_script_editor.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

namespace kelvanor::desk {
namespace {

using testing::DeskBridgeWindow;

// Opens the real scripts window over a temporary library. The constructor installs the registry
// before showing the window and then settles, so a test starts with the manager in place.
struct ScriptsWindow : DeskBridgeWindow {
    ScriptsWindow() {
        install_math_channel_registry(app, folder.path() / "library");
        scripts = show_scripts_window(app);
        settle();
    }
    // The opener needs the window and the manager's own context together, so the manager update is
    // nested inside the window update. Both updates discard their results, and the answer leaves
    // through the captured `opened`.
    std::expected<void, application::ApplicationError> open(const OpenPreparedEditor& request) {
        auto manager = *app.global<MathChannelManagerWindow>().manager;
        // A default std::expected<void, E> holds success, so a true answer alone does not show
        // that the lambda ran; the tests look at editor() as well.
        std::expected<void, application::ApplicationError> opened;
        (void)app.update_window(*scripts, [&](kui::Window& window, kui::App& a) {
            (void)a.update(manager,
                           [&](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
                               opened = open_prepared_script_editor(m, request, window, cx);
                           });
        });
        return opened;
    }
    std::optional<kui::Entity<MathChannelEditor>> editor() {
        // The global holds a weak handle: a manager that is gone and a manager without an editor
        // both read as nullopt.
        auto manager = app.global<MathChannelManagerWindow>().manager->upgrade();
        return manager ? manager->read(app).editor : std::nullopt;
    }
    std::optional<kui::WindowHandle> scripts;
};

TEST(PreparedScriptEditor, OpensOnceAndASecondScriptReplacesTheEditor) {
    ScriptsWindow w;
    ASSERT_TRUE(w.scripts);
    const auto source = std::make_shared<const std::string>("return {}");
    const OpenPreparedEditor first{
        .path = "math/speed.luau",
        .hand_off = std::make_shared<EditorHandOff>(PreparedScriptEditor{.text = "return {}"}),
        .source = source};
    ASSERT_TRUE(w.open(first));
    const auto opened = w.editor();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->read(w.app).path, "math/speed.luau");
    // Shared pointers are compared here, not text: the editor must hold the very string it was
    // handed.
    EXPECT_EQ(opened->read(w.app).base_text, source);

    // The same request carries the same hand_off pointer, which the first open has used up.
    const auto again = w.open(first);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(again.error().message,
              "This prepared editor was already consumed. Inspect Scripts and retry.");
    EXPECT_EQ(w.editor()->id(), opened->id());

    // Text and source repeat the first request; only the path and the fresh hand-off differ, and
    // the fresh hand-off is what lets this one open.
    const OpenPreparedEditor second{
        .path = "events/brakes.luau",
        .hand_off = std::make_shared<EditorHandOff>(PreparedScriptEditor{.text = "return {}"}),
        .source = source};
    ASSERT_TRUE(w.open(second));
    EXPECT_NE(w.editor()->id(), opened->id());
    EXPECT_EQ(w.editor()->read(w.app).path, "events/brakes.luau");
}

}  // namespace
}  // namespace kelvanor::desk
