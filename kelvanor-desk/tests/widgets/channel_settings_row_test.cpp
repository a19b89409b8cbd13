// The channel settings row names its unit select and slider by the channel: "none" without one,
// the same text for the same channel, another text for another channel, so a new channel gets
// fresh controls. A math channel's row holds a field for every input its script declares.

#include "kelvanor-desk/widgets/channel_settings_row.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// The text has to come from the channel's value: two separately built Speed channels must give
// equal text. Only the empty optional may read "none", or a row with a channel would share its
// controls' names with a row that has none.
TEST(ChannelSettingsRow, ControlsAreNamedByTheChannel) {
    const ts::Channel speed(ts::BaseChannel::Speed);
    const ts::Channel throttle(ts::MandatoryChannel::Throttle);
    EXPECT_EQ(channel_id_text(std::nullopt), "none");
    EXPECT_EQ(channel_id_text(speed), channel_id_text(ts::Channel(ts::BaseChannel::Speed)));
    EXPECT_NE(channel_id_text(speed), channel_id_text(throttle));
    EXPECT_NE(channel_id_text(speed), "none");
}

// Setting the channel the record already has must leave the unit alone, while a different channel
// drops it, since a speed unit says nothing about a throttle value. Smoothness is set in between
// to show that an unrelated edit also reaches the record.
TEST(ChannelSettingsRow, RecordSettersDropAUnitOnlyWithAnotherChannel) {
    application::records::plot::PersistedTelemetryPlotChannel record;
    record.channel = ts::Channel(ts::BaseChannel::Speed);
    record.display_unit_override =
        telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Speed);
    // Each setter hands its edit to this callback, which applies it to the local record at once,
    // so the expectations can read the record straight after each call. The record is held by
    // reference and must outlive the setters.
    const ChannelRowSetters setters =
        record_setters([&](const ChannelRecordEdit& edit, kui::App&) { edit(record); });
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    setters.channel(ts::Channel(ts::BaseChannel::Speed), app);
    EXPECT_TRUE(record.display_unit_override) << "the channel it has";
    setters.smoothness(0.5, app);
    EXPECT_EQ(record.smoothness, 0.5);
    // This is the first call that brings in another channel, so the override becomes empty and the
    // new channel is stored by the same edit.
    setters.channel(ts::Channel(ts::MandatoryChannel::Throttle), app);
    EXPECT_FALSE(record.display_unit_override);
    EXPECT_EQ(record.channel, ts::Channel(ts::MandatoryChannel::Throttle));
}

// A script's input bound anew keeps the unit while the script still measures the unit's
// quantity; a script that declares no quantity loses it, as a newly chosen channel does.
TEST(ChannelSettingsRow, RecordSettersKeepAUnitAcrossAnInputBindingWhileTheQuantityFits) {
    // This script declares no unit, so there is no quantity a display unit could be matched with,
    // whatever its input is bound to.
    const std::string follows =
        "return { name = 'follows', inputs = { { name = 'v', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    // The declared km/h makes this script measure speed. That alone decides which units fit; the
    // empty sample handler plays no part because no samples are run here.
    const std::string speed =
        "return { name = 'speed_of', unit = 'km/h', inputs = { { name = 'v', "
        "kind = 'channel' } }, on_sample = function(s, sample, emit) end }";
    const auto speed_unit = telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Speed);
    const auto time_unit = telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Time);
    // The source member is a reference to one of the strings above, so those must live as long as
    // this table.
    const struct {
        const char* name;
        const std::string& source;
        telemetry::ConcreteUnit unit;
        bool kept;
    } cases[] = {
        {"no declared quantity", follows, speed_unit, false},
        {"a speed unit on a speed script", speed, speed_unit, true},
        {"a time unit on a speed script", speed, time_unit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto meta = ts::parse_script_meta_cached(c.source, {});
        // Parsing may fail, so this stops the test before the double dereference below reaches the
        // declaration.
        ASSERT_TRUE(meta);
        application::records::plot::PersistedTelemetryPlotChannel record;
        // The input starts out bound to Speed, so that the first setter call below repeats the
        // binding and only the second changes it.
        record.channel = ts::MathChannel::scripted(
            ts::ScriptedMathChannel::from_declaration(**meta, c.source, std::nullopt)
                .with_argument("v", ts::ScriptArgBinding{ts::Channel(ts::BaseChannel::Speed)}));
        record.display_unit_override = c.unit;
        const ChannelRowSetters setters =
            record_setters([&](const ChannelRecordEdit& edit, kui::App&) { edit(record); });
        kui::TestApp test_app;
        // Repeating the present binding counts as no change. The unit stays even where it does not
        // fit the script, as with the time unit on the speed script.
        setters.argument("v", ts::ScriptArgBinding{ts::Channel(ts::BaseChannel::Speed)},
                         test_app.app());
        EXPECT_EQ(record.display_unit_override, c.unit) << "the binding it has";
        // A changed binding is what makes the unit be checked against the script's quantity. The
        // speed unit matches km/h and stays; the time unit does not and is cleared, as is any unit
        // on the script without a quantity.
        setters.argument("v", ts::ScriptArgBinding{ts::Channel(ts::MandatoryChannel::Throttle)},
                         test_app.app());
        EXPECT_EQ(record.display_unit_override, c.kept ? std::optional(c.unit) : std::nullopt);
        // Whether the unit was kept or cleared, the new binding must have been stored in the
        // record's script.
        const auto* script = record.channel->math()->scripted_channel();
        ASSERT_TRUE(script && script->argument("v"));
        EXPECT_EQ(*script->argument("v")->channel(), ts::Channel(ts::MandatoryChannel::Throttle));
    }
}

// A window showing the arguments block of one channel row.
struct ArgumentsHost {
    // Called anew on each render, so the block is rebuilt from the record as it stands at that
    // moment.
    std::function<kui::AnyElement(kui::Window&, kui::App&)> arguments;
    kui::AnyElement render(kui::Window& window, kui::Context<ArgumentsHost>& cx) {
        auto root = kui::div();
        root.size_full().child(arguments(window, cx.app()));
        return kui::into_any(std::move(root));
    }
};

// Goes the whole way from a script's declaration to a drawn control and back: the row is built
// from the parsed inputs, the test waits for their fields to appear, then clicks one and counts
// the edits that reach the record.
TEST(ChannelSettingsRow, AMathChannelsRowHasAFieldForEveryDeclaredInput) {
    // Its own text, so that no earlier test has read its declaration.
    const std::string source = R"luau(-- channel settings row
return {
    name = "Smoothed speed",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "window", kind = "number", default = 0.3, min = 0, max = 1, unit = "s" },
    },
    on_sample = function(state, sample, emit) end,
})luau";
    auto declaration = ts::parse_script_meta_cached(source, {});
    ASSERT_TRUE(declaration);
    application::records::plot::PersistedTelemetryPlotChannel record;
    record.channel = ts::MathChannel::scripted(
        ts::ScriptedMathChannel::from_declaration(**declaration, source, "smoothed.luau"));
    // The record and this counter are declared before the test app, so they are destroyed after it
    // and outlive the window whose closures refer to them.
    int edits = 0;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    install_selected_laps(app);
    const auto handle = test_app.open_window<ArgumentsHost>(
        {800, 600}, [&](kui::Window&, kui::Context<ArgumentsHost>&) {
            return ArgumentsHost{[&](kui::Window& window, kui::App& a) {
                auto fields = channel_settings_row(
                    "value", record, std::nullopt,
                    record_setters([&](const ChannelRecordEdit& edit, kui::App&) {
                        ++edits;
                        edit(record);
                    }),
                    window, a);
                EXPECT_TRUE(fields.arguments.has_value()) << "a math channel has arguments";
                // With no arguments an empty div is drawn, so the expectation above reports the
                // failure and the empty optional is not dereferenced.
                return fields.arguments ? std::move(*fields.arguments) : kui::into_any(kui::div());
            }};
        });
    // Lets pending work finish, draws a fresh frame and looks for a text that matches exactly,
    // giving null when there is none. The result points into the window's scene, so read it before
    // drawing again.
    const auto drawn = [&](std::string_view wanted) -> const kui::TextPrimitive* {
        test_app.run_until_parked();
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return text;
        return nullptr;
    };
    // The fields need not be there on the first frame, so this polls until the number input's name
    // is drawn. It gives up after 500 rounds of 10 ms, about 5 s of waiting, and the checks below
    // then fail.
    for (int i = 0; i < 500 && drawn("window") == nullptr; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(drawn("speed"), nullptr) << "the channel input has its select";
    const kui::TextPrimitive* reset = drawn("Reset");
    ASSERT_NE(reset, nullptr) << "the bounded number input has its slider with Reset";
    // A point just inside the word: 2 px from its left edge and halfway down its line.
    const kui::Point at{reset->origin.x + 2, reset->origin.y + reset->line_height / 2};
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    test_app.run_until_parked();
    // Press and release together must make exactly one edit, neither one for each event nor one
    // from merely drawing the row.
    EXPECT_EQ(edits, 1) << "the number's Reset reaches the record";
}

// A window holding one channel picker: a settings row's, or the plain picker the dialogs use.
struct PickerHost {
    bool in_settings_row = true;
    kui::AnyElement render(kui::Window& window, kui::Context<PickerHost>& cx) {
        kui::App& app = cx.app();
        const ts::Channel speed(ts::BaseChannel::Speed);
        kui::AnyElement picker = [&] {
            if (!in_settings_row)
                return ChannelChoiceSelect{.value = speed}.render(window, app);
            application::records::plot::PersistedTelemetryPlotChannel record;
            record.channel = speed;
            // The setters are left empty because the test opens the list but never picks from it;
            // only the row's channel select is used.
            return channel_settings_row("metric", record, std::nullopt, {}, window, app)
                .channel_select;
        }();
        auto view = kui::div();
        view.relative_position().size_full().child(
            kui::div().w(kui::px(300)).child(std::move(picker)));
        orsolt::ui::Root::append_layers(view, window, app);
        return kui::into_any(std::move(view));
    }
};

// The lowest text drawn once the picker's list is open: the foot of the list's visible rows.
float open_list_foot(bool in_settings_row) {
    // Opens a window of its own, clicks the picker and measures the frame drawn afterwards. If the
    // list stays shut, the result is just the foot of the field's own text.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    install_selected_laps(app);
    kui::WindowOptions options;
    options.size = {640, 600};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        auto view = a.new_entity_with(PickerHost{.in_settings_row = in_settings_row});
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(view), w, a));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    // The picker is 300 px wide in the window's top left corner, so this point lies on its field
    // in both variants.
    const kui::Point field{100, 12};
    test_app.simulate_mouse_down(handle, field);
    test_app.simulate_mouse_up(handle, field);
    test_app.run_until_parked();
    // The scene holds what was last drawn, so the opened list can only be found after another
    // draw.
    test_app.draw(handle);
    float foot = 0;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        foot = std::max(foot, text->origin.y + text->line_height);
    return foot;
}

// Both pickers sit at the same place, so the start of the list cancels out and the difference
// between the two feet is the difference in height.
TEST(ChannelSettingsRow, TheRowsChannelListIsHalfThePickersUsualHeight) {
    // 20 rem against 10 rem at the 14 px root size: the row's list ends 140 px higher, to within
    // the row of the list the clip cuts through.
    const float usual = open_list_foot(false);
    const float in_row = open_list_foot(true);
    // A shut list would leave only text near the window's top, so this tells a list that never
    // opened from one of the wrong height.
    EXPECT_GT(in_row, 60.F) << "the row's list opened";
    // Differences from 100 to 180 px pass.
    EXPECT_NEAR(usual - in_row, 140.F, 40.F);
}

}  // namespace
}  // namespace kelvanor::desk
