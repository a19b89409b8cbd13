// The argument section of a math channel, drawn in a real window:
// the wait for the script's declaration, one row per declared input, and the edits the rows
// hand to their owner.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "kelvanor-desk/components/math_args/script_metadata.hpp"
#include "orsolt-ui/init.hpp"
#include "support/lap_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

// Every script gets its own text (a counter in a comment), so that none is in the declaration
// cache before its test.
std::string math_script(int serial) {
    return "-- " + std::to_string(serial) + R"luau(
return {
    name = "Smoothed speed",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", description = "vehicle", default = { predefined = "speed" } },
        { name = "window", kind = "number", default = 0.3, min = 0, max = 1, unit = "s" },
    },
    on_sample = function(state, sample, emit) end,
})luau";
}

int next_serial() {
    static int serial = 0;
    return ++serial;
}

struct Change {
    std::string input;
    std::optional<ts::ScriptArgBinding> binding;
};

// A window whose only content is the section the test sets.
struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> section;
    kui::AnyElement render(kui::Window& window, kui::Context<Host>& cx) {
        auto root = kui::div();
        root.size_full().child(section(window, cx.app()));
        return kui::into_any(std::move(root));
    }
};

// Whether a drawn line reads `wanted`: the whole text, or its start cut short with an ellipsis
// where the text is wider than its box.
bool reads(std::string_view drawn, std::string_view wanted) {
    constexpr std::string_view ellipsis = "\u2026";
    if (drawn == wanted)
        return true;
    if (!drawn.ends_with(ellipsis))
        return false;
    drawn.remove_suffix(ellipsis.size());
    return !drawn.empty() && wanted.starts_with(drawn);
}

struct SectionWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<Change> changes;
    kui::WindowHandle handle;

    explicit SectionWindow(std::function<kui::AnyElement(kui::Window&, kui::App&)> section) {
        orsolt::ui::init(app);
        install_selected_laps(app);
        handle = test_app.open_window<Host>({800, 600}, [&](kui::Window&, kui::Context<Host>&) {
            return Host{std::move(section)};
        });
        test_app.draw(handle);
    }
    bool shown(std::string_view wanted) {
        test_app.draw(handle);
        return in_last_frame(wanted);
    }
    bool in_last_frame(std::string_view wanted) {
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text().find(wanted) != std::string::npos ||
                reads(text->line.text(), wanted))
                return true;
        return false;
    }
    // The drawn lines whose text is `wanted`, after a fresh frame.
    std::vector<const kui::TextPrimitive*> lines(std::string_view wanted) {
        test_app.draw(handle);
        std::vector<const kui::TextPrimitive*> found;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (reads(text->line.text(), wanted))
                found.push_back(text);
        return found;
    }
    bool click_text(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (reads(text->line.text(), wanted)) {
                const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
                test_app.simulate_mouse_down(handle, at);
                test_app.simulate_mouse_up(handle, at);
                test_app.run_until_parked();
                return true;
            }
        return false;
    }
    void press(std::string_view keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        test_app.run_until_parked();
    }
    // One lap of a straight drive becomes the only selected source; the window holds its
    // outing, as the files panel would.
    std::vector<kui::Entity<LoadedOuting>> outings;
    void select_straight_lap() {
        const telemetry::LapPtr recorded = testing::straight_lap(11);
        auto outing = app.new_entity_with(LoadedOuting{.name = "o", .telemetry = recorded->file});
        auto lap = create_outing_lap(app, recorded, outing.id());
        app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = {lap}; });
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       select_lap(s, cx, LapHandle::of_lap(lap, outing), 0);
                   });
        outings.push_back(std::move(outing));
    }
    // Lets the clock run until `done` holds (the answers of a background resolution came).
    bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 100; ++i) {
            if (done())
                return true;
            test_app.advance_clock(std::chrono::milliseconds(50));
            test_app.run_until_parked();
        }
        return done();
    }
    // Waits for the background extraction and the frame it asks for.
    void settle() {
        for (int i = 0; i < 500; ++i) {
            test_app.run_until_parked();
            if (!shown(loading_script_information_text))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

ts::ScriptedMathChannel math_channel(const std::string& source) {
    auto declaration = ts::parse_script_meta_cached(source, {});
    EXPECT_TRUE(declaration);
    return ts::ScriptedMathChannel::from_declaration(**declaration, source, "smoothed.luau");
}

// The section of a math channel whose edits go nowhere.
std::function<kui::AnyElement(kui::Window&, kui::App&)> math_section(
    ts::ScriptedMathChannel definition) {
    return [definition = std::move(definition)](kui::Window& window, kui::App& app) {
        return MathChannelArgs::create(
                   "channel", definition,
                   [](const std::string&, std::optional<ts::ScriptArgBinding>, kui::App&) {})
            .render(window, app);
    };
}

TEST(ScriptArgumentSections, ASectionWaitsForTheDeclarationThenShowsOneRowPerInput) {
    const std::string source = math_script(next_serial());
    ts::ScriptedMathChannel definition;
    definition.name = std::make_shared<const std::string>("Smoothed speed");
    definition.source = std::make_shared<const std::string>(source);
    definition.file_name = std::make_shared<const std::string>("smoothed.luau");
    std::vector<Change>* changes = nullptr;
    SectionWindow w([&](kui::Window& window, kui::App& app) {
        return MathChannelArgs::create("channel", definition,
                                       [&](const std::string& input,
                                           std::optional<ts::ScriptArgBinding> binding, kui::App&) {
                                           changes->push_back({input, std::move(binding)});
                                       })
            .render(window, app);
    });
    changes = &w.changes;
    // The first frame could not wait for the declaration.
    EXPECT_TRUE(w.in_last_frame(loading_script_information_text));
    w.settle();
    EXPECT_FALSE(w.shown(loading_script_information_text));
    EXPECT_NE(ts::cached_script_meta(source, {}), nullptr);
    // The channel input's label is its name, its description behind the help icon beside it;
    // an unbound channel says it draws nothing.
    EXPECT_TRUE(w.lines("speed (vehicle)").empty());
    const auto name = w.lines("speed");
    ASSERT_EQ(name.size(), 1U);
    std::vector<kui::Bounds> help;
    for (const kui::SvgPrimitive* svg :
         w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/circle-help.svg")
            help.push_back(svg->bounds);
    ASSERT_EQ(help.size(), 1U) << "the number input has no description";
    EXPECT_GT(help[0].left(), name[0]->origin.x + name[0]->line.width());
    EXPECT_NEAR(help[0].center().y, name[0]->origin.y + name[0]->line_height / 2, 2);
    EXPECT_TRUE(w.shown(math_channel_unbound_text));
    // The bounded number input gets its slider with Reset.
    EXPECT_TRUE(w.shown("window"));
    // Reset hands back "no value": the input falls back to its default.
    ASSERT_TRUE(w.click_text("Reset"));
    ASSERT_EQ(w.changes.size(), 1u);
    EXPECT_EQ(w.changes[0].input, "window");
    EXPECT_EQ(w.changes[0].binding, std::nullopt);
}

// A channel input that declares a unit is labelled with its name and the unit in parentheses,
// its description still behind the help icon; a number input's unit has a column of its own.
TEST(ScriptArgumentSections, AChannelInputIsLabelledWithTheUnitItDeclares) {
    const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "Four inputs",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", unit = "km/h", description = "vehicle" },
        { name = "brake", kind = "channel" },
        { name = "gear", kind = "channel", unit = "" },
        { name = "window", kind = "number", default = 0.3, unit = "s" },
    },
    on_sample = function(state, sample, emit) end,
})luau";
    SectionWindow w(math_section(math_channel(source)));
    w.settle();
    EXPECT_TRUE(testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                         "script_argument_channel_unit_label.png"));
    EXPECT_TRUE(w.lines("speed").empty());
    const auto speed = w.lines("speed (km/h)");
    ASSERT_EQ(speed.size(), 1U);
    for (const char* bare : {"brake", "gear", "window"})
        EXPECT_EQ(w.lines(bare).size(), 1U) << bare;
    EXPECT_TRUE(w.lines("window (s)").empty());
    std::vector<kui::Bounds> help;
    for (const kui::SvgPrimitive* svg :
         w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/circle-help.svg")
            help.push_back(svg->bounds);
    ASSERT_EQ(help.size(), 1U);
    EXPECT_GT(help[0].left(), speed[0]->origin.x + speed[0]->line.width());
    EXPECT_NEAR(help[0].center().y, speed[0]->origin.y + speed[0]->line_height / 2, 2);
}

// Under each channel input the section says what it takes: an unbound input its default, that
// it may stay empty, or nothing more; a bound one that the person chose it, with the way back.
TEST(ScriptArgumentSections, AChannelInputSaysWhetherItIsAutomaticOptionalOrOverridden) {
    const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "Three inputs",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "brake", kind = "channel", optional = true },
        { name = "steer", kind = "channel" },
    },
    on_sample = function(state, sample, emit) end,
})luau";
    ts::ScriptedMathChannel definition = math_channel(source);
    const bool bound = true;
    for (const bool with_binding : {!bound, bound}) {
        ts::ScriptedMathChannel shown =
            with_binding ? definition.with_argument(
                               "steer", ts::ScriptArgBinding{ts::Channel(
                                            telemetry::ChannelName{"Logger", "Steering"})})
                         : definition;
        std::vector<Change>* changes = nullptr;
        SectionWindow w([&](kui::Window& window, kui::App& app) {
            return MathChannelArgs::create(
                       "channel", shown,
                       [&](const std::string& input, std::optional<ts::ScriptArgBinding> binding,
                           kui::App&) {
                           changes->push_back({input, std::move(binding)});
                       })
                .render(window, app);
        });
        changes = &w.changes;
        w.settle();
        EXPECT_TRUE(w.shown("Automatic: speed"));
        EXPECT_TRUE(w.shown("Optional, nil when unavailable"));
        EXPECT_EQ(w.shown("Overridden"), with_binding);
        if (!with_binding)
            continue;
        ASSERT_TRUE(w.click_text("Reset to automatic"));
        ASSERT_EQ(w.changes.size(), 1U);
        EXPECT_EQ(w.changes[0].input, "steer");
        EXPECT_EQ(w.changes[0].binding, std::nullopt);
    }
}

TEST(ScriptArgumentSections, TheSectionIdFollowsTheSourceSoAnEditedScriptStartsAfresh) {
    const std::string first = math_script(next_serial());
    const std::string second = math_script(next_serial());
    const auto a = math_channel(first);
    const auto b = math_channel(second);
    EXPECT_EQ(argument_section_id("p", false, 0x1234), "p-args-0000000000001234");
    EXPECT_EQ(argument_section_id("p", true, 0xabcdef0123456789ULL),
              "p-aggregation-abcdef0123456789");
    EXPECT_NE(argument_section_id("p", false, a.source_hash()),
              argument_section_id("p", false, b.source_hash()));
}

TEST(ScriptArgumentSections, ANumberFollowsOnlyAUnitOfTheThirteenKinds) {
    EXPECT_EQ(argument_unit_kind(CanonicalUnit::Custom), std::nullopt);
    EXPECT_EQ(argument_unit_kind(CanonicalUnit::None), std::nullopt);
    EXPECT_EQ(argument_unit_kind(std::nullopt), std::nullopt);
    EXPECT_EQ(argument_unit_kind(CanonicalUnit::Percentage), CanonicalUnit::Percentage);
    EXPECT_EQ(argument_unit_kind(CanonicalUnit::Speed), CanonicalUnit::Speed);
}

// The channel select of an argument offers the recorded channels of the unit kind its script
// declares; a declared unit of no known kind, or none, restricts nothing.
TEST(ScriptArgumentSections, AChannelArgumentIsOfferedTheRecordedChannelsOfItsDeclaredUnit) {
    const struct {
        const char* unit;  // as the script declares it; none: no unit
        bool speed, oil, marker;
    } cases[] = {
        {"km/h", true, false, false},
        {"celsius", false, true, false},
        {nullptr, true, true, true},
        {"furlongs", true, true, true},
    };
    for (const auto& c : cases) {
        const std::string unit = c.unit ? fmt::format(", unit = \"{}\"", c.unit) : "";
        const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "One input",
    kind = "math",
    inputs = { { name = "input", kind = "channel")luau" +
                                   unit + R"luau( } },
    on_sample = function(state, sample, emit) end,
})luau";
        const ts::ScriptedMathChannel definition = math_channel(source);
        SectionWindow w(math_section(definition));
        AvailableExtraChannels offered;
        add_available_channels(offered, {{"Logger", "GPS Speed", CanonicalUnit::Speed},
                                         {"Logger", "Oil", CanonicalUnit::Temperature},
                                         {"Logger", "Marker", CanonicalUnit::None}});
        w.app.set_global(std::move(offered));
        w.settle();
        ASSERT_TRUE(w.click_text(math_channel_unbound_text)) << c.unit;
        for (const char key : std::string("logger"))
            w.press(std::string(1, key));
        EXPECT_EQ(w.shown("Logger / GPS Speed"), c.speed) << (c.unit ? c.unit : "no unit");
        EXPECT_EQ(w.shown("Logger / Oil"), c.oil) << (c.unit ? c.unit : "no unit");
        EXPECT_EQ(w.shown("Logger / Marker"), c.marker) << (c.unit ? c.unit : "no unit");
    }
}

// The select of a channel argument lists the ten predefined channels first, then the offered
// recorded channels of the argument's unit, in one list: no other built-in channel, no library
// math channel and no section headings.
TEST(ScriptArgumentSections, AChannelArgumentListsThePredefinedChannelsThenTheRecordedOnes) {
    const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "One input",
    kind = "math",
    inputs = { { name = "input", kind = "channel", unit = "km/h" } },
    on_sample = function(state, sample, emit) end,
})luau";
    SectionWindow w(math_section(math_channel(source)));
    AvailableExtraChannels offered;
    add_available_channels(offered, {{"Logger", "GPS Speed", CanonicalUnit::Speed},
                                     {"Logger", "Oil", CanonicalUnit::Temperature}});
    w.app.set_global(std::move(offered));
    w.settle();
    ASSERT_TRUE(w.click_text(math_channel_unbound_text));
    w.test_app.draw(w.handle);
    std::vector<const kui::TextPrimitive*> drawn =
        w.test_app.window(w.handle).scene().all<kui::TextPrimitive>();
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const auto* a, const auto* b) { return a->origin.y < b->origin.y; });
    std::vector<std::string> rows;
    bool listing = false;
    for (const kui::TextPrimitive* text : drawn) {
        listing = listing || text->line.text() == "Throttle";
        if (listing)
            rows.emplace_back(text->line.text());
    }
    const std::vector<std::string> expected = {
        "Throttle",          "Brake",     "Clutch",         "Gear",       "RPM",
        "Steering Angle",    "Lateral G", "Longitudinal G", "Vertical G", "Yaw Rate",
        "Logger / GPS Speed"};
    EXPECT_EQ(rows, expected);
    for (const kui::TextPrimitive* text : drawn)
        EXPECT_NE(text->line.text(), "Speed") << "the general Speed channel is no choice";
}

// A math channel's inputs are resolved on the selected sources like an aggregation's: an
// automatic input shows the channel it takes on the first source in its select, and an input
// that takes none there says so under its select, in the small status text.
TEST(ScriptArgumentSections, AMathChannelInputShowsItsAutomaticChannelAndWhereItIsUnavailable) {
    const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "Two inputs",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "brake", kind = "channel" },
    },
    on_sample = function(state, sample, emit) end,
})luau";
    const ts::ScriptedMathChannel definition = math_channel(source);
    SectionWindow w(math_section(definition));
    w.settle();
    EXPECT_EQ(w.lines(math_channel_unbound_text).size(), 2U) << "no answers without a source";
    w.select_straight_lap();
    // The line wraps in the control column; its first line starts with the count.
    const std::string unavailable = "Unavailable for 1/1 selected sources: ";
    auto first_line = [&]() -> const kui::TextPrimitive* {
        w.test_app.draw(w.handle);
        for (const kui::TextPrimitive* text :
             w.test_app.window(w.handle).scene().all<kui::TextPrimitive>())
            if (text->line.text().starts_with(unavailable))
                return text;
        return nullptr;
    };
    ASSERT_TRUE(w.wait_for([&] { return first_line() != nullptr; }));
    const kui::TextPrimitive* line = first_line();
    EXPECT_FLOAT_EQ(line->line.font_size(), 11.0F);
    EXPECT_TRUE(w.shown("'brake' or declare a default")) << "the first failing source's reason";
    EXPECT_TRUE(w.shown("Automatic: speed"));
    EXPECT_EQ(w.lines(math_channel_unbound_text).size(), 1U)
        << "the speed input shows the channel it takes";
    EXPECT_EQ(w.lines("Speed").size(), 1U);
}

// A channel field is a labelled row: the label at the left, the select in the control column at
// the right, and the status lines stacked in a column of the same place under the select.
TEST(ScriptArgumentSections, AChannelFieldPutsItsSelectBesideItsLabelAndItsStatusUnderTheSelect) {
    const std::string source = "-- " + std::to_string(next_serial()) + R"luau(
return {
    name = "One input",
    kind = "math",
    inputs = { { name = "input", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit) end,
})luau";
    const ts::ScriptedMathChannel definition = math_channel(source);
    SectionWindow w(math_section(definition));
    w.settle();
    EXPECT_TRUE(testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                         "script_argument_channel_field.png"));
    const auto label = w.lines("input");
    const auto select = w.lines(math_channel_unbound_text);
    const auto status = w.lines("Automatic: speed");
    ASSERT_EQ(label.size(), 1U);
    ASSERT_EQ(select.size(), 1U);
    ASSERT_EQ(status.size(), 1U);
    EXPECT_NEAR(select.front()->origin.y, label.front()->origin.y, 8.0F) << "one row";
    EXPECT_GT(select.front()->origin.x, label.front()->origin.x + 100.0F);
    EXPECT_GT(status.front()->origin.y, select.front()->origin.y);
    EXPECT_GT(status.front()->origin.x, label.front()->origin.x + 100.0F);
    EXPECT_FLOAT_EQ(status.front()->line.font_size(), 11.0F);
}

// A number's unit column is as wide as the widest unit it offers: choosing a wider unit moves
// neither the start of the unit's text in its select nor "Reset" beside it.
TEST(ScriptArgumentSections, ANumbersUnitColumnKeepsItsWidthWhateverUnitIsChosen) {
    const ts::ScriptedMathChannel definition = math_channel(math_script(next_serial()));
    SectionWindow w(math_section(definition));
    install_script_argument_units(w.app);  // where the chosen display unit is remembered
    w.settle();
    auto left_of = [&](std::string_view text) {
        const auto found = w.lines(text);
        EXPECT_EQ(found.size(), 1U) << text;
        return found.empty() ? -1.0F : found.front()->origin.x;
    };
    auto centre_of = [&](std::string_view text) {
        const auto found = w.lines(text);
        EXPECT_EQ(found.size(), 1U) << text;
        return found.empty() ? -1.0F : found.front()->origin.x + found.front()->line.width() / 2;
    };
    const float unit_before = left_of("s");
    const float reset_before = centre_of("Reset");
    ASSERT_TRUE(w.click_text("s"));
    ASSERT_TRUE(w.click_text("min"));
    EXPECT_TRUE(w.shown("min"));
    EXPECT_FLOAT_EQ(left_of("min"), unit_before);
    EXPECT_FLOAT_EQ(centre_of("Reset"), reset_before);

    // The measure folds over the units with the body type's widths: the widest wins, and no
    // units leave the starting width as it was.
    kui::Window& window = w.test_app.window(w.handle);
    const float minutes =
        widest_unit_label(0.0F, ConcreteUnit(telemetry::TimeUnit::Minutes), window, w.app);
    EXPECT_FLOAT_EQ(minutes, widest_label_width(0.0F, "min", window, w.app));
    float widest = 0.0F;
    for (const ConcreteUnit unit : argument_units_of(CanonicalUnit::Time))
        widest = widest_unit_label(widest, unit, window, w.app);
    EXPECT_GE(widest, minutes);
    EXPECT_EQ(widest_unit_label(7.0F, ConcreteUnit(telemetry::PercentageUnit::UnitFraction), window,
                                w.app),
              widest_label_width(7.0F, "Unit fraction", window, w.app));
    EXPECT_EQ(widest_unit_label(1e6F, ConcreteUnit::none(), window, w.app), 1e6F);
}

}  // namespace
}  // namespace kelvanor::desk
