/*
 * Checks what an operation notification says and how it is drawn. The wording functions are called
 * directly and compared with whole sentences, while the contents are rendered by small views in a
 * test window and read back from the drawn scene as text or SVG primitives. A window test gives
 * its app the kit's asset source and setup first, then opens the window, draws, and looks at the
 * scene. In one of them the test and its view share a flag that turns the progress content into
 * the result content, so the window has to be refreshed and drawn again before the new texts can
 * be found.
 */
#include "kelvanor-desk/shell/operation_notification.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Several texts touch more than one rule, so the table also fixes which rule wins: "Request
// failed: 503" gets the interrupted sentence although "HTTP 503 Service Unavailable" gets the
// unavailable one.
TEST(OperationFailure, TheFirstMatchingRuleGivesTheSentence) {
    const std::string ffmpeg =
        "Kelvanor could not find FFmpeg. Reinstall Kelvanor or add FFmpeg to PATH, then try again.";
    const std::string unavailable =
        "The service is temporarily unavailable. Please try again shortly.";
    const std::string interrupted =
        "The connection was interrupted. Check your connection and try again.";
    const std::string timed_out = "The operation timed out. Check your connection and try again.";
    struct Case {
        std::string text;
        std::string sentence;
    };
    // Blank text counts as empty. Naming FFmpeg is not enough for its sentence: "ffmpeg exited
    // with status 1" matches no rule and falls through to the fallback, which keeps the text,
    // trims the spaces around it and ends it with exactly one full stop, so "Upload failed..."
    // becomes "Upload failed."
    const std::vector<Case> cases = {
        {"", "The operation failed for an unknown reason. Please try again."},
        {" \t\n", "The operation failed for an unknown reason. Please try again."},
        {"Error: ffmpeg not found", ffmpeg},
        {"FFMPEG: os error 2", ffmpeg},
        {"ffmpeg exited with status 1", "ffmpeg exited with status 1."},
        {"STORAGE_QUOTA_EXCEEDED",
         "This upload does not fit in your team's available Orsolt Cloud storage. Delete stored "
         "files or cancel uploads in progress to free space, then try again."},
        {"write: No space left on device",
         "There is not enough free disk space to complete the operation."},
        {"Permission denied (os error 13)",
         "Kelvanor does not have permission to access a required file or folder."},
        {"No such file or directory",
         "A required file could not be found. It may have been moved or deleted."},
        {"Timeout while resolving DNS", timed_out},
        {"failed to lookup address information",
         "Kelvanor could not reach the service. Check your internet connection and DNS settings, "
         "then try again."},
        {"HTTP 503 Service Unavailable", unavailable},
        {"Request failed: 503", interrupted},
        {"wrote 1500 bytes", unavailable},
        {"HTTP 429", "The service is receiving too many requests. Wait a moment and try again."},
        {"SHA256 mismatch",
         "The transferred file could not be verified. Please try the operation again."},
        {"Upload failed...", "Upload failed."},
        {"  Odd thing happened  ", "Odd thing happened."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_operation_failure(c.text), c.sentence) << c.text;
        // A finished sentence must come back unchanged when it is described again. The timeout
        // sentence shows the risk: it also speaks of the connection, yet must not turn into the
        // interrupted sentence.
        EXPECT_EQ(describe_operation_failure(describe_operation_failure(c.text)), c.sentence)
            << "fed back: " << c.text;
    }
}

TEST(OperationTexts, TitlesStatusAndPercentFollowTheKindAndOutcome) {
    // Item names are trimmed, and one that is blank after trimming is replaced by "item", so a
    // title never ends in a gap.
    EXPECT_EQ(operation_progress_title(OperationKind::Upload, "   "), "Uploading item");
    EXPECT_EQ(operation_progress_title(OperationKind::Download, " Lap 3 "), "Downloading Lap 3");
    EXPECT_EQ(operation_result_title(OperationKind::Export, "lap 3", OperationOutcome::Succeeded),
              "Exported lap 3");
    EXPECT_EQ(operation_result_title(OperationKind::Upload, " ", OperationOutcome::Failed),
              "Could not upload item");
    // A cancelled title uses the noun form with "of", unlike the verb forms of the other two
    // outcomes.
    EXPECT_EQ(operation_result_title(OperationKind::Download, "video", OperationOutcome::Cancelled),
              "Cancelled download of video");
    // Two spaces separate the status from its detail. A blank detail counts as none and leaves no
    // trailing spaces.
    EXPECT_EQ(operation_status_line("Sending", std::string("2 of 5"), false), "Sending  2 of 5");
    EXPECT_EQ(operation_status_line("Sending", std::string("   "), false), "Sending");
    // With the last argument true, the status passed in is dropped and the cleaning text takes its
    // place.
    EXPECT_EQ(operation_status_line("Sending", std::nullopt, true), "Cleaning up...");
    // The percent is clamped to the range 0 to 100, so 140 gives 100 and -5 gives 0.
    EXPECT_EQ(operation_percent(140.F), 100.F);
    EXPECT_EQ(operation_percent(-5.F), 0.F);
}

// The contents as drawn: the title, the status with its percent, and the described failure.
struct ContentView {
    // Shared with the test, which flips it after the window has taken ownership of the view.
    std::shared_ptr<bool> finished;
    kui::AnyElement render(kui::Window&, kui::Context<ContentView>&) {
        if (*finished)
            return render_operation_result("export-operation-result", OperationKind::Export,
                                           "lap 3", OperationOutcome::Failed, "Permission denied",
                                           std::nullopt);
        // The progress is out of range on purpose: 140 has to be drawn as 100%, which shows that
        // the drawing clamps too.
        return render_operation_progress({.id = "export-operation-progress",
                                          .kind = OperationKind::Export,
                                          .item = "lap 3",
                                          .status = "Encoding",
                                          .detail = std::nullopt,
                                          .progress = 140.F},
                                         std::nullopt);
    }
};

// Draws first, so the texts belong to the current state, and copies each one into a string, so the
// list does not depend on the scene after a later draw.
std::vector<std::string> drawn_texts(kui::TestApp& test_app, kui::WindowHandle window) {
    test_app.draw(window);
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* text : test_app.window(window).scene().all<kui::TextPrimitive>())
        texts.push_back(std::string(text->line.text()));
    return texts;
}

TEST(OperationContents, DrawTheTitleStatusAndDescribedFailure) {
    kui::TestApp test_app;
    test_app.app().set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(test_app.app());
    auto finished = std::make_shared<bool>(false);
    auto window = test_app.open_window<ContentView>(
        {600, 200}, [finished](kui::Window&, auto&) { return ContentView{finished}; });
    auto texts = drawn_texts(test_app, window);
    // The search wants a whole text primitive equal to the title, so a title drawn in two pieces
    // would not be found.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Exporting lap 3"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Encoding  100%"), texts.end());
    *finished = true;
    (void)test_app.app().update_window(window, [](kui::Window& w, kui::App&) { w.refresh(); });
    texts = drawn_texts(test_app, window);
    // The view passes the raw "Permission denied"; the scene must hold the sentence that describes
    // it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Could not export lap 3"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Kelvanor does not have permission to access a required file or folder."),
              texts.end());
}

// The icon of each content, and the theme colour it is tinted with.
struct IconView {
    // A function rather than an element, because each render needs a newly built element.
    std::function<kui::AnyElement()> content;
    kui::AnyElement render(kui::Window&, kui::Context<IconView>&) { return content(); }
};

TEST(OperationContents, EachIconIsTintedForItsState) {
    // Returns a builder that holds its own copy of the outcome, since the parameter is gone by the
    // time the view renders.
    const auto result = [](OperationOutcome outcome) {
        return [outcome] {
            return render_operation_result("cloud-operation-result", OperationKind::Upload, "lap 3",
                                           outcome, "", std::nullopt);
        };
    };
    // The colour is kept as a token name and looked up only at the comparison, after the widget
    // kit has been set up for that case.
    const struct {
        const char* name;
        std::function<kui::AnyElement()> content;
        std::string_view icon;
        const char* color;
    } cases[] = {
        {"running",
         [] {
             return render_operation_progress({.id = "export-operation-progress",
                                               .kind = OperationKind::Export,
                                               .item = "lap 3",
                                               .status = "Encoding",
                                               .detail = std::nullopt,
                                               .progress = 50.F},
                                              std::nullopt);
         },
         "icons/figma-download.svg", "information"},
        {"succeeded", result(OperationOutcome::Succeeded), "icons/circle-check.svg", "success"},
        {"failed", result(OperationOutcome::Failed), "icons/circle-x.svg", "danger"},
        {"cancelled", result(OperationOutcome::Cancelled), "icons/info.svg", "information"},
    };
    // Each case has its own app and window, so the scene holds the icon of that case alone.
    for (const auto& c : cases) {
        kui::TestApp test_app;
        test_app.app().set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(test_app.app());
        auto window = test_app.open_window<IconView>(
            {600, 200}, [&](kui::Window&, auto&) { return IconView{c.content}; });
        test_app.draw(window);
        const auto svgs = test_app.window(window).scene().all<kui::SvgPrimitive>();
        // Exactly one icon is expected. The assertion also guards front() below, which must not be
        // called on an empty list.
        ASSERT_EQ(svgs.size(), 1U) << c.name;
        EXPECT_EQ(svgs.front()->path.view(), c.icon) << c.name;
        EXPECT_EQ(svgs.front()->color, orsolt::ui::design::design_color(c.color)) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
