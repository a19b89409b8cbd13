#include "kelvanor-desk/components/channel_select/channel_select.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/select/select_state.hpp"

#include "support/test_app.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::Channel;

// A view holding one channel select, as the add dialogs and settings rows hold theirs.
struct ChoiceView {
    std::optional<Channel> value = std::nullopt;
    bool listens = true;
    std::vector<std::optional<Channel>> changes = {};
    // The frames drawn so far, and for each change the frame whose handler heard it.
    int frames = 0;
    std::vector<int> heard_in_frame = {};

    kui::AnyElement render(kui::Window& window, kui::Context<ChoiceView>& cx) {
        auto weak = cx.weak_entity();
        frames += 1;
        ChannelChange on_change = nullptr;
        if (listens)
            on_change = [weak, frame = frames](std::optional<Channel> channel, kui::App& a) {
                (void)a.update(weak, [&](ChoiceView& v, kui::Context<ChoiceView>&) {
                    v.changes.push_back(std::move(channel));
                    v.heard_in_frame.push_back(frame);
                });
            };
        auto view = kui::div();
        view.relative_position().size_full().child(
            kui::div()
                .w(kui::px(300))
                .child(
                    ChannelChoiceSelect{.value = value, .on_change = std::move(on_change)}.render(
                        window, cx.app())));
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

struct ChannelSelectConfirmation : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<ChoiceView>> view;
    kui::WindowHandle handle;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);

    ChannelSelectConfirmation() {
        telemetry::set_module_log_sinks({ring});
        logger().set_level(spdlog::level::info);
        orsolt::ui::init(app);
        app.set_asset_source(std::make_shared<DesktopAssetSource>());
        AvailableExtraChannels extra;
        extra.channels.push_back(
            {.system = "GPS", .channel = "Velocity", .unit_kind = telemetry::CanonicalUnit::Speed});
        app.set_global(std::move(extra));
    }
    ~ChannelSelectConfirmation() override { telemetry::set_module_log_sinks({}); }

    void open(ChoiceView initial) {
        kui::WindowOptions options;
        options.size = {640, 480};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            view = a.new_entity_with(std::move(initial));
            return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(*view), w, a));
        });
        settle();
    }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Opens the select by a click on its field and confirms the highlighted row with Enter.
    void confirm_highlighted() {
        const kui::Point field{100, 12};
        test_app.simulate_mouse_down(handle, field);
        test_app.simulate_mouse_up(handle, field);
        settle();
        test_app.simulate_keystroke(handle, "enter");
        settle();
    }
    // Sends the confirmation without an item that the kit's select sends when it is cleared.
    // The select is the field's own, kept by the window: the event goes out from each entity made
    // so far, and only a select has listeners for it.
    void confirm_without_item() {
        const auto probe = app.new_entity_with(0);
        for (kui::EntityId id = 1; id < probe.id(); ++id)
            app.emit(id, orsolt::ui::SelectEvent{});
        settle();
    }
    spdlog::logger& logger() { return *telemetry::module_logger(channel_select_log_target); }
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (const auto& record : ring->last_raw()) {
            EXPECT_EQ(record.level, spdlog::level::info);
            EXPECT_STREQ(record.source.filename, "components/channel_select");
            EXPECT_EQ(record.source.line, 164);
            out.emplace_back(record.payload.begin(), record.payload.end());
        }
        return out;
    }
};

TEST_F(ChannelSelectConfirmation, AConfirmedChannelIsLoggedAndHandedToTheOwner) {
    const Channel velocity(telemetry::ChannelName("GPS", "Velocity"));
    open(ChoiceView{.value = velocity});
    confirm_highlighted();
    EXPECT_EQ(records(), std::vector<std::string>{
                             "channel select confirmed: Some(ChannelSelectItem { name: \"GPS / "
                             "Velocity\", unit: Some(\"Speed\") })"});
    ASSERT_EQ(app.read(*view).changes.size(), 1u);
    EXPECT_EQ(app.read(*view).changes[0], velocity);
}

TEST_F(ChannelSelectConfirmation, AConfirmationWithoutAnItemIsLoggedAsNoneAndHandedOnAsNone) {
    open(ChoiceView{.value = Channel(telemetry::ChannelName("GPS", "Velocity"))});
    confirm_without_item();
    EXPECT_EQ(records(), std::vector<std::string>{"channel select confirmed: None"});
    EXPECT_EQ(app.read(*view).changes, std::vector<std::optional<Channel>>{std::nullopt});
}

// The select keeps the handler of its first frame; reaching the owner through its handle, that
// handler still acts on what the owner holds after later frames drew other channels.
TEST_F(ChannelSelectConfirmation, TheFirstFramesHandlerHearsEveryLaterChoice) {
    const Channel velocity(telemetry::ChannelName("GPS", "Velocity"));
    const Channel speed(telemetry::scripting::BaseChannel::Speed);
    open(ChoiceView{.value = velocity});
    const auto show = [&](const Channel& channel) {
        (void)app.update(*view, [&](ChoiceView& v, kui::Context<ChoiceView>& cx) {
            v.value = channel;
            cx.notify();
        });
        settle();
    };
    show(speed);
    confirm_highlighted();
    show(velocity);
    confirm_highlighted();
    const ChoiceView& held = app.read(*view);
    ASSERT_GT(held.frames, 2);
    EXPECT_EQ(held.changes, (std::vector<std::optional<Channel>>{speed, velocity}))
        << "each choice is the channel shown when it was made";
    EXPECT_EQ(held.heard_in_frame, (std::vector<int>{1, 1}));
}

TEST_F(ChannelSelectConfirmation, WithoutAnOwnerListeningTheConfirmationIsStillLogged) {
    open(ChoiceView{.value = Channel(telemetry::ChannelName("GPS", "Velocity")), .listens = false});
    confirm_highlighted();
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(ChannelSelectConfirmation, AboveInfoNothingIsLoggedAndTheOwnerStillHearsTheChoice) {
    logger().set_level(spdlog::level::warn);
    open(ChoiceView{.value = Channel(telemetry::ChannelName("GPS", "Velocity"))});
    confirm_highlighted();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(app.read(*view).changes.size(), 1u);
}

// A smoothed channel (a saved trace may hold one) shows as a math channel, marked before its own
// name in the field and in the menu, where the search finds it by that title; choosing its row
// hands the same smoothed channel back.
TEST_F(ChannelSelectConfirmation, ASmoothedChannelShowsAsAMathChannelUnderItsName) {
    const Channel smoothed = telemetry::scripting::MathChannel::smoothed(
        Channel(telemetry::scripting::BaseChannel::Speed), 0.5);
    open(ChoiceView{.value = smoothed});
    const auto drawn = [&](std::string_view text) {
        std::size_t count = 0;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            count += line->line.text() == text ? 1 : 0;
        return count;
    };
    const std::string shown = "\u0192 Smoothed Speed";
    EXPECT_EQ(drawn(shown), 1U) << "the field";
    EXPECT_EQ(drawn("Select a channel"), 0U);
    // The search finds its row by the title shown.
    const kui::Point field{100, 12};
    test_app.simulate_mouse_down(handle, field);
    test_app.simulate_mouse_up(handle, field);
    settle();
    for (const char* key : {"s", "m", "o", "o", "t", "h"})
        test_app.simulate_keystroke(handle, key);
    settle();
    EXPECT_EQ(drawn(shown), 2U) << "the field and its row in the menu";
    test_app.simulate_keystroke(handle, "enter");
    settle();
    ASSERT_EQ(app.read(*view).changes.size(), 1U);
    EXPECT_EQ(app.read(*view).changes.front(), smoothed);
}

// The library's math channel rows are named by their entries, not by what they show: with
// entries a and b both declaring "Brake Bias" and entry c declaring "Brake Bias (b.luau)", two
// rows show "Brake Bias (b.luau)", each with its own entry's description, and choosing c's row
// gives c's channel. A search for c's file name finds c's row alone.
TEST_F(ChannelSelectConfirmation, MathChannelRowsShownAlikeEachGiveTheirOwnEntrysChannel) {
    const auto script = [](const std::string& name, const std::string& description) {
        return "return { name = '" + name + "', description = '" + description +
               "', inputs = {}, "
               "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = 1 "
               "}) end }";
    };
    LibraryFolderListing listing;
    for (const auto& [file, name, description] :
         {std::tuple{"a.luau", "Brake Bias", "front share a"},
          std::tuple{"b.luau", "Brake Bias", "front share b"},
          std::tuple{"c.luau", "Brake Bias (b.luau)", "front share c"}})
        listing.files.push_back(
            {.file_name = file, .path = file, .content = script(name, description)});
    MathChannelRegistry registry;
    registry.math_channels = scan_listing(listing, {}).math_channels;
    ASSERT_EQ(registry.math_channels.size(), 3U);
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(std::move(registry))});
    open(ChoiceView{});
    const auto lines = [&](std::string_view text) {
        std::vector<const kui::TextPrimitive*> found;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back(line);
        std::ranges::sort(found, {}, [](const kui::TextPrimitive* l) { return l->origin.y; });
        return found;
    };
    const kui::Point field{100, 12};
    const auto search = [&](std::initializer_list<const char*> keys) {
        test_app.simulate_mouse_down(handle, field);
        test_app.simulate_mouse_up(handle, field);
        settle();
        for (const char* key : keys)
            test_app.simulate_keystroke(handle, key);
        settle();
    };
    search({"b", "i", "a", "s"});
    const std::string shown = "\u0192 Brake Bias (b.luau)";
    const auto rows = lines(shown);
    ASSERT_EQ(rows.size(), 2U);
    for (const char* description : {"front share a", "front share b", "front share c"})
        EXPECT_EQ(lines(description).size(), 1U) << description;

    const kui::Point lowest{rows.back()->origin.x + 4,
                            rows.back()->origin.y + rows.back()->line_height / 2};
    test_app.simulate_mouse_down(handle, lowest);
    test_app.simulate_mouse_up(handle, lowest);
    settle();
    ASSERT_EQ(app.read(*view).changes.size(), 1U);
    const auto& chosen = app.read(*view).changes.front();
    ASSERT_TRUE(chosen && chosen->math() && chosen->math()->scripted_channel());
    EXPECT_EQ(chosen->math()->scripted_channel()->file_name_text(), "c.luau");
    EXPECT_EQ(*chosen->math()->scripted_channel()->description, "front share c");

    // Held as the owner's value, c's row alone carries the check mark, though b's reads the same.
    const Channel held = *chosen;
    (void)app.update(*view, [&](ChoiceView& v, kui::Context<ChoiceView>& cx) {
        v.value = held;
        cx.notify();
    });
    settle();
    search({});  // the menu opens on the search typed before
    const auto alike = lines(shown);
    ASSERT_GE(alike.size(), 2U) << "the two rows, below the field";
    const kui::TextPrimitive* row_b = alike[alike.size() - 2];
    const kui::TextPrimitive* row_c = alike.back();
    std::vector<float> marks;
    for (const kui::SvgPrimitive* icon : test_app.window(handle).scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/check.svg")
            marks.push_back(icon->bounds.center().y);
    const auto middle = [](const kui::TextPrimitive* line) {
        return line->origin.y + line->line_height / 2;
    };
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_LT(std::abs(marks[0] - middle(row_c)), std::abs(marks[0] - middle(row_b)))
        << "on c's row, the lower one";
    test_app.simulate_keystroke(handle, "escape");
    settle();

    search({"backspace", "backspace", "backspace", "backspace", "c", ".", "l", "u", "a", "u"});
    // The rows show their descriptions (the field shows the chosen title alone).
    EXPECT_EQ(lines("front share c").size(), 1U) << "c's row, found by its file name";
    EXPECT_TRUE(lines("front share a").empty());
    EXPECT_TRUE(lines("front share b").empty());
}

// The current channel is found by its own script's description and file name, also when the
// library no longer offers it and when it is a smoothed copy of that script's channel.
TEST_F(ChannelSelectConfirmation, TheCurrentMathChannelIsFoundByItsOwnScriptsTexts) {
    LibraryFolderListing listing;
    listing.files.push_back(
        {.file_name = "bias.luau",
         .path = "bias.luau",
         .content = "return { name = 'Brake Bias', description = 'front share', inputs = {}, "
                    "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, "
                    "value = 1 }) end }"});
    const auto scanned = scan_listing(listing, {}).math_channels;
    ASSERT_EQ(scanned.size(), 1U);
    // The library the picker reads is empty: the channel is listed as the owner holds it.
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(MathChannelRegistry{})});
    const Channel scripted = telemetry::scripting::MathChannel::scripted(scanned[0].channel);
    const Channel smoothed = telemetry::scripting::MathChannel::smoothed(scripted, 0.5);
    struct Case {
        Channel value;
        std::string shown;
        std::vector<const char*> query;
    };
    const std::vector<Case> cases = {
        {scripted, "\u0192 Brake Bias", {"f", "r", "o", "n", "t"}},
        {scripted, "\u0192 Brake Bias", {"b", "i", "a", "s", ".", "l"}},
        {smoothed, "\u0192 Smoothed Brake Bias", {"s", "h", "a", "r", "e"}},
        {smoothed, "\u0192 Smoothed Brake Bias", {"b", "i", "a", "s", "."}},
    };
    open(ChoiceView{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + " searched for " + std::to_string(c.query.size()) + " keys");
        (void)app.update(*view, [&](ChoiceView& v, kui::Context<ChoiceView>& cx) {
            v.value = c.value;
            cx.notify();
        });
        settle();
        const kui::Point field{100, 12};
        test_app.simulate_mouse_down(handle, field);
        test_app.simulate_mouse_up(handle, field);
        settle();
        // The menu opens on the search typed before: it is cleared first.
        for (int typed = 0; typed < 8; ++typed)
            test_app.simulate_keystroke(handle, "backspace");
        for (const char* key : c.query)
            test_app.simulate_keystroke(handle, key);
        settle();
        std::size_t drawn = 0;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            drawn += line->line.text() == c.shown ? 1 : 0;
        EXPECT_EQ(drawn, 2U) << "the field and the channel's row in the menu";
        test_app.simulate_keystroke(handle, "escape");
        settle();
    }
}

// A picker's option rows are named by the picker and the item they list, so two pickers of one
// dialog never share a row's id.
TEST(ChannelSelectItemText, AnOptionRowIsNamedByItsPickerAndItsItem) {
    EXPECT_EQ(channel_option_id("add-plot-channel",
                                RecordedChannelItem{.system = "GPS", .channel = "Velocity"}),
              "add-plot-channel-option-GPS / Velocity");
    EXPECT_EQ(channel_option_id("channel-choice", MathChannelItem{.name = "Brake balance"}),
              "channel-choice-option-Brake balance");
}

TEST(ChannelSelectItemText, TheDebugFormNamesTheItemOrNone) {
    EXPECT_EQ(debug_form(std::nullopt), "None");
    EXPECT_EQ(debug_form(ChannelSelectItem{"Gear \"x\"", std::nullopt}),
              "Some(ChannelSelectItem { name: \"Gear \\\"x\\\"\", unit: None })");
}

}  // namespace
}  // namespace kelvanor::desk
