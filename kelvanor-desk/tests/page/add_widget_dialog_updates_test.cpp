// The add-widget dialogs' small updates: the suggested name as placeholder, a metric's script
// argument bound in the add-table dialog, and a choice that changes nothing drawing nothing.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/add_histogram_dialog.hpp"
#include "kelvanor-desk/page/add_widget_dialog_updates.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptArgBinding;
using telemetry::scripting::ScriptedMathChannel;

// An empty root view. It draws a bare div, so what these tests see comes from the dialog entities
// themselves and not from a drawn dialog.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// Opens one small window and makes both dialogs in it. The entities are optional because they can
// be made only inside the window's builder, which supplies the window that make() needs; after the
// constructor they are set.
struct DialogFixture : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<AddTableDialogState>> dialog;
    std::optional<kui::Entity<AddHistogramDialogState>> histogram;
    std::optional<kui::Entity<orsolt::ui::InputState>> input;
    kui::WindowHandle handle;

    // The UI library is initialised before the window opens, since the builder goes on to make
    // dialogs that hold one of its inputs.
    DialogFixture() {
        orsolt::ui::init(app);
        handle = test_app.open_window<Blank>(
            {300, 200}, [&](kui::Window& window, kui::Context<Blank>& cx) {
                dialog = AddTableDialogState::make(window, cx.app());
                histogram = AddHistogramDialogState::make(window, cx.app());
                // This is the add-table dialog's own name input; the placeholder test wraps it in
                // a DialogNameField of its own.
                input = dialog->read(cx.app()).name;
                return Blank{};
            });
    }
    // Counts the notifications an entity sends while act runs. The observer is registered just
    // before act, so earlier changes do not count, and several updates inside one act add up.
    int count_notifies(const auto& entity, const std::function<void()>& act) {
        int notified = 0;
        auto watched = app.observe(entity, [&](const auto&, kui::App&) { ++notified; });
        act();
        return notified;
    }
    // Writes the metrics past the dialog's own methods and without a notification, which lets a
    // test give two metrics the same key.
    void set_metrics(std::vector<TableMetricEntry> metrics) {
        app.update(*dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>&) {
            s.metrics = std::move(metrics);
        });
    }
};

// A script with one number input, k, which it emits as its value: an argument that can be bound by
// name without choosing a channel.
ScriptedMathChannel scripted() {
    const std::string source =
        "return { name = 'gain', inputs = { { name = 'k', kind = 'number', default = 1 } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.k }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

TEST_F(DialogFixture, TheSuggestionReachesThePlaceholderOnlyWhenItChanges) {
    // The field starts with an empty suggestion, so syncing an empty text is no change and must
    // leave the input alone.
    DialogNameField field{.suggested_name = "", .input = *input};
    EXPECT_EQ(count_notifies(*input, [&] { field.sync_suggested_name("", app); }), 0)
        << "an empty suggestion like any other";
    // Both calls fall under one count: the first sets "Speed", the second finds it already set,
    // and so 1 is expected and not 2.
    EXPECT_EQ(count_notifies(*input,
                             [&] {
                                 field.sync_suggested_name("Speed", app);
                                 field.sync_suggested_name("Speed", app);
                             }),
              1);
    EXPECT_EQ(input->read(app).placeholder_text, "Speed");
    // Only the latest suggestion matters: from "Speed" to "Brake" and back to "Speed" is two
    // changes, though the text ends as it began.
    EXPECT_EQ(count_notifies(*input,
                             [&] {
                                 field.sync_suggested_name("Brake", app);
                                 field.sync_suggested_name("Speed", app);
                             }),
              2)
        << "back to an earlier text sets it again";
}

TEST_F(DialogFixture, AnArgumentIsBoundOnlyOnTheFirstScriptedMetricOfTheKey) {
    const Channel script = MathChannel::scripted(scripted());
    // Two metrics share key 4 to show which of them a binding reaches. Key 5 wraps the same script
    // in a smoothed channel, so the script is there but is not the metric's channel itself.
    set_metrics({{.aggregation = {}, .channel = script, .key = 4},
                 {.aggregation = {}, .channel = script, .key = 4},
                 {.aggregation = {}, .channel = MathChannel::smoothed(script, 0.5), .key = 5}});
    const auto weak = dialog->downgrade();
    // The empty binding stands for clearing the argument.
    EXPECT_EQ(count_notifies(*dialog, [&] { bind_metric_argument(weak, 4, "k", {}, app); }), 0)
        << "clearing an argument that is not bound";
    EXPECT_EQ(count_notifies(
                  *dialog, [&] { bind_metric_argument(weak, 4, "k", ScriptArgBinding{2.0}, app); }),
              1);
    const auto& metrics = dialog->read(app).metrics;
    EXPECT_EQ(*metrics[0].channel->math()->scripted_channel()->argument("k"),
              ScriptArgBinding{2.0});
    // Both metrics were built from one channel value, so this also shows that binding the first
    // does not write through to a script the two share.
    EXPECT_EQ(*metrics[1].channel, script) << "only the first of a key";
    // Three calls share one count, so a stray notification from any of them fails the check.
    EXPECT_EQ(count_notifies(*dialog,
                             [&] {
                                 bind_metric_argument(weak, 4, "k", ScriptArgBinding{2.0}, app);
                                 bind_metric_argument(weak, 5, "k", ScriptArgBinding{3.0}, app);
                                 bind_metric_argument(weak, 9, "k", ScriptArgBinding{3.0}, app);
                             }),
              0)
        << "the same value, a smoothed channel, a metric no longer there";
}

// A choice redraws the windows only when it changes the dialog: choosing again what is already
// chosen leaves the frame as it is.
TEST_F(DialogFixture, ChoosingWhatIsAlreadyChosenDrawsNothing) {
    using application::records::widgets::HistogramMode;
    // The setter is made from a weak handle and a pointer to the field, then called with the new
    // value and the app.
    const auto choose_mode =
        dialog_field_setter(histogram->downgrade(), &AddHistogramDialogState::mode);
    struct Case {
        HistogramMode mode;
        bool redraws;
    };
    // The cases run in order on one dialog and build on each other: multiple is the mode it starts
    // with, and the third case repeats the second. Reordering them changes which choices are
    // changes.
    const std::vector<Case> cases = {{HistogramMode::multiple, false},
                                     {HistogramMode::interleaved, true},
                                     {HistogramMode::interleaved, false}};
    kui::Window& window = test_app.window(handle);
    for (const Case& c : cases) {
        // Drawing first uses up the redraw asked for by the case before; otherwise the third case
        // would still see the second's request. The assertion below makes sure that each case
        // starts from a drawn window.
        test_app.draw(handle);
        ASSERT_FALSE(window.needs_draw());
        choose_mode(c.mode, app);
        EXPECT_EQ(window.needs_draw(), c.redraws) << static_cast<int>(c.mode);
    }
    EXPECT_EQ(histogram->read(app).mode, HistogramMode::interleaved);
}

}  // namespace
}  // namespace kelvanor::desk
