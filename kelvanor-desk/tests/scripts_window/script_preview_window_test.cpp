// The preview as the user drives it in the scripts window: a real outing published to the real
// analysis worker, the editor's unsaved text replayed on it with F5, and what the pane shows
// afterwards: the channel's curve, the events list, the line of a syntax error, the cut of an
// endless script. The window keeps drawing frames while the worker runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <future>
#include <thread>
#include <utility>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/builder_script.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/scripts_window/preview_charts.hpp"
#include "kelvanor-desk/scripts_window/script_templates.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// A bounded input in seconds (a slider) and a floor in km/h bounded below only (a text field).
constexpr const char* smoothed_script = R"luau(return {
    name = "Smoothed speed",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
        { name = "window", kind = "number", default = 0.3, min = 0, max = 1, unit = "s" },
        { name = "floor", kind = "number", default = 5, min = 0, unit = "km/h" },
    },
    on_sample = function(state, sample, emit)
        local speed = sample.channels.speed
        if speed then
            emit { timestamp = sample.time, value = speed }
        end
    end,
})luau";

constexpr const char* speed_script = R"luau(return {
    name = "Doubled speed",
    kind = "math",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
    },
    on_sample = function(state, sample, emit)
        local speed = sample.channels.speed
        if speed then
            emit { timestamp = sample.time, value = speed * 2 }
        end
    end,
}
)luau";

constexpr const char* events_script = R"luau(return {
    name = "Every ten seconds",
    kind = "events",
    on_sample = function(state, sample, emit)
        local slot = math.floor(sample.time / 10)
        if state.slot ~= slot then
            state.slot = slot
            emit { timestamp = sample.time, type = "tick", value = { value = slot, unit = "slot" } }
        end
    end,
}
)luau";

// Intervals of ten seconds, each with a type too long for the narrow pane and a peak value with
// its unit, as the threshold template writes them.
constexpr const char* long_event_script = R"luau(return {
    name = "Long intervals",
    kind = "events",
    on_sample = function(state, sample, emit)
        local slot = math.floor(sample.time / 10)
        if state.slot ~= slot then
            if state.slot then
                emit { timestamp = state.start, end_timestamp = sample.time,
                       type = "analysis.threshold.interval.with.a.long.name",
                       value = { value = 14.5123, unit = "m/s" } }
            end
            state.slot = slot
            state.start = sample.time
        end
    end,
}
)luau";

constexpr const char* endless_script = R"luau(return {
    name = "Endless",
    kind = "math",
    on_sample = function(state, sample, emit)
        while true do end
    end,
}
)luau";

// The application service's loop, on a thread of its own, with the analysis service on it.
struct ServiceLoop {
    explicit ServiceLoop(std::filesystem::path worker)
        : analysis(
              application::AnalysisService::start(io.get_executor(), std::move(worker), tracker)) {}

    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::thread thread{[this] { io.run(); }};
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    application::AnalysisService analysis;
    std::shared_ptr<application::TelemetrySources> sources =
        application::TelemetrySources::create(io.get_executor(), tracker);

    ~ServiceLoop() {
        guard.reset();
        io.stop();
        thread.join();
    }
};

std::shared_ptr<const LibraryScript> library_script(std::string path, ScriptKind kind) {
    auto entry = std::make_shared<LibraryScript>();
    entry->file_name = std::move(path);
    entry->kind = kind;
    return entry;
}

struct PreviewWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Stopped before the app goes, so no late answer reaches a closed app.
    ServiceLoop service;
    kui::Entity<FilesPanel> panel = create_files_panel(app);
    kui::WindowHandle handle{};

    explicit PreviewWindow(const char* outing = "ibt/amg.ibt",
                           std::filesystem::path worker = KELVANOR_ANALYSIS_PROGRAM)
        : service(std::move(worker)) {
        replace_shortcut_overrides({});
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init(app);
        register_shortcut_bindings(app);
        service.tracker->set_assistant_access(true);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_script_argument_units(app);
        MathChannelRegistry registry;
        registry.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                std::vector<std::shared_ptr<const LibraryScript>>{
                    library_script("speed.luau", ScriptKind::Math),
                    library_script("ticks.luau", ScriptKind::Events),
                    library_script("above.luau", ScriptKind::Aggregation)});
        app.set_global(MathChannelRegistryEntity{
            .entity = app.new_entity_with<MathChannelRegistry>(std::move(registry))});
        app.set_global(ScriptPreviewLink{.executor = service.io.get_executor(),
                                         .service = service.analysis,
                                         .sources = service.sources});
        publish_loaded_outings(app, service.sources);
        load(outing);
    }
    ~PreviewWindow() {
        stop_publishing_outings(app);
        replace_shortcut_overrides({});
    }

    void load(const char* relative) {
        const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
        auto opened = telemetry::open_telemetry_file(path);
        ASSERT_TRUE(opened) << relative;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        auto detected = detect_outing_laps(file, current_track_handle(app));
        auto outing = create_loaded_outing(app, std::move(file), path, std::move(detected));
        app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
        test_app.run_until_parked();
    }

    // Opens the script in the scripts window's editor with the focus in its text.
    void open(std::string path, std::string text) {
        show_script_in_scripts_window(std::move(path), std::move(text), app);
        handle = *app.global<MathChannelManagerWindow>().window;
        draw();
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.read(a.read(editor()).input).focus_handle.focus(window);
        });
        draw();
    }
    kui::Entity<MathChannelEditor> editor() {
        auto manager = app.global<MathChannelManagerWindow>().manager->upgrade();
        return *app.read(*manager).editor;
    }
    const ScriptPreview& preview() { return app.read(app.read(editor()).preview); }
    void type(std::string text) {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.update(a.read(editor()).input,
                     [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                         input.select_all(cx);
                         input.replace_text_in_range(std::nullopt, std::move(text), window, cx);
                     });
        });
        draw();
    }
    void press(std::string_view key) {
        test_app.simulate_keystroke(handle, key);
        test_app.run_until_parked();
        draw();
    }
    void draw() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Draws frames until the run has ended; false when it did not end within the time.
    bool wait_for_run(std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            draw();
            const ScriptPreview& p = preview();
            if (!p.running && !p.outings_loading && (p.result || !p.message.empty()))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Draws frames until the lap catalog and the aggregation channels have loaded.
    bool wait_for_channels(std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            draw();
            const ScriptPreview& p = preview();
            if (!p.channels_loading && !p.lap_catalogs[0].loading && !p.outings_loading)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The texts of a frame drawn without running what is queued: a state before any answer.
    bool shown_before_answers(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text().find(wanted) != std::string::npos)
                return true;
        return false;
    }
    bool click_at(kui::Point at) {
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        draw();
        return true;
    }
    // The wheel over the preview's body (the pane at the window's right, under its header) as
    // the user turns it to reach the Inputs under the result; the body stops at its end.
    void scroll_preview_to_end() {
        draw();
        kui::Window& window = test_app.window(handle);
        const kui::Size size = window.viewport_size();
        window.dispatch_scroll_wheel({.position = {size.width - 100, size.height / 2},
                                      .delta = kui::ScrollDelta::pixels({0, -4000}),
                                      .modifiers = {}});
        draw();
    }
    bool click(std::string_view label) {
        draw();
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.label.view() == label)
                return click_at({node.bounds.origin.x + node.bounds.size.width / 2,
                                 node.bounds.origin.y + node.bounds.size.height / 2});
        return false;
    }
    bool click_text(std::string_view wanted) {
        draw();
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return click_at({text->origin.x + 2, text->origin.y + text->line_height / 2});
        return false;
    }
    bool shown(std::string_view wanted) {
        draw();
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text().find(wanted) != std::string::npos)
                return true;
        return false;
    }
    // Whether the title is drawn at weight 500 inside a box of the panel colour with the theme's
    // 1 px border, as every section of the pane is.
    bool titles_a_section_box(std::string_view title) {
        draw();
        const kui::Scene& scene = test_app.window(handle).scene();
        for (const kui::TextPrimitive* text : scene.all<kui::TextPrimitive>()) {
            if (text->line.text() != title || text->line.runs().front().font.weight.value != 500)
                continue;
            for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>())
                if (quad->bounds.contains(text->origin) &&
                    quad->background == orsolt::ui::design::visualization_tokens().panel &&
                    quad->border_widths.top == 1.0F &&
                    quad->border_color == orsolt::ui::theme_border(orsolt::ui::Theme::global(app)))
                    return true;
        }
        return false;
    }
    // A text the narrow pane may wrap: its lines follow one another, joined by a space.
    bool shown_wrapped(std::string_view wanted) { return times_shown(wanted) > 0; }
    int times_shown(std::string_view wanted) {
        draw();
        std::string joined;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>()) {
            std::string piece(text->line.text());
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            joined += piece + ' ';
        }
        int times = 0;
        for (auto at = joined.find(wanted); at != std::string::npos;
             at = joined.find(wanted, at + wanted.size()))
            ++times;
        return times;
    }
};

TEST(ScriptPreviewWindow, F5ReplaysTheUnsavedTextAndDrawsTheChannel) {
    PreviewWindow w;
    w.open("speed.luau", "return {}");
    w.type(speed_script);
    w.press("f5");
    EXPECT_TRUE(w.app.read(w.editor()).preview_visible);
    ASSERT_TRUE(w.wait_for_run());
    const ScriptPreview& p = w.preview();
    ASSERT_TRUE(p.result) << p.message;
    EXPECT_EQ(p.result->status, "complete") << p.message;
    ASSERT_TRUE(p.result->curve);
    EXPECT_FALSE(p.result->curve->segments.empty());
    EXPECT_GT(p.result->curve->value_max, p.result->curve->value_min);
    // The preview offers the outing by the name the outings list shows, and its button says it.
    ASSERT_EQ(p.outings->size(), 1u);
    EXPECT_EQ(p.outings->front().name, "amg");
    EXPECT_TRUE(w.shown("amg"));
    EXPECT_TRUE(w.shown("Values")) << "the result's figures, a label and value row each";
    // The header's status chip and run time, then the Data and Reference sections.
    for (const char* text : {"Preview", "Complete", " ms", "Data", "Reference", "Same outing"})
        EXPECT_TRUE(w.shown(text)) << text;
    for (const char* title : {"Data", "Reference"})
        EXPECT_TRUE(w.titles_a_section_box(title)) << title;
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app, "script_preview_curve");
}

TEST(ScriptPreviewWindow, AChosenLapLimitsTheReplayToThatLap) {
    PreviewWindow w("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    w.open("speed.luau", speed_script);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.preview().result) << w.preview().message;
    const PreviewCurve whole = *w.preview().result->curve;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (w.preview().lap_catalogs[0].loading && std::chrono::steady_clock::now() < deadline)
        w.draw();
    const LapCatalog& catalog = w.preview().lap_catalogs[0];
    ASSERT_FALSE(catalog.laps->empty()) << catalog.message;
    EXPECT_EQ(catalog.laps->front().label.rfind("Lap ", 0), 0u);
    EXPECT_TRUE(w.shown("Entire outing"));

    // The menu's laps follow its default item as evenly as they follow one another.
    ASSERT_GE(catalog.laps->size(), 2u);
    ASSERT_TRUE(w.click("Lap"));
    const auto row_of = [&](std::string_view text) {
        float lowest = -1;
        for (const kui::TextPrimitive* t :
             w.test_app.window(w.handle).scene().all<kui::TextPrimitive>())
            if (t->line.text() == text)
                lowest = std::max(lowest, t->origin.y);
        return lowest;
    };
    const float entire = row_of("Entire outing");
    const float lap_one = row_of((*catalog.laps)[0].label);
    const float lap_two = row_of((*catalog.laps)[1].label);
    ASSERT_GT(lap_one, entire);
    EXPECT_NEAR(lap_one - entire, lap_two - lap_one, 0.5F);
    w.press("escape");

    const LapChoice first = catalog.laps->front();
    w.app.update(
        w.app.read(w.editor()).preview,
        [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) { p.choose_lap(first, false, cx); });
    EXPECT_TRUE(w.shown(first.label)) << "the picker names the chosen lap";
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.preview().result) << w.preview().message;
    ASSERT_TRUE(w.preview().result->curve);
    const PreviewCurve& lap = *w.preview().result->curve;
    EXPECT_LT(lap.time_end - lap.time_start, whole.time_end - whole.time_start)
        << "the lap spans less than the outing";
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app, "script_preview_lap");
}

TEST(ScriptPreviewWindow, EveryScriptTheBuilderWritesReplaysToACurve) {
    PreviewWindow w;
    for (std::size_t op = 0; op <= static_cast<std::size_t>(last_builder_operation); ++op) {
        BuilderForm form;
        form.operation = static_cast<BuilderOperation>(op);
        const std::string_view operation = select_title(form.operation);
        form.operand_a = BuilderChannel{.predefined = "speed", .recorded = std::nullopt};
        form.operand_b = BuilderChannel{.predefined = "throttle", .recorded = std::nullopt};
        const GeneratedScript script = generate_builder_script(form, {});
        if (op == 0)
            w.open("speed.luau", script.source);
        else
            w.type(script.source);
        w.press("f5");
        ASSERT_TRUE(w.wait_for_run()) << operation;
        const ScriptPreview& p = w.preview();
        ASSERT_TRUE(p.result) << operation << ": " << p.message;
        std::string said;
        for (const auto& m : p.result->messages)
            said += m.text + "; ";
        EXPECT_EQ(p.result->status, "complete") << operation << ": " << said;
        ASSERT_TRUE(p.result->curve) << operation;
        EXPECT_FALSE(p.result->curve->segments.empty()) << operation;
    }
}

TEST(ScriptPreviewWindow, TheEventStarterFindsItsIntervalsOnceItsSignalIsBound) {
    PreviewWindow w;
    w.open("ticks.luau", std::string(event_script_template));
    w.press("f5");  // the signal has no default: the run asks for it
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.preview().result);
    EXPECT_EQ(w.preview().result->status, "unavailable");
    // The Inputs section offers the declared inputs: the signal's menu, the threshold's field.
    std::string speed_label;
    for (const auto& control : *w.preview().input_controls)
        if (control["name"] == "signal")
            for (const auto& choice : control["choices"])
                if (choice["binding"] == application::Json{{"predefined", "speed"}})
                    speed_label = choice["label"].get<std::string>();
    ASSERT_FALSE(speed_label.empty());
    EXPECT_TRUE(w.shown("Choose channel"));
    w.scroll_preview_to_end();
    ASSERT_TRUE(w.click("signal"));
    ASSERT_TRUE(w.click_text(speed_label));
    EXPECT_EQ(w.preview().input_overrides.at("signal"),
              (application::Json{{"predefined", "speed"}}));
    EXPECT_TRUE(w.shown(speed_label)) << "the dropdown names the chosen channel";
    // Typed into the threshold's field as the user types.
    ASSERT_TRUE(w.click("threshold"));
    w.press("secondary-a");
    w.press("3");
    w.press("0");
    w.draw();
    EXPECT_EQ(w.preview().input_overrides.at("threshold"), (application::Json{{"number", 30.0}}));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    const ScriptPreview& p = w.preview();
    ASSERT_TRUE(p.result) << p.message;
    std::string said;
    for (const auto& m : p.result->messages)
        said += m.text + "; ";
    EXPECT_EQ(p.result->status, "complete") << said;
    EXPECT_GE(p.result->event_count, 1u) << said;
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app, "script_preview_inputs");
}

TEST(ScriptPreviewWindow, NumberInputsShowTheirUnitAndHoldARunBackWhileOutOfRange) {
    PreviewWindow w;
    w.open("speed.luau", "return {}");
    w.type(smoothed_script);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.preview().result) << w.preview().message;
    // The bounded window gets a slider and Reset, the floor a text field in km/h.
    EXPECT_TRUE(w.shown("Reset"));
    EXPECT_TRUE(w.shown("km/h"));
    w.scroll_preview_to_end();
    ASSERT_TRUE(w.click("floor"));
    w.press("secondary-a");
    w.press("-");
    EXPECT_FALSE(w.preview().input_overrides.contains("floor")) << "a lone minus is no number";
    w.press("3");
    w.scroll_preview_to_end();  // the warning is the section's last row
    EXPECT_TRUE(w.shown_wrapped("Enter a number within the input\u2019s allowed range."));
    const std::uint64_t runs = w.preview().generation;
    w.press("f5");
    EXPECT_FALSE(w.preview().running) << "a value out of range is not run";
    EXPECT_EQ(w.preview().generation, runs);
    w.press("backspace");
    w.press("backspace");
    w.press("3");
    w.press("6");
    EXPECT_FALSE(w.shown_wrapped("Enter a number within the input\u2019s allowed range."));
    const auto& floor = w.preview().input_overrides.at("floor");
    EXPECT_NEAR(floor.at("number").get<double>(), 10.0, 1e-9) << "36 km/h held as 10 m/s";
    // Showing the window in ms keeps its value and remembers the unit for this input.
    ASSERT_TRUE(w.click_text("s"));
    ASSERT_TRUE(w.click_text("ms"));
    const ArgumentUnits units = script_argument_units(w.app);
    ASSERT_TRUE(units.units.contains(argument_unit_key("speed.luau", "window")));
    EXPECT_EQ(units.units.at(argument_unit_key("speed.luau", "window")),
              telemetry::ConcreteUnit(telemetry::TimeUnit::Milliseconds));
    EXPECT_TRUE(w.shown("ms"));
    EXPECT_FALSE(w.preview().input_overrides.contains("window"));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    EXPECT_EQ(w.preview().result->status, "complete");
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app, "script_preview_units");
}

TEST(ScriptPreviewWindow, AnAggregationIsEvaluatedForEveryLap) {
    PreviewWindow w("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    w.open("above.luau", std::string(aggregation_template));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    // The outing list's arrival starts the channel load, so the run waits for it.
    EXPECT_EQ(w.preview().message, "The outing's channels are still loading.");
    ASSERT_TRUE(w.wait_for_channels());
    ASSERT_FALSE(w.preview().lap_catalogs[0].lap_ranges->empty());
    ASSERT_TRUE(w.preview().aggregation_channel) << w.preview().channel_message;
    // The outing maps its speed channel, which the load chooses for the aggregation.
    ASSERT_TRUE(w.preview().speed_mapping);
    EXPECT_EQ(w.preview().aggregation_channel, w.preview().speed_mapping);
    EXPECT_TRUE(w.shown(w.preview().speed_mapping->label()));
    ASSERT_TRUE(w.preview().aggregation_channel);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    const ScriptPreview& p = w.preview();
    if (!p.result) {
        // A worker that does not evaluate aggregation scripts says so; the pane shows it.
        EXPECT_TRUE(w.shown(p.message)) << p.message;
        GTEST_SKIP() << "the analysis worker answered: " << p.message;
    }
    EXPECT_EQ(p.result->kind, PreviewResultKind::aggregation);
    EXPECT_EQ(p.result->lap_rows.size(), p.lap_catalogs[0].lap_ranges->size());
    std::string said;
    for (const auto& m : p.result->messages)
        said += m.text + "; ";
    EXPECT_NE(p.result->status, "failed") << said;
    ASSERT_EQ(p.result->summary.size(), 2u);
    EXPECT_EQ(p.result->summary[1].label, "Laps");
    EXPECT_TRUE(w.shown(p.result->lap_rows.front().label));
    // The threshold follows the aggregated channel's unit: speed, shown in km/h and held in m/s.
    EXPECT_TRUE(w.shown("km/h"));
    ASSERT_TRUE(w.click("threshold"));
    w.press("secondary-a");
    w.press("3");
    w.press("6");
    EXPECT_NEAR(w.preview().input_overrides.at("threshold").at("number").get<double>(), 10.0, 1e-9);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    EXPECT_TRUE(w.preview().result) << w.preview().message;
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                   "script_preview_aggregation");
}

const InputControl* control_named(const ScriptPreview& preview, std::string_view name) {
    for (const InputControl& control : *preview.input_controls)
        if (control.value("name", "") == name)
            return &control;
    return nullptr;
}

// A number declared in the channel's unit takes the unit kind of the channel the run aggregated,
// as the outing's catalog lists it, and keeps its display unit under the script's input; a
// channel whose unit has no kind leaves the number without a unit control.
TEST(ScriptPreviewWindow, AChannelUnitNumberFollowsTheChannelOfTheRun) {
    PreviewWindow w("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    w.open("above.luau", std::string(aggregation_template));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.wait_for_channels());
    ASSERT_TRUE(w.preview().aggregation_channel) << w.preview().channel_message;
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    if (!w.preview().result)
        GTEST_SKIP() << "the analysis worker answered: " << w.preview().message;
    const InputControl* threshold = control_named(w.preview(), "threshold");
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->at("canonical_unit"), "Speed") << threshold->dump();
    w.scroll_preview_to_end();
    ASSERT_TRUE(w.click_text("km/h"));
    ASSERT_TRUE(w.click_text("mph"));
    const ArgumentUnits units = script_argument_units(w.app);
    const std::string key = argument_unit_key("above.luau", "threshold");
    ASSERT_TRUE(units.units.contains(key));
    EXPECT_EQ(units.units.at(key), telemetry::ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_TRUE(w.shown("mph"));

    // Another channel changes the number's unit at the next run, not before.
    const auto unitless = std::ranges::find(*w.preview().recorded_channels, no_unit_kind,
                                            &RecordedChannel::unit_kind);
    ASSERT_NE(unitless, w.preview().recorded_channels->end())
        << "the outing has a unitless channel";
    const telemetry::ChannelName chosen = unitless->channel;
    w.app.update(w.app.read(w.editor()).preview,
                 [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                     p.choose_aggregation_channel(chosen, cx);
                 });
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.preview().result) << w.preview().message;
    threshold = control_named(w.preview(), "threshold");
    ASSERT_NE(threshold, nullptr);
    EXPECT_TRUE(threshold->at("canonical_unit").is_null()) << threshold->dump();
    w.scroll_preview_to_end();
    EXPECT_TRUE(w.shown("threshold"));
    EXPECT_FALSE(w.shown("mph")) << "no unit control";
    EXPECT_FALSE(w.shown("no unit"));
}

TEST(ScriptPreviewWindow, TheAggregatedChannelsComeFromTheWorkerForTheChosenOuting) {
    PreviewWindow w("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    w.load("ibt/amg.ibt");
    w.open("above.luau", std::string(aggregation_template));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_channels());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (w.preview().outings->size() < 2 && std::chrono::steady_clock::now() < deadline) {
        w.app.update(w.app.read(w.editor()).preview,
                     [](ScriptPreview& p, kui::Context<ScriptPreview>& cx) { p.load_outings(cx); });
        ASSERT_TRUE(w.wait_for_channels());
    }
    ASSERT_EQ(w.preview().outings->size(), 2u);
    const std::vector<PreviewOuting> outings = *w.preview().outings;
    for (const PreviewOuting& outing : outings) {
        if (w.preview().outing == outing.id)
            continue;
        // Another outing empties the lists at once and says so until the worker answers.
        w.app.update(w.app.read(w.editor()).preview,
                     [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                         p.choose_outing(outing.id, cx);
                         if (p.aggregation_channel)
                             p.choose_aggregation_channel({"gone", "channel"}, cx);
                     });
        EXPECT_TRUE(w.preview().channels_loading);
        EXPECT_TRUE(w.preview().recorded_channels->empty());
        EXPECT_TRUE(w.shown_before_answers("Loading channels\u2026")) << outing.name;
        ASSERT_TRUE(w.wait_for_channels());
        const ScriptPreview& p = w.preview();
        ASSERT_TRUE(p.channel_message.empty()) << p.channel_message;
        ASSERT_FALSE(p.recorded_channels->empty()) << outing.name;
        // A channel the new list lacks is replaced: by the speed mapping when listed, else the
        // first channel.
        ASSERT_TRUE(p.aggregation_channel);
        const bool mapped =
            p.speed_mapping &&
            std::ranges::any_of(*p.recorded_channels, [&](const RecordedChannel& c) {
                return c.channel == *p.speed_mapping;
            });
        EXPECT_EQ(*p.aggregation_channel,
                  mapped ? *p.speed_mapping : p.recorded_channels->front().channel)
            << outing.name;
        EXPECT_TRUE(std::ranges::is_sorted(
            *p.recorded_channels, {}, [](const RecordedChannel& c) { return c.channel.label(); }));
        EXPECT_FALSE(w.shown("Loading channels"));
        EXPECT_TRUE(w.shown(p.aggregation_channel->label())) << "the select shows the choice";
    }
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                   "script_preview_aggregated_channels");
}

TEST(ScriptPreviewWindow, AnEventScriptListsItsEvents) {
    PreviewWindow w;
    w.open("ticks.luau", events_script);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    const ScriptPreview& p = w.preview();
    ASSERT_TRUE(p.result) << p.message;
    EXPECT_EQ(p.result->kind, PreviewResultKind::events);
    std::string said;
    for (const auto& m : p.result->messages)
        said += m.text + "\n";
    EXPECT_GE(p.result->event_count, 5u)
        << "the outing spans about 56 s; " << said << p.result->status;
    ASSERT_FALSE(p.result->events.empty());
    EXPECT_EQ(p.result->events[0].event_type, "tick");
    EXPECT_TRUE(w.shown("Events"));
    EXPECT_TRUE(w.shown(" s"));
}

// The pane is narrow: the event's type gives way, cut with an ellipsis, and its duration and
// value are shown whole inside the list.
TEST(ScriptPreviewWindow, AnEventsDetailsAreShownWholeAndItsLongTypeIsCut) {
    PreviewWindow w;
    w.open("ticks.luau", long_event_script);
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    const ScriptPreview& p = w.preview();
    ASSERT_TRUE(p.result && p.result->events_window) << p.message;
    ASSERT_FALSE(p.result->events.empty());
    const PreviewEventRow& first = p.result->events.front();
    ASSERT_TRUE(first.details.ends_with(" s, 14.5 m/s")) << first.details;
    w.draw();
    const auto texts = w.test_app.window(w.handle).scene().all<kui::TextPrimitive>();
    // The list spans the pane's content: the window's end label sits at its right end.
    const std::string end_label = preview_seconds_label(p.result->events_window->second);
    float right = 0;
    for (const kui::TextPrimitive* text : texts)
        if (text->line.text() == end_label)
            right = std::max(right, text->origin.x + text->line.width());
    ASSERT_GT(right, 0.0F) << "the timeline's end label is drawn";
    const kui::TextPrimitive* details = nullptr;
    const kui::TextPrimitive* type = nullptr;
    for (const kui::TextPrimitive* text : texts) {
        if (text->line.text() == first.details && details == nullptr)
            details = text;
        if (text->line.text().starts_with("analysis.") && type == nullptr)
            type = text;
    }
    ASSERT_NE(details, nullptr) << "the details are drawn on one line";
    EXPECT_LE(details->origin.x + details->line.width(), right + 0.5F)
        << "the details end inside the list";
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->line.text().ends_with("\u2026")) << type->line.text();
    EXPECT_LE(type->origin.x + type->line.width(), details->origin.x);
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                   "script_preview_long_events");
}

TEST(ScriptPreviewWindow, ASyntaxErrorShowsItsLine) {
    PreviewWindow w;
    w.open("speed.luau", "return {\n    kind = \"math\",\n    on_sample = function(\n}\n");
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    EXPECT_TRUE(w.shown("(line 4)")) << w.preview().message;
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app,
                                   "script_preview_syntax_error");
}

// The application service thread held by a job of its own until released (at the latest when the
// guard goes), as a long request would hold it.
struct HeldServiceThread {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool open = true;
    explicit HeldServiceThread(asio::io_context& io) {
        asio::post(io, [released = released] { released.wait(); });
    }
    void let_go() {
        if (std::exchange(open, false))
            release.set_value();
    }
    ~HeldServiceThread() { let_go(); }
};

// Reading an aggregation script's declaration does not wait for the service thread: a script
// that does not compile is reported while that thread is busy.
TEST(ScriptPreviewWindow, AnAggregationsDeclarationIsReadWithoutTheServiceThread) {
    PreviewWindow w("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    w.open("above.luau", std::string(aggregation_template));
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    ASSERT_TRUE(w.wait_for_channels());
    ASSERT_TRUE(w.preview().aggregation_channel) << w.preview().channel_message;
    ASSERT_FALSE(w.preview().lap_catalogs[0].lap_ranges->empty());
    HeldServiceThread held(w.service.io);
    w.type("return {\n    kind = \"aggregation\",\n    result = function(\n}\n");
    w.press("f5");
    ASSERT_TRUE(w.wait_for_run());
    EXPECT_TRUE(w.preview().message.starts_with("Line 4: ")) << w.preview().message;
    EXPECT_TRUE(w.shown("(line 4)")) << w.preview().message;
    held.let_go();
}

TEST(ScriptPreviewWindow, AnEndlessScriptIsCutAndTheWindowKeepsDrawing) {
    PreviewWindow w;
    w.open("speed.luau", endless_script);
    w.press("f5");
    ASSERT_TRUE(w.preview().running || w.preview().outings_loading);
    int frames = 0;
    // The run is cut by the worker's own time limit; a loaded machine may take long to get there.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (std::chrono::steady_clock::now() < deadline &&
           (w.preview().running || w.preview().outings_loading ||
            (!w.preview().result && w.preview().message.empty()))) {
        w.draw();
        ++frames;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(frames, 10) << "frames are drawn while the worker runs";
    const ScriptPreview& p = w.preview();
    ASSERT_FALSE(p.running);
    const std::string said =
        p.result && !p.result->messages.empty() ? p.result->messages[0].text : p.message;
    EXPECT_FALSE(said.empty());
    EXPECT_FALSE(p.result && p.result->status == "complete") << said;
    (void)testing::save_screenshot(w.test_app.window(w.handle), w.app, "script_preview_endless");
}

TEST(ScriptPreviewWindow, ShiftF5CancelsTheRunAndItsLateAnswerChangesNothing) {
    PreviewWindow w;
    w.open("speed.luau", endless_script);
    w.press("f5");
    for (int i = 0; i < 200 && !w.preview().running; ++i) {
        w.draw();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(w.preview().running);
    const auto token = w.preview().cancel_token;
    w.press("shift-f5");
    EXPECT_FALSE(w.preview().running);
    EXPECT_TRUE(token.cancel_state()) << "the run in flight sees its cancel token";
    EXPECT_FALSE(w.shown("Waiting for preview"));
    std::this_thread::sleep_for(200ms);
    w.draw();
    EXPECT_FALSE(w.preview().result);
    EXPECT_TRUE(w.preview().message.empty());
}

// The pane's close button hides the pane and ends the run in flight, whose late answer is then
// dropped; a close request that reaches a hidden pane leaves it hidden (it does not toggle).
TEST(ScriptPreviewWindow, TheCloseButtonHidesTheShownPaneAndEndsItsRun) {
    PreviewWindow w;
    w.open("speed.luau", endless_script);
    w.press("f5");
    for (int i = 0; i < 200 && !w.preview().running; ++i) {
        w.draw();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(w.preview().running);
    const auto token = w.preview().cancel_token;
    // The button wears the kit's close icon.
    w.draw();
    const auto& nodes = w.test_app.window(w.handle).access_nodes();
    const auto button = std::ranges::find_if(
        nodes, [](const auto& node) { return node.info.label.view() == "Close the preview"; });
    ASSERT_NE(button, nodes.end());
    const auto icons = w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>();
    EXPECT_TRUE(std::ranges::any_of(icons, [&](const kui::SvgPrimitive* icon) {
        return button->bounds.contains(icon->bounds.center()) &&
               icon->path.view() ==
                   orsolt::ui::IconName::path(orsolt::ui::IconName::figma_close).view();
    }));
    ASSERT_TRUE(w.click("Close the preview"));
    EXPECT_FALSE(w.app.read(w.editor()).preview_visible);
    EXPECT_FALSE(w.preview().running);
    EXPECT_TRUE(token.cancel_state()) << "the run in flight sees its cancel token";
    EXPECT_FALSE(w.shown("Waiting for preview"));
    std::this_thread::sleep_for(200ms);
    w.draw();
    EXPECT_FALSE(w.preview().result);

    w.app.update(
        w.app.read(w.editor()).preview,
        [](ScriptPreview&, kui::Context<ScriptPreview>& cx) { cx.emit(PreviewCloseRequested{}); });
    w.draw();
    EXPECT_FALSE(w.app.read(w.editor()).preview_visible);
    EXPECT_FALSE(w.preview().running);
}

// A worker that cannot start fails the run, the lap list and the channel list alike; the pane
// says each failure's text once, wherever it came from.
// With no outing listed the notice informs, whatever emptied the list; a busy answer over
// listed outings warns.
TEST(ScriptPreviewWindow, TheNoticeInformsWhileNoOutingIsListedEvenWhenTheListWasBusy) {
    PreviewWindow w;
    w.open("speed.luau", speed_script);
    const auto notice_icon = [&](bool no_outings) {
        w.app.update(w.app.read(w.editor()).preview,
                     [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
                         if (no_outings)
                             p.outings = std::make_shared<const std::vector<PreviewOuting>>();
                         p.outings_loading = false;
                         p.running = false;
                         p.result.reset();
                         p.message = "The source catalog is busy.";
                         p.failed_busy = true;
                         cx.notify();
                     });
        w.test_app.draw(w.handle);
        std::string icon;
        for (const kui::SvgPrimitive* svg :
             w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == "icons/info.svg" ||
                svg->path.view() == "icons/triangle-alert.svg" ||
                svg->path.view() == "icons/circle-x.svg")
                icon = std::string(svg->path.view());
        return icon;
    };
    ASSERT_TRUE(w.click("Preview"));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && w.preview().outings_loading)
        w.draw();
    ASSERT_FALSE(w.preview().outings->empty()) << w.preview().message;
    EXPECT_EQ(notice_icon(false), "icons/triangle-alert.svg");
    EXPECT_EQ(notice_icon(true), "icons/info.svg");
}

// A worker that cannot start fails the run, the lap lists and the channel list alike: the run's
// notice says it, and each list says its own failure under its section, set in past the field
// labels, even where the texts are the same.
TEST(ScriptPreviewWindow, EachListSaysItsOwnFailureUnderItsSection) {
    // A folder nothing makes, so the program in it is never there.
    const auto worker =
        std::filesystem::temp_directory_path() / "kelvanor-no-such-folder" / "kelvanor_analysis";
    struct Case {
        const char* path;
        std::string text;
        bool aggregation;
    };
    for (const Case& c : {Case{"speed.luau", speed_script, false},
                          Case{"above.luau", std::string(aggregation_template), true}}) {
        SCOPED_TRACE(c.path);
        PreviewWindow w("ibt/amg.ibt", worker);
        w.open(c.path, c.text);
        w.press("f5");
        ASSERT_TRUE(w.wait_for_run());
        ASSERT_TRUE(w.wait_for_channels());
        const ScriptPreview& p = w.preview();
        ASSERT_FALSE(p.lap_catalogs[0].message.empty()) << "the lap list needs the worker";
        std::vector<std::string> notes{p.lap_catalogs[0].message};
        if (c.aggregation)
            notes.push_back(p.channel_message);
        else
            notes.push_back(p.lap_catalogs[1].message);  // empty with no reference outing
        std::erase(notes, std::string());
        for (const std::string& note : notes) {
            const auto slots = std::ranges::count(notes, note) + (p.message == note ? 1 : 0);
            EXPECT_EQ(w.times_shown(note), slots) << note;
        }

        // Each note's first line starts 68 px right of the field labels.
        w.draw();
        const auto texts = w.test_app.window(w.handle).scene().all<kui::TextPrimitive>();
        const auto label = std::ranges::find_if(
            texts, [](const kui::TextPrimitive* t) { return t->line.text() == "Outing"; });
        ASSERT_NE(label, texts.end());
        long indented = 0;
        for (const kui::TextPrimitive* text : texts) {
            const std::string first(text->line.text());
            if (!first.empty() && notes.front().starts_with(first) &&
                std::abs(text->origin.x - ((*label)->origin.x + 68)) < 0.5F)
                ++indented;
        }
        EXPECT_EQ(indented, std::ranges::count(notes, notes.front()));
        // The field's control stands at the same indent as its notes.
        const auto& nodes = w.test_app.window(w.handle).access_nodes();
        const auto button = std::ranges::find_if(
            nodes, [](const auto& node) { return node.info.label.view() == "Outing"; });
        ASSERT_NE(button, nodes.end());
        EXPECT_NEAR(button->bounds.origin.x, (*label)->origin.x + 68, 0.5F);
    }
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Before any run the pane says what F5 will do; the outing field is a dropdown of the loaded
// outings that can ask for the list again.
TEST(ScriptPreviewWindow, TheOutingDropdownListsTheOutingsAndRefreshesThem) {
    PreviewWindow w;
    w.open("speed.luau", "return {}");
    w.type(speed_script);
    ASSERT_TRUE(w.click("Preview"));
    EXPECT_TRUE(w.shown("Run the script to replay it on the selected outing."));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && w.preview().outings_loading)
        w.draw();
    ASSERT_FALSE(w.preview().outings->empty()) << w.preview().message;
    ASSERT_TRUE(w.click("Outing"));
    ASSERT_TRUE(w.shown("Refresh outings"));
    ASSERT_TRUE(w.click_text(w.preview().outings->front().name));
    EXPECT_EQ(w.preview().outing, w.preview().outings->front().id);
    ASSERT_TRUE(w.click("Outing"));
    ASSERT_TRUE(w.click_text("Refresh outings"));
    EXPECT_TRUE(w.preview().outings_loading || !w.preview().outings->empty());
}

}  // namespace
}  // namespace kelvanor::desk
