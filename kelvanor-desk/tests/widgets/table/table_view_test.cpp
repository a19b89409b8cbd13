// The lap table widget in a page's widget row over two laps of a real recording: its cells are
// the laps' own aggregates, a cursor move changes the `current` cells without preparing the rows
// again, and a click on a sort header sorts the widget.

#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/table/table_data_snapshot.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <functional>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/plot_page_window.hpp"
#include "support/saved_script.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/util/log.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace docs = application::records::workspace_document;

wr::PersistedTableWidget speed_table(wr::TableLapScope scope = wr::TableLapScope::selected) {
    wr::PersistedTableWidget table;
    table.scope = scope;
    table.name = "Lap table";
    table.width = 2.0F;
    wr::PersistedTableMetric metric;
    metric.channel.channel =
        telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
    metric.aggregations.resize(3);
    metric.aggregations[0].value = wr::AggregationKind::current;
    metric.aggregations[1].value = wr::AggregationKind::mean;
    metric.aggregations[2].value = wr::AggregationKind::max;
    metric.better = wr::PerformanceDirection::higher;
    table.metrics.push_back(metric);
    return table;
}

struct TableOnRealLaps : ::testing::Test {
    virtual wr::TableLapScope scope() const { return wr::TableLapScope::selected; }
    virtual wr::PersistedTableWidget table() const { return speed_table(scope()); }
    // How many times the recording's two laps are loaded into the outing.
    virtual std::size_t copies() const { return 1; }
    traces::test::RealLaps run = traces::test::amg_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;  // holds the laps
    std::optional<kui::Entity<FilesPanel>> panel;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    void SetUp() override {
        ASSERT_GE(run.laps.size(), 2U);
        testing::install_plot_state(app);
        std::vector<telemetry::LapPtr> laps;
        for (std::size_t i = 0; i < copies(); ++i)
            laps.insert(laps.end(), {run.laps[0], run.laps[1]});
        outing = testing::select_recorded_laps(app, laps);
        // The outing's data is the recording, whose display name labels the outing's group.
        app.update(*outing, [&](LoadedOuting& o, auto&) { o.telemetry = run.file; });
        panel = create_files_panel(app);
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        auto record = basic_telemetry_page_record();
        auto& row = std::get<docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        row.widgets.clear();
        row.widgets.push_back({table()});
        page = TelemetryPage::from_persisted(record, app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        testing::draw_until_traces_settle(test_app, handle, *page);
        for (int i = 0; i < 200 && !ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        ASSERT_TRUE(ready());
    }

    // The page's only widget: the table in its widget row.
    kui::Entity<TelemetryWidget> widget() {
        const auto& rows = page->read(app).rows;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [](const PageRow& r) { return r.widgets.has_value(); });
        return row->widgets->read(app).widgets.front();
    }
    std::optional<kui::Entity<widgets::TableView>> view() {
        const auto& content = widget().read(app).content;
        return content ? content->downcast<widgets::TableView>() : std::nullopt;
    }
    const widgets::PreparedTable* prepared() {
        const auto table = view();
        return table ? table.value().read(app).prepared() : nullptr;
    }
    bool ready() {
        const auto* table = prepared();
        if (!table || table->entries.size() != 2 * copies())
            return false;
        for (const auto& [key, entry] : table->entries)
            if (!entry.lap.cell_values[1])
                return false;
        return true;
    }
    void move_cursor(double x) {
        app.update(app.global<CursorEntity>().entity,
                   [x](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // How many times `change` has the table draw again.
    std::size_t redraws_of(const std::function<void()>& change) {
        std::size_t redraws = 0;
        const kui::Subscription watching =
            app.observe(*view(), [&](const auto&, kui::App&) { ++redraws; });
        change();
        test_app.run_until_parked();
        return redraws;
    }
    void change_selection(const std::function<void(SelectedLaps&, SelectionContext&)>& change) {
        app.update(app.global<SelectedLapsEntity>().entity, change);
    }
    void change_cursor(const std::function<void(CursorState&, CursorContext&)>& change) {
        app.update(app.global<CursorEntity>().entity, change);
    }
    // Moves the second selected lap by these offsets.
    void offset_second_lap(double seconds, double meters) {
        change_selection([&](SelectedLaps& laps, SelectionContext& cx) {
            const SelectedLapEntry& entry = laps.entries[1];
            set_presentation(laps, cx, entry.lap.id(), entry.color_index,
                             entry.time_offset_seconds + seconds,
                             entry.distance_offset_meters + meters);
        });
    }
    // Highlights the selected lap that is not highlighted.
    void highlight_the_other_lap() {
        change_selection([](SelectedLaps& laps, SelectionContext& cx) {
            const auto highlighted = highlighted_lap(laps);
            for (const SelectedLapEntry& entry : laps.entries)
                if (!highlighted || !entry.lap.same_lap(*highlighted)) {
                    highlight_lap(laps, cx, entry.lap.id());
                    return;
                }
        });
    }
    // Draws until no cell of aggregation `cell` shows "…".
    void draw_until_cells_settle(std::size_t cell) {
        const auto settled = [&] {
            return std::ranges::none_of(prepared()->entries, [&](const auto& keyed) {
                return keyed.second.lap.cell_texts.at(cell) == "\u2026";
            });
        };
        test_app.draw(handle);
        for (int i = 0; i < 400 && !settled(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        ASSERT_TRUE(settled());
    }
    // The changes of the cursor and the selection the table may or may not show, by name.
    std::vector<std::pair<const char*, std::function<void()>>> cursor_and_selection_changes() {
        const LapHandle second = app.read(app.global<SelectedLapsEntity>().entity).entries[1].lap;
        return {
            {"a cursor move",
             [this] {
                 change_cursor(
                     [](CursorState& c, CursorContext& cx) { set_value(c, cx, 900.0, 0); });
             }},
            {"another highlighted lap",
             [this, second] {
                 change_selection([&](SelectedLaps& laps, SelectionContext& cx) {
                     highlight_lap(laps, cx, second.id());
                 });
             }},
            {"a fullscreen lap",
             [this, second] {
                 change_selection([&](SelectedLaps& laps, SelectionContext& cx) {
                     set_fullscreen_lap(laps, cx, second);
                 });
             }},
            {"a lap's offset",
             [this, second] {
                 change_selection([&](SelectedLaps& laps, SelectionContext& cx) {
                     set_presentation(laps, cx, second.id(), laps.entries[1].color_index, 0.0,
                                      25.0);
                 });
             }},
            {"a lap's colour",
             [this, second] {
                 change_selection([&](SelectedLaps& laps, SelectionContext& cx) {
                     const SelectedLapEntry& entry = laps.entries[1];
                     set_presentation(laps, cx, second.id(), entry.color_index + 1,
                                      entry.time_offset_seconds, entry.distance_offset_meters);
                 });
             }},
            {"another x-axis",
             [this] {
                 change_cursor(
                     [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
             }},
        };
    }
    // Which of cursor_and_selection_changes, in order, draw the table again.
    std::vector<std::string> redrawing_changes() {
        std::vector<std::string> redrawing;
        for (const auto& [name, change] : cursor_and_selection_changes())
            if (redraws_of(change) > 0)
                redrawing.push_back(name);
        return redrawing;
    }
    // The assistant's read of the table, as its widget data operation makes it.
    WidgetDataSnapshot read_data() {
        WidgetDataSnapshot snapshot;
        app.update(*view(), [&](widgets::TableView& t, kui::Context<widgets::TableView>&) {
            snapshot = table_data_snapshot(t, test_app.window(handle), app, 100, false);
        });
        return snapshot;
    }
    std::optional<kui::Point> centre_of(std::string_view label) {
        for (const auto& node : test_app.window(handle).access_nodes())
            if (std::string_view(node.info.label) == label)
                return node.bounds.center();
        return std::nullopt;
    }
};

TEST_F(TableOnRealLaps, TheCellsAreTheLapsOwnAggregatesAndTheCursorMovesTheCurrentColumn) {
    const auto* table = prepared();
    std::size_t checked = 0;
    for (const auto& group : table->groups) {
        EXPECT_EQ(group.label, "Selected Laps");
        for (const TableLapRef& ref : group.laps) {
            const TableRow& row = table->entries.at(ref.lap_key).lap;
            double area = 0.0;
            double max = 0.0;
            const auto positions = ref.lap->all_sample_positions();
            double first_time = 0.0;
            double last_time = 0.0;
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const double t = *ref.lap->time_at(positions.at(i));
                const double v = *ref.lap->speed_at(positions.at(i)) * 3.6;
                max = std::max(max, v);
                if (i > 0)
                    area += (v + *ref.lap->speed_at(positions.at(i - 1)) * 3.6) / 2.0 *
                            (t - *ref.lap->time_at(positions.at(i - 1)));
                else
                    first_time = t;
                last_time = t;
            }
            EXPECT_NEAR(*row.cell_values[1], area / (last_time - first_time), 1e-9);
            EXPECT_NEAR(*row.cell_values[2], max, 1e-9);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2U);

    const std::uint64_t preparations = view()->read(app).preparations();
    move_cursor(300.0);
    const auto before = view()->read(app).current_values();
    move_cursor(900.0);
    const auto after = view()->read(app).current_values();
    EXPECT_EQ(view()->read(app).preparations(), preparations) << "a cursor move keeps the rows";
    ASSERT_EQ(after.size(), 2U);
    std::size_t moved = 0;
    for (const auto& [key, values] : after) {
        ASSERT_TRUE(values.cell_values[0]);
        moved += values.cell_values[0] != before.at(key).cell_values[0] ? 1 : 0;
    }
    EXPECT_GT(moved, 0U);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "lap_table_widget.png"));
}

// The table draws again only for what it shows: the value at the cursor, which a lap's offset
// moves too, the laps' colours and the x-axis; neither the highlight nor the fullscreen lap.
TEST_F(TableOnRealLaps, OnlyChangesItShowsDrawItAgain) {
    EXPECT_EQ(redrawing_changes(), (std::vector<std::string>{"a cursor move", "a lap's offset",
                                                             "a lap's colour", "another x-axis"}));
}

// Without a `current` column nothing it shows follows the cursor or a lap's offset.
struct TableWithoutCurrent : TableOnRealLaps {
    wr::PersistedTableWidget table() const override {
        wr::PersistedTableWidget without = speed_table(scope());
        auto& aggregations = without.metrics[0].aggregations;
        aggregations.erase(aggregations.begin());
        return without;
    }
};

TEST_F(TableWithoutCurrent, NeitherACursorMoveNorALapsOffsetDrawsItAgain) {
    EXPECT_EQ(redrawing_changes(), (std::vector<std::string>{"a lap's colour", "another x-axis"}));
}

// The time lost to the reference lap, without a `current` column: a lap's offset changes it only
// when it moves the lap against the reference along the x-axis.
struct TableOfTheDeltaToTheReference : TableOnRealLaps {
    wr::PersistedTableWidget table() const override {
        wr::PersistedTableWidget delta = speed_table(scope());
        delta.metrics[0].channel.channel =
            telemetry::scripting::Channel(telemetry::scripting::ComputedChannel::DeltaT);
        auto& aggregations = delta.metrics[0].aggregations;
        aggregations.erase(aggregations.begin());
        return delta;
    }
};

TEST_F(TableOfTheDeltaToTheReference, ALapsOffsetDrawsItOnlyWhenItMovesTheLapAgainstTheReference) {
    const SelectedLaps& selection = app.read(app.global<SelectedLapsEntity>().entity);
    ASSERT_TRUE(selection.reference && selection.reference->same_lap(selection.entries[0].lap))
        << "the first lap selected is the reference";
    const auto redraws_of_offset = [&](double seconds, double meters) {
        return redraws_of([&] { offset_second_lap(seconds, meters); });
    };
    // Laps are not shifted along the track distance.
    EXPECT_EQ(redraws_of_offset(1.5, 0.0), 0U);
    EXPECT_EQ(redraws_of_offset(0.0, 25.0), 0U);

    change_cursor([](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    testing::draw_until_traces_settle(test_app, handle, *page);
    EXPECT_EQ(redraws_of_offset(0.0, 25.0), 0U) << "a distance offset on the time axis";
    EXPECT_GT(redraws_of_offset(1.5, 0.0), 0U) << "a time offset on the time axis";
}

// The values at the cursor are kept while nothing they come from moves: a lap's offset moves
// that lap's value at the cursor standing still.
TEST_F(TableOnRealLaps, ALapsOffsetMovesItsValueAtTheCursorStandingStill) {
    change_cursor([](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    testing::draw_until_traces_settle(test_app, handle, *page);
    const double x = 30.0;
    move_cursor(x);
    const auto key = app.read(app.global<SelectedLapsEntity>().entity).entries[1].lap.id();
    const auto value_shown = [&] {
        const auto& current = view()->read(app).current_values();
        const auto found = current.find(key);
        return found == current.end() ? std::nullopt : found->second.cell_values.at(0);
    };
    const std::optional<double> before = value_shown();
    ASSERT_TRUE(before);
    const std::uint64_t passes = view()->read(app).current_value_passes();
    test_app.draw(handle);
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).current_value_passes(), passes) << "frames with nothing moved";
    offset_second_lap(1.5, 0.0);
    test_app.draw(handle);
    const traces::ChannelTrace* trace = view()->read(app).metric_trace_at(0);
    ASSERT_NE(trace, nullptr);
    EXPECT_NE(value_shown(), before);
    EXPECT_EQ(value_shown(), trace->lap_value_at({traces::TraceLapKind::Recorded, key}, x,
                                                 telemetry::LapAxis::Time));
}

TEST_F(TableOnRealLaps, ASortHeaderClickSortsTheWidgetAndCyclesItsDirection) {
    const auto sort = [&] {
        return std::get<wr::PersistedTableWidget>(widget().read(app).saved.value).sort;
    };
    // Each sort is a change of the workspace, saved like any other change of the page.
    std::size_t page_changes = 0;
    const auto heard = app.subscribe<PageChanged>(
        *page, [&](const auto&, const PageChanged&, kui::App&) { ++page_changes; });
    const std::uint64_t preparations = view()->read(app).preparations();
    for (const auto direction : {wr::SortDirection::descending, wr::SortDirection::ascending}) {
        const auto at = centre_of("table-sort-time");
        ASSERT_TRUE(at);
        const std::size_t changes_before = page_changes;
        test_app.simulate_mouse_down(handle, *at);
        test_app.simulate_mouse_up(handle, *at);
        test_app.run_until_parked();
        test_app.draw(handle);
        ASSERT_TRUE(sort());
        EXPECT_EQ(sort()->column.value.index(), 1U);
        EXPECT_EQ(sort()->direction, direction);
        EXPECT_GT(page_changes, changes_before) << "the page heard of the new sort";
    }
    const auto at = centre_of("table-sort-time");
    const std::size_t changes_before = page_changes;
    test_app.simulate_mouse_down(handle, *at);
    test_app.simulate_mouse_up(handle, *at);
    test_app.run_until_parked();
    EXPECT_FALSE(sort());
    EXPECT_GT(page_changes, changes_before) << "the page heard the sort go";
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).preparations(), preparations) << "a sort only orders the rows";
}

// Renaming the table or resizing it in its row keeps its prepared rows; another column does not.
TEST_F(TableOnRealLaps, ARenameOrAResizeKeepsThePreparedRows) {
    test_app.draw(handle);
    const std::uint64_t preparations = view()->read(app).preparations();
    const auto edit = [&](auto change) {
        app.update(widget(), [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            change(std::get<wr::PersistedTableWidget>(w.saved.value));
            cx.notify();
        });
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    edit([](wr::PersistedTableWidget& table) { table.name = "Renamed"; });
    edit([](wr::PersistedTableWidget& table) { table.width *= 2.0F; });
    EXPECT_EQ(view()->read(app).preparations(), preparations);
    edit([](wr::PersistedTableWidget& table) { table.metrics.push_back(table.metrics.front()); });
    EXPECT_GT(view()->read(app).preparations(), preparations) << "a new column is new cells";
}

// A column named with spaces around its name is headed by the name alone, then its unit.
TEST_F(TableOnRealLaps, AColumnsHeaderIsItsNameWithoutTheSpacesAroundIt) {
    app.update(widget(), [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        std::get<wr::PersistedTableWidget>(w.saved.value).metrics[0].name = "  Top speed ";
        cx.notify();
    });
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    std::vector<std::string> headers;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (text->line.text().find("Top speed") != std::string_view::npos)
            headers.emplace_back(text->line.text());
    EXPECT_EQ(headers, std::vector<std::string>{"Top speed (km/h)"});
}

// An edit the table refuses leaves its settings as they were; nobody else reports the refusal,
// so it goes to the log as the error's message alone.
TEST_F(TableOnRealLaps, ARefusedEditKeepsTheSettingsAndLogsTheMessageAlone) {
    const auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(edited.metrics[0].aggregations[1]);
        EXPECT_FALSE(t.apply_edit(edited, cx.app()));
        EXPECT_EQ(t.saved().metrics[0].aggregations.size(), 3U);
    });
    telemetry::set_module_log_sinks({});
    const auto records = ring->last_raw();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(std::string_view(records[0].logger_name.data(), records[0].logger_name.size()),
              "kelvanor_desk::util");
    EXPECT_EQ(std::string_view(records[0].payload.data(), records[0].payload.size()),
              "Each column aggregation may appear only once, at most sixteen per column.");
}

// A library script that keeps the largest value of the lap, declaring its result's unit.
testing::SavedScriptParts peak_parts(telemetry::scripting::AggregationResultUnit unit) {
    testing::SavedScriptParts script;
    script.name = "peak";
    script.unit = unit;
    script.source = R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })";
    return script;
}

application::records::script_settings::SavedAggregation peak_script(
    telemetry::scripting::AggregationResultUnit unit =
        telemetry::scripting::AggregationResultUnit::Value) {
    return {testing::saved_script(peak_parts(unit))};
}

TEST_F(TableOnRealLaps, AScriptCellRunsOnTheLapsSamplesAndShowsItsValueBesideTheBuiltIns) {
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(peak_script());
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    // Each lap row and the row of each lap's one sector, which spans the whole lap.
    const auto script_texts = [&] {
        std::vector<std::string> texts;
        for (const auto& [key, entry] : prepared()->entries) {
            texts.push_back(entry.lap.cell_texts.at(3));
            for (const TableRow& sector : entry.sectors)
                texts.push_back(sector.cell_texts.at(3));
        }
        return texts;
    };
    test_app.draw(handle);
    EXPECT_EQ(script_texts(), (std::vector<std::string>(4, "\u2026"))) << "running";
    EXPECT_EQ(prepared()->script_laps_pending.size(), 2U) << "both laps are asked again";
    for (int i = 0; i < 400 && std::ranges::count(script_texts(), "\u2026") > 0; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(prepared()->script_laps_pending.empty()) << "a finished lap is not asked again";
    for (const auto& [key, entry] : prepared()->entries) {
        ASSERT_TRUE(entry.lap.cell_values.at(3)) << entry.lap.cell_texts.at(3);
        EXPECT_NEAR(*entry.lap.cell_values[3], *entry.lap.cell_values[2], 1e-9)
            << "the script's peak is the built-in max";
        EXPECT_EQ(entry.lap.cell_texts[3], entry.lap.cell_texts[2]);
        ASSERT_EQ(entry.sectors.size(), 1U);
        const TableRow& sector = entry.sectors[0];
        ASSERT_TRUE(sector.lap_time_span);
        ASSERT_TRUE(sector.cell_values.at(3)) << sector.cell_texts.at(3);
        EXPECT_NEAR(*sector.cell_values[3], *sector.cell_values[2], 1e-9)
            << "the sector's script ran on the sector's samples";
    }
}

// A script that finishes without a number has nothing to show: its cell leaves the ellipsis it
// had while running for the dash, as a built-in without samples shows.
TEST_F(TableOnRealLaps, AScriptThatAnswersNothingShowsTheDashOnceItFinishes) {
    auto script = peak_parts(telemetry::scripting::AggregationResultUnit::Value);
    script.name = "nothing";
    script.source = R"(return { kind = "aggregation", name = "nothing",
  init = function(inputs) return {} end,
  on_sample = function(state, s, inputs) end,
  result = function(state, inputs) return nil end })";
    const application::records::script_settings::SavedAggregation nothing{
        testing::saved_script(std::move(script))};
    app.update(*view(), [&](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(nothing);
        edited.metrics[0].aggregations.push_back(peak_script());
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    // Both scripts run on the same laps; once the peak has its values the nil answers are in.
    const auto peak_done = [&] {
        return std::ranges::all_of(prepared()->entries, [](const auto& keyed) {
            return keyed.second.lap.cell_values.at(4).has_value();
        });
    };
    test_app.draw(handle);
    for (int i = 0; i < 400 && !peak_done(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    ASSERT_TRUE(peak_done());
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    for (const auto& [key, entry] : prepared()->entries) {
        EXPECT_EQ(entry.lap.cell_texts.at(3), "-");
        EXPECT_FALSE(entry.lap.cell_values.at(3));
    }
}

// Scripts are written against canonical values: the speed column shows km/h, the script sees
// metres per second, and only a result in the channel's unit is shown converted back (the
// script cell beside the built-ins above); a result of no unit is shown as computed.
TEST_F(TableOnRealLaps, AScriptRunsOnCanonicalValuesAndAResultOfNoUnitIsShownAsComputed) {
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(
            peak_script(telemetry::scripting::AggregationResultUnit::None));
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    const auto settled = [&] {
        return std::ranges::none_of(prepared()->entries, [](const auto& keyed) {
            return keyed.second.lap.cell_texts.at(3) == "\u2026";
        });
    };
    test_app.draw(handle);
    for (int i = 0; i < 400 && !settled(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    for (const auto& [key, entry] : prepared()->entries) {
        const double max_kmh = *entry.lap.cell_values.at(2);
        ASSERT_TRUE(entry.lap.cell_values.at(3)) << entry.lap.cell_texts.at(3);
        EXPECT_NEAR(*entry.lap.cell_values[3], max_kmh / 3.6, 1e-9) << "metres per second";
    }
}

// A library script that reads a second channel it declares: the lap's highest engine speed,
// bound to the recording's "RPM" channel, in a column of the speed channel.
application::records::script_settings::SavedAggregation peak_rpm_script(
    const telemetry::ChannelName& rpm) {
    testing::SavedScriptParts script;
    script.name = "peak rpm";
    script.unit = telemetry::scripting::AggregationResultUnit::None;  // not the column's unit
    script.source = R"(return { kind = "aggregation", name = "peak rpm",
  inputs = { { name = "rpm", kind = "channel" } },
  init = function(inputs) return { peak = nil } end,
  on_sample = function(state, s, inputs)
    local rpm = s.channels.rpm
    if rpm ~= nil and (state.peak == nil or rpm > state.peak) then state.peak = rpm end
  end,
  result = function(state, inputs) return state.peak end })";
    script.channels.emplace("rpm", telemetry::scripting::Channel(rpm));
    return {testing::saved_script(std::move(script))};
}

TEST_F(TableOnRealLaps, AScriptCellReadsTheChannelItDeclaresFromTheLapsRecording) {
    const auto* table = prepared();
    const TableLapRef& first = table->groups.at(0).laps.at(0);
    std::optional<telemetry::ChannelName> rpm;
    for (const auto& entry : first.lap->channels())
        if (entry.name.name == "RPM")
            rpm = entry.name;
    ASSERT_TRUE(rpm) << "the recording has an RPM channel";
    std::unordered_map<std::uint64_t, double> expected;
    for (const auto& group : table->groups) {
        for (const TableLapRef& ref : group.laps) {
            const auto positions = ref.lap->all_sample_positions();
            double peak = -1.0;
            for (std::size_t i = 0; i < positions.size(); ++i)
                if (const auto value = ref.lap->channel_value_at(positions.at(i), *rpm))
                    peak = std::max(peak, *telemetry::sample_as_float(*value));
            ASSERT_GT(peak, 500.0) << "the engine runs in every lap";
            expected[ref.lap_key] = peak;
        }
    }
    app.update(*view(), [&](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(peak_rpm_script(*rpm));
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    const auto settled = [&] {
        for (const auto& [key, entry] : prepared()->entries) {
            if (entry.lap.cell_texts.at(3) == "\u2026")
                return false;
            for (const TableRow& sector : entry.sectors)
                if (sector.cell_texts.at(3) == "\u2026")
                    return false;
        }
        return true;
    };
    test_app.draw(handle);
    for (int i = 0; i < 400 && !settled(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    ASSERT_EQ(prepared()->entries.size(), expected.size());
    for (const auto& [key, entry] : prepared()->entries) {
        ASSERT_TRUE(entry.lap.cell_values.at(3)) << entry.lap.cell_texts.at(3);
        EXPECT_NEAR(*entry.lap.cell_values[3], expected.at(key), 1e-6)
            << "the script saw the lap's own engine speed";
        for (const TableRow& sector : entry.sectors) {
            ASSERT_TRUE(sector.cell_values.at(3)) << sector.cell_texts.at(3);
            EXPECT_NEAR(*sector.cell_values[3], expected.at(key), 1e-6);
        }
    }
}

// The lap in focus is the highlighted one until a reference lap is set, and a script with channel
// inputs reads it beside each lap: another highlighted lap draws the table again only while it
// moves the focus of such a script.
TEST_F(TableOnRealLaps, AnotherHighlightedLapDrawsItOnlyWhenItMovesTheFocusAScriptReads) {
    // A selection without a reference lap, as while none of its laps is complete.
    change_selection([](SelectedLaps& laps, SelectionContext& cx) {
        replace_selection(laps, cx, laps.entries, std::nullopt, laps.highlight, laps.fullscreen, 0);
    });
    const auto add_aggregation = [&](const auto& aggregation) {
        app.update(*view(), [&](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
            auto edited = t.saved();
            edited.metrics[0].aggregations.push_back(aggregation);
            ASSERT_TRUE(t.apply_edit(edited, cx.app()));
        });
    };
    const auto peak = peak_script();
    const auto& without_channels =
        *std::get<telemetry::scripting::SharedScriptedAggregation>(peak.value);
    // Its declaration read, as the script library reads it.
    ASSERT_TRUE(telemetry::scripting::parse_script_meta_cached(*without_channels.source, {}));
    add_aggregation(peak);
    draw_until_cells_settle(3);
    EXPECT_EQ(redraws_of([&] { highlight_the_other_lap(); }), 0U) << "no channel inputs";

    std::optional<telemetry::ChannelName> rpm;
    for (const auto& entry : prepared()->groups.at(0).laps.at(0).lap->channels())
        if (entry.name.name == "RPM")
            rpm = entry.name;
    ASSERT_TRUE(rpm);
    add_aggregation(peak_rpm_script(*rpm));
    draw_until_cells_settle(4);
    EXPECT_GT(redraws_of([&] { highlight_the_other_lap(); }), 0U) << "the focus moved";

    change_selection([](SelectedLaps& laps, SelectionContext& cx) {
        ASSERT_TRUE(set_reference(laps, cx, laps.entries[0].lap, 0));
    });
    draw_until_cells_settle(4);
    EXPECT_EQ(redraws_of([&] { highlight_the_other_lap(); }), 0U) << "the reference holds it";
}

TEST_F(TableOnRealLaps, ItsChannelSlotsAreItsMetricsKnownByTheirChannelsIdentity) {
    const widgets::TableView& table = view()->read(app);
    const application::Uuid metric = table.saved().metrics[0].channel.id;
    EXPECT_TRUE(table.check_slot_channel(0, metric));
    for (const auto& [slot, id] : std::vector<std::pair<std::uint64_t, application::Uuid>>{
             {1, metric}, {0, application::Uuid::random_v4()}}) {
        const auto checked = table.check_slot_channel(slot, id);
        ASSERT_FALSE(checked) << slot;
        EXPECT_EQ(checked.error().code, application::ErrorCode::conflict);
        EXPECT_EQ(checked.error().message, "The widget channel changed.");
    }
}

TEST_F(TableOnRealLaps, AColumnScrollStopsWhereTheTableEndsInItsWidget) {
    // Four metrics of all nine aggregations: wider than the window.
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        auto metric = edited.metrics[0];
        metric.aggregations.clear();
        for (int k = 0; k < 9; ++k)
            metric.aggregations.emplace_back().value = static_cast<wr::AggregationKind>(k);
        edited.metrics.assign(4, metric);
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    for (int i = 0; i < 3; ++i)
        test_app.draw(handle);  // the second frame knows the painted width
    const auto& widths = prepared()->widths.cell_widths;
    ASSERT_EQ(widths.size(), 36U);
    // Where each metric's columns start and end in the table.
    const float lap_and_time = prepared()->widths.lap_width + prepared()->widths.time_width;
    std::vector<float> starts{lap_and_time};
    for (std::size_t m = 0; m < 4; ++m) {
        float end = starts.back();
        for (std::size_t i = 9 * m; i < 9 * (m + 1); ++i)
            end += widths[i];
        starts.push_back(end);
    }
    const float widest = prepared()->total_width;
    const auto scroll_to = [&](std::size_t metric) {
        app.update(*view(), [&](widgets::TableView& t, auto&) { t.request_column_scroll(metric); });
        return view()->read(app).scroll_x_px();
    };
    const float at_end = [&] {
        app.update(*view(), [](widgets::TableView& t, auto&) { t.scroll_by(1e6F); });
        return view()->read(app).scroll_x_px();
    }();
    EXPECT_GT(at_end, 0.0F) << "the table is wider than its widget";
    EXPECT_LT(at_end, widest) << "the last columns stay in view";
    const float view_width = widest - at_end;
    ASSERT_LT(starts[1] - starts[0], view_width) << "a metric fits in the view";
    EXPECT_FLOAT_EQ(scroll_to(0), starts[0]) << "from the end back to its start";
    EXPECT_FLOAT_EQ(scroll_to(0), starts[0]) << "in view already: no move";
    EXPECT_FLOAT_EQ(scroll_to(2), starts[3] - view_width) << "to the right: its end at the edge";
    EXPECT_FLOAT_EQ(scroll_to(3), std::min(starts[4] - view_width, at_end));
    EXPECT_FLOAT_EQ(scroll_to(1), starts[1]) << "to the left: its start at the edge";
}

// Columns scrolled to their end move back once they fit their widget: none stays hidden at the
// start while the widget's end is empty.
TEST_F(TableOnRealLaps, ColumnsThatComeToFitTheirWidgetScrollBackToTheirStart) {
    const auto edit_metrics = [&](std::size_t count) {
        app.update(*view(), [count](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
            auto edited = t.saved();
            auto metric = edited.metrics[0];
            metric.aggregations.clear();
            for (int k = 0; k < 9; ++k)
                metric.aggregations.emplace_back().value = static_cast<wr::AggregationKind>(k);
            edited.metrics.assign(count, metric);
            ASSERT_TRUE(t.apply_edit(edited, cx.app()));
        });
        for (int i = 0; i < 3; ++i)
            test_app.draw(handle);
    };
    edit_metrics(4);
    app.update(*view(), [](widgets::TableView& t, auto&) { t.scroll_by(1e6F); });
    test_app.draw(handle);
    ASSERT_GT(view()->read(app).scroll_x_px(), 0.0F) << "the table is wider than its widget";

    edit_metrics(1);
    ASSERT_LT(prepared()->total_width, view()->read(app).columns_view_width_px());
    EXPECT_EQ(view()->read(app).scroll_x_px(), 0.0F);
    const kui::Bounds rows = view()->read(app).rows_scroll().bounds();
    EXPECT_GT(centre_of("table-sort-metric-0").value_or(kui::Point{}).x, rows.left())
        << "the metric's header is in view";
}

// The horizontal scrollbar along the table's bottom moves the metric columns when its thumb is
// dragged, and a column brought into view afterwards moves the columns from where the drag left
// them.
TEST_F(TableOnRealLaps, DraggingTheColumnsScrollbarMovesTheMetricColumns) {
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        auto metric = edited.metrics[0];
        metric.aggregations.clear();
        for (int k = 0; k < 9; ++k)
            metric.aggregations.emplace_back().value = static_cast<wr::AggregationKind>(k);
        edited.metrics.assign(4, metric);
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    for (int i = 0; i < 3; ++i)
        test_app.draw(handle);
    const float shown = view()->read(app).columns_view_width_px();
    ASSERT_GT(shown, 0.0F);
    ASSERT_GT(prepared()->total_width, shown) << "the columns overflow the widget";
    const kui::Bounds rows = view()->read(app).rows_scroll().bounds();
    const auto header_x = [&] { return centre_of("table-sort-metric-0").value_or(kui::Point{}).x; };
    const float header_before = header_x();
    ASSERT_GT(header_before, rows.left());
    EXPECT_EQ(view()->read(app).scroll_x_px(), 0.0F);

    // The thumb starts at the left end of the bar along the bottom edge.
    const kui::Point grab{rows.left() + 20.0F, rows.bottom() - 10.0F};
    test_app.simulate_mouse_move(handle, grab);
    test_app.draw(handle);
    test_app.simulate_mouse_down(handle, grab);
    test_app.advance_clock(std::chrono::milliseconds(20));  // past the drag's update interval
    test_app.simulate_mouse_move(handle, {grab.x + 300.0F, grab.y});
    test_app.simulate_mouse_up(handle, {grab.x + 300.0F, grab.y});
    test_app.draw(handle);
    const float dragged = view()->read(app).scroll_x_px();
    EXPECT_GT(dragged, 300.0F) << "the columns move further than the thumb";
    EXPECT_LE(dragged, prepared()->total_width - shown);
    EXPECT_NEAR(header_x(), header_before - dragged, 1.0F);

    app.update(*view(), [](widgets::TableView& t, auto&) { t.request_column_scroll(0); });
    test_app.draw(handle);
    const float lap_and_time = prepared()->widths.lap_width + prepared()->widths.time_width;
    EXPECT_FLOAT_EQ(view()->read(app).scroll_x_px(), lap_and_time)
        << "the first metric's start at the left edge";
    EXPECT_NEAR(header_x(), header_before - lap_and_time, 1.0F);
}

// A scope changed in the widget's saved form (as the assistant's command changes it) is taken in
// steps: the old scope's rows stay drawn until the new scope's traces have their laps.
TEST_F(TableOnRealLaps, AScopeChangeDrawsTheOldRowsUntilTheNewScopesTracesHaveTheirLaps) {
    app.update(widget(), [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        std::get<wr::PersistedTableWidget>(w.saved.value).scope = wr::TableLapScope::all;
        cx.notify();
    });
    test_app.draw(handle);
    EXPECT_TRUE(view()->read(app).scope_change_pending());
    EXPECT_EQ(view()->read(app).shown_scope(), wr::TableLapScope::selected);
    ASSERT_NE(prepared(), nullptr) << "the rows of the old scope stay";
    EXPECT_EQ(prepared()->groups.at(0).label, "Selected Laps");
    for (int i = 0; i < 400 && view()->read(app).scope_change_pending(); ++i) {
        test_app.draw(handle);
        test_app.run_until_parked();
    }
    ASSERT_FALSE(view()->read(app).scope_change_pending());
    EXPECT_EQ(view()->read(app).shown_scope(), wr::TableLapScope::all);
    // The swapped-in traces' computations start at their readiness gate's next look.
    for (int i = 0; i < 200 && !ready(); ++i) {
        test_app.advance_clock(application::activation_watch_period);
        test_app.draw(handle);
    }
    ASSERT_TRUE(ready()) << "the new traces compute the laps' cells";
    EXPECT_EQ(prepared()->groups.at(0).label, "amg");
}

// A scope chosen in the editor is taken at once, either way: the old rows go with the prepared
// table and the next frames draw the new scope's laps. A unit chosen again reloads the metric
// and drops the prepared table all the same.
TEST_F(TableOnRealLaps, AScopeChosenInTheEditorIsTakenAtOnce) {
    const std::pair<wr::TableLapScope, const char*> scopes[] = {
        {wr::TableLapScope::all, "amg"}, {wr::TableLapScope::selected, "Selected Laps"}};
    for (const auto& [scope, label] : scopes) {
        app.update(*view(), [scope](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
            auto edited = t.saved();
            edited.scope = scope;
            ASSERT_TRUE(t.apply_edit(edited, cx.app()));
        });
        EXPECT_FALSE(view()->read(app).scope_change_pending()) << label;
        EXPECT_EQ(view()->read(app).shown_scope(), scope) << label;
        EXPECT_EQ(prepared(), nullptr) << label << ": the old scope's rows are gone";
        for (int i = 0; i < 200 && !ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        ASSERT_TRUE(ready()) << label;
        EXPECT_EQ(prepared()->groups.at(0).label, label);
        if (scope == wr::TableLapScope::all) {
            EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                                 "lap_table_scope_chosen_all.png"));
        }
    }

    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        t.reload_metric(0, cx.app());
    });
    EXPECT_EQ(prepared(), nullptr);
    for (int i = 0; i < 200 && !ready(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(ready()) << "the reloaded metric's cells come back";
}

// The page hands the table its saved form every frame: another channel in it is still seen, and
// the cursor's values, searched on from the last frame's places, are each lap's values there.
TEST_F(TableOnRealLaps, AnotherChannelAndEachCursorMoveShowTheLapsValuesThere) {
    const auto expect_values_at = [&](double x, const std::string& what) {
        move_cursor(x);
        const traces::ChannelTrace* trace = view()->read(app).metric_trace_at(0);
        ASSERT_NE(trace, nullptr) << what;
        const auto axis = lap_axis_of(app.global<CursorEntity>().entity.read(app).axis);
        const auto& current = view()->read(app).current_values();
        ASSERT_EQ(current.size(), 2U) << what;
        for (const auto& [key, values] : current) {
            ASSERT_TRUE(values.cell_values[0]) << what << ", lap " << key;
            EXPECT_EQ(values.cell_values[0],
                      trace->lap_value_at({traces::TraceLapKind::Recorded, key}, x, axis))
                << what << ", lap " << key;
        }
    };
    for (const double x : {300.0, 310.0, 900.0, 20.0})
        expect_values_at(x, "speed at " + std::to_string(x));
    const auto speed = view()->read(app).current_values();
    app.update(widget(), [](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        std::get<wr::PersistedTableWidget>(w.saved.value).metrics[0].channel.channel =
            telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Heading);
        cx.notify();
    });
    const auto heading_shown = [&] {
        const auto& now = view()->read(app).current_values();
        return now.size() == speed.size() &&
               std::any_of(now.begin(), now.end(), [&](const auto& entry) {
                   return entry.second.cell_values != speed.at(entry.first).cell_values;
               });
    };
    for (int i = 0; i < 200 && !(ready() && heading_shown()); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    ASSERT_TRUE(ready());
    EXPECT_TRUE(heading_shown()) << "the heading shows, not the speed";
    for (const double x : {20.0, 600.0})
        expect_values_at(x, "heading at " + std::to_string(x));
}

// After a jump into a lap the cursor stands at the jump's own point of that lap, as the value
// widget reads it, even where the cursor shifted back by the lap's offset lies outside the lap;
// once the cursor moves on it is shifted back again.
TEST_F(TableOnRealLaps, ACursorThatJumpedIntoALapShowsThatLapsValueAndSectorAtTheJumpsPoint) {
    change_cursor([](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    offset_second_lap(0.0, 5000.0);  // the cursor shifted back lies before the second lap
    const LapHandle second = app.read(app.global<SelectedLapsEntity>().entity).entries[1].lap;
    const telemetry::LapView& second_lap = *run.laps[1];
    const double lap_time = second_lap.duration() / 2;
    const double x = 300.0;
    change_cursor([&](CursorState& c, CursorContext& cx) {
        jump_to_lap_point(c, cx, x, second.id(), lap_time);
    });
    testing::draw_until_traces_settle(test_app, handle, *page);

    const traces::ChannelTrace* trace = view()->read(app).metric_trace_at(0);
    ASSERT_NE(trace, nullptr);
    const traces::TraceLap lap{traces::TraceLapKind::Recorded, second.id()};
    const auto own_value = trace->lap_value_at(lap, x, telemetry::LapAxis::Distance);
    ASSERT_TRUE(own_value) << "the value widget's read at the jump's point";
    const auto own_position = second_lap.position_at(telemetry::LapAxis::Time, lap_time);
    ASSERT_TRUE(own_position);
    const auto own_sector = second_lap.sector_at(*own_position);
    ASSERT_TRUE(own_sector);

    const TableCurrentValues jumped = view()->read(app).current_values().at(second.id());
    EXPECT_EQ(jumped.cell_values[0], own_value);
    EXPECT_EQ(jumped.sector, own_sector->index);
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "lap_table_jumped_cursor.png"));
    const auto first = app.read(app.global<SelectedLapsEntity>().entity).entries[0].lap.id();
    EXPECT_EQ(view()->read(app).current_values().at(first).cell_values[0],
              trace->lap_value_at({traces::TraceLapKind::Recorded, first}, x,
                                  telemetry::LapAxis::Distance))
        << "the other lap at the cursor";

    move_cursor(x);
    const TableCurrentValues& moved_on = view()->read(app).current_values().at(second.id());
    EXPECT_EQ(moved_on.cell_values[0], trace->lap_value_at(lap, x, telemetry::LapAxis::Distance));
    EXPECT_NE(moved_on.cell_values[0], jumped.cell_values[0]) << "the line's first value";
    EXPECT_FALSE(moved_on.sector) << "shifted back, the cursor lies before the lap";
}

// A read made while a metric's channel still loads says its values may change; once the data
// has loaded the same read is final.
TEST_F(TableOnRealLaps, AReadWhileAMetricsChannelLoadsIsPending) {
    const auto read = [&] { return read_data(); };
    EXPECT_FALSE(read().pending) << "every cell is computed";
    app.update(widget(), [](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        std::get<wr::PersistedTableWidget>(w.saved.value).metrics[0].channel.channel =
            telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Heading);
        cx.notify();
    });
    test_app.draw(handle);
    EXPECT_TRUE(read().pending) << "the heading is still being computed";
    for (int i = 0; i < 200 && read().pending; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_FALSE(read().pending);
}

// The first lap is still being recorded: it starts with the first half of its samples and
// grows as live samples arrive.
struct TableOnAGrowingLap : TableOnRealLaps {
    telemetry::LapPtr whole = run.laps[0];
    std::uint64_t samples = sample_count(*whole) / 2;

    TableOnAGrowingLap() { run.laps[0] = cut(samples); }
    static std::uint64_t sample_count(const telemetry::LapView& lap) {
        const double inf = std::numeric_limits<double>::infinity();
        return lap.sample_positions(telemetry::LapAxis::Time, -inf, inf).size();
    }
    telemetry::LapPtr cut(std::uint64_t count) const {
        auto lap = std::make_shared<telemetry::Lap>(*whole);
        lap->end = lap->start + static_cast<double>(count - 1);
        return lap;
    }
    // The lap's samples up to `count`, announced as the given kind of change.
    void grow_to(std::uint64_t count, std::uint8_t kind) {
        const auto lap = outing->read(app).laps.at(0);
        replace_lap(
            app, lap, cut(count),
            {.start = samples, .end = count, .before = samples, .after = count, .kind = kind});
        samples = count;
        for (int i = 0; i < 20; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    const TableRow& lap_row() {
        return prepared()->entries.at(outing->read(app).laps.at(0).id()).lap;
    }
    double trace_max() {
        const traces::TraceLap lap{traces::TraceLapKind::Recorded,
                                   outing->read(app).laps.at(0).id()};
        return *view()->read(app).metric_trace_at(0)->lap_aggregate(lap,
                                                                    telemetry::Aggregation::Max);
    }
};

// Appended samples rebuild the growing lap's own row in place, its values those of the lap so
// far; a change that may move other rows prepares the whole table again.
TEST_F(TableOnAGrowingLap, NewLiveSamplesRebuildOnlyTheGrowingLapsRow) {
    const std::uint64_t whole_samples = sample_count(*whole);
    const double max_before = *lap_row().cell_values[2];
    struct Step {
        const char* name;
        std::uint64_t samples;
        std::uint8_t kind;
        bool in_place;
    };
    const std::vector<Step> steps = {
        {"appended", samples + (whole_samples - samples) / 2, 0, true},
        {"appended up to the whole lap", whole_samples, 0, true},
        {"another kind of change", whole_samples, 2, false},
    };
    for (const Step& step : steps) {
        const auto& table = view()->read(app);
        const std::uint64_t preparations = table.preparations();
        const std::uint64_t in_place = table.live_row_refreshes();
        grow_to(step.samples, step.kind);
        EXPECT_EQ(view()->read(app).preparations() == preparations, step.in_place) << step.name;
        EXPECT_EQ(view()->read(app).live_row_refreshes() > in_place, step.in_place) << step.name;
        ASSERT_TRUE(lap_row().cell_values[2]) << step.name;
        EXPECT_DOUBLE_EQ(*lap_row().cell_values[2], trace_max()) << step.name;
    }
    EXPECT_NE(*lap_row().cell_values[2], max_before) << "the second half holds a higher speed";
}

// A script cell of a lap still recorded into continues from the state its script reached, so
// it follows new samples after the short wait of a continuation, not the long one of a full run.
// (The fixture's lap is complete until it first grows.)
TEST_F(TableOnAGrowingLap, AGrowingLapsScriptCellContinuesAfterTheShortWait) {
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(peak_script());
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    // The growing lap's script cell as the rows show it now; none while no rows are prepared.
    const auto peak = [&]() -> std::optional<double> {
        test_app.run_until_parked();
        test_app.draw(handle);
        const auto* table = prepared();
        const auto found = table ? table->entries.find(outing->read(app).laps.at(0).id())
                                 : decltype(table->entries.end()){};
        if (!table || found == table->entries.end())
            return std::nullopt;
        return found->second.lap.cell_values.at(3);
    };
    const auto wait_for_max = [&] {
        for (int i = 0; i < 400 && peak() != trace_max(); ++i) {
        }
        return peak();
    };
    EXPECT_EQ(wait_for_max(), trace_max());
    // The lap's first new samples are run in full, keeping the script's state; from then on
    // each growth continues from it.
    const std::uint64_t whole_samples = sample_count(*whole);
    const std::uint64_t step = (whole_samples - samples) / 3;
    struct Growth {
        std::uint64_t samples;
        int wait_ms;
    };
    const std::vector<Growth> growths = {
        {samples + step, 1100}, {samples + 2 * step, 150}, {whole_samples, 150}};
    for (const Growth& growth : growths) {
        grow_to(growth.samples, 0);
        test_app.advance_clock(std::chrono::milliseconds(growth.wait_ms));
        EXPECT_EQ(wait_for_max(), trace_max()) << growth.samples << " samples";
    }
}

// A script cell of the growing lap that shows its value so far while its next run waits keeps
// the read pending: that value is about to change.
TEST_F(TableOnAGrowingLap, AReadWhileAScriptCellRunsOnFromItsValueSoFarIsPending) {
    app.update(*view(), [](widgets::TableView& t, kui::Context<widgets::TableView>& cx) {
        auto edited = t.saved();
        edited.metrics[0].aggregations.push_back(peak_script());
        ASSERT_TRUE(t.apply_edit(edited, cx.app()));
    });
    const auto settled = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
        return lap_row().cell_values.at(3) == trace_max();
    };
    for (int i = 0; i < 400 && !settled(); ++i) {
    }
    ASSERT_TRUE(settled());
    EXPECT_FALSE(read_data().pending) << "the peak is in";
    grow_to(samples + (sample_count(*whole) - samples) / 3, 0);
    ASSERT_TRUE(lap_row().cell_values.at(3)) << "the peak so far stays shown";
    EXPECT_TRUE(read_data().pending) << "the peak of the grown lap is still to come";
    test_app.advance_clock(std::chrono::milliseconds(1100));
    for (int i = 0; i < 400 && !settled(); ++i) {
    }
    EXPECT_FALSE(read_data().pending);
}

// Every lap of every enabled outing, one group per outing under its header.
struct AllLapsTable : TableOnRealLaps {
    wr::TableLapScope scope() const override { return wr::TableLapScope::all; }
};

TEST_F(AllLapsTable, GroupsTheOutingsLapsAndFoldsTheirGroups) {
    const auto* table = prepared();
    ASSERT_EQ(table->groups.size(), 1U);
    EXPECT_EQ(table->groups[0].label, "amg");
    EXPECT_EQ(table->groups[0].laps.size(), 2U);
    const std::uint64_t key = *table->groups[0].laps[0].outing_key;
    EXPECT_EQ(key, outing->id());
    ASSERT_TRUE(centre_of(fmt::format("table-file-group-{}", key)));
    EXPECT_TRUE(view()->read(app).group_expanded(key)) << "a new outing's group starts expanded";
    app.update(*view(), [](widgets::TableView& t, auto&) { t.toggle_all_files(); });
    EXPECT_FALSE(view()->read(app).group_expanded(key));
    app.update(*view(), [](widgets::TableView& t, auto&) { t.toggle_all_files(); });
    EXPECT_TRUE(view()->read(app).group_expanded(key));
}

// A group of an outing imported from a cloud download carries the cloud icon; others do not.
TEST_F(AllLapsTable, AnOutingFromTheCloudIsMarkedInItsGroupHeader) {
    const auto cloud_icons = [&] {
        test_app.draw(handle);
        return std::ranges::count_if(test_app.window(handle).scene().all<kui::SvgPrimitive>(),
                                     [](const kui::SvgPrimitive* icon) {
                                         return icon->path.view() == "icons/figma-cloud.svg";
                                     });
    };
    EXPECT_EQ(cloud_icons(), 0);
    app.update(*outing, [](LoadedOuting& o, auto& cx) {
        o.download = application::Json::object();
        cx.notify();
    });
    EXPECT_EQ(cloud_icons(), 1);
}

// The header's fold toggles say what a click does: a new outing's group is open, its laps
// closed; with one lap open the laps are not all open yet, and a click opens every one.
TEST_F(AllLapsTable, TheFoldTogglesSayWhatAClickDoes) {
    const auto tooltip_over = [&](std::string_view label) -> std::string {
        test_app.simulate_mouse_move(handle, {2, 2});
        test_app.draw(handle);
        const auto at = centre_of(label);
        if (!at)
            return "no " + std::string(label);
        test_app.simulate_mouse_move(handle, *at);
        test_app.advance_clock(std::chrono::milliseconds(700));
        test_app.run_until_parked();
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text().find(" all ") != std::string::npos)
                return std::string(text->line.text());
        return "none";
    };
    EXPECT_EQ(tooltip_over("Files"), "Collapse all files");
    EXPECT_EQ(tooltip_over("Laps"), "Expand all laps");
    const std::uint64_t first = prepared()->groups.at(0).laps.at(0).lap_key;
    app.update(*view(), [&](widgets::TableView& t, auto&) { t.toggle_lap(first); });
    EXPECT_EQ(tooltip_over("Laps"), "Expand all laps") << "one lap open, the other closed";
    const auto laps = centre_of("Laps");
    ASSERT_TRUE(laps);
    test_app.simulate_mouse_down(handle, *laps);
    test_app.simulate_mouse_up(handle, *laps);
    test_app.draw(handle);
    for (const auto& group : prepared()->groups)
        for (const auto& lap : group.laps)
            EXPECT_TRUE(view()->read(app).lap_expanded(lap.lap_key));
    EXPECT_EQ(tooltip_over("Laps"), "Collapse all laps");
}

// The painted boxes of one background colour, left to right and top to bottom.
std::vector<kui::Bounds> boxes_of(kui::TestApp& test_app, kui::WindowHandle handle,
                                  std::string_view colour) {
    std::vector<kui::Bounds> found;
    for (const kui::QuadPrimitive* quad : test_app.window(handle).scene().all<kui::QuadPrimitive>())
        if (quad->background == orsolt::ui::design::design_color(colour))
            found.push_back(quad->bounds);
    return found;
}

// In a widget wider than its columns the header rows, the group header and the rows reach the
// widget's right edge, so that their backgrounds and borders do not stop after the last column;
// the fold toggles start at the table's left edge.
TEST_F(AllLapsTable, InAWidgetWiderThanItsColumnsEveryRowSpansTheWidget) {
    test_app.draw(handle);
    const float widget_px = view()->read(app).columns_view_width_px();
    ASSERT_GT(widget_px, prepared()->total_width + 50.0F) << "a widget wider than its columns";
    const kui::Bounds rows = view()->read(app).rows_scroll().bounds();
    EXPECT_NEAR(rows.size.width, widget_px, 1.0F);
    const auto spans_the_widget = [&](const kui::Bounds& box) {
        return std::abs(box.left() - rows.left()) < 1.0F &&
               std::abs(box.size.width - widget_px) < 1.0F;
    };
    const auto node_bounds = [&](std::string_view label) -> std::optional<kui::Bounds> {
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.label.view() == label)
                return node.bounds;
        return std::nullopt;
    };
    // The lowest panel box under a point: the row drawn there, not the widget's card.
    const auto panel_at = [&](kui::Point at) -> std::optional<kui::Bounds> {
        std::optional<kui::Bounds> row;
        for (const kui::Bounds& box : boxes_of(test_app, handle, "panel"))
            if (box.contains(at) && (!row || box.size.height < row->size.height))
                row = box;
        return row;
    };
    const auto sort_lap = node_bounds("table-sort-lap");
    ASSERT_TRUE(sort_lap);
    const auto labels_row = panel_at({sort_lap->center().x, sort_lap->top() - 4});
    const auto sort_row = panel_at(sort_lap->center());
    ASSERT_TRUE(labels_row && sort_row);
    EXPECT_TRUE(spans_the_widget(*labels_row)) << "the metric labels";
    EXPECT_TRUE(spans_the_widget(*sort_row)) << "the sort headers";
    const std::uint64_t key = *prepared()->groups.at(0).laps.at(0).outing_key;
    const auto group = node_bounds(fmt::format("table-file-group-{}", key));
    ASSERT_TRUE(group);
    EXPECT_TRUE(spans_the_widget(*group));
    const auto odd_rows = boxes_of(test_app, handle, "subtle");
    ASSERT_EQ(odd_rows.size(), 1U) << "the second of the two laps";
    EXPECT_TRUE(spans_the_widget(odd_rows[0]));
    const auto files = node_bounds("Files");
    ASSERT_TRUE(files);
    EXPECT_NEAR(files->left(), rows.left(), 0.5F) << "no padding before the toggles";
}

// A group header shows the hover background under the pointer, as the table's other clickable
// rows of the kit do.
TEST_F(AllLapsTable, AGroupHeaderLightsUpUnderThePointer) {
    const std::uint64_t key = *prepared()->groups.at(0).laps.at(0).outing_key;
    const auto group = centre_of(fmt::format("table-file-group-{}", key));
    ASSERT_TRUE(group);
    const auto lit = [&] {
        test_app.draw(handle);
        return std::ranges::any_of(boxes_of(test_app, handle, "hover"),
                                   [&](const kui::Bounds& box) { return box.contains(*group); });
    };
    test_app.simulate_mouse_move(handle, {2, 2});
    EXPECT_FALSE(lit());
    test_app.simulate_mouse_move(handle, *group);
    EXPECT_TRUE(lit());
}

// A table of many laps builds the rows near its view only, and the rows scroll as far as they
// would if every row were built: scrolled to its end, the last rows are there.
struct LongAllLapsTable : AllLapsTable {
    std::size_t copies() const override { return 60; }
    std::vector<kui::Bounds> partial_lap_rows() {
        std::vector<kui::Bounds> rows;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (std::string_view(node.info.label) == "Partial lap")
                rows.push_back(node.bounds);
        return rows;
    }
};

TEST_F(LongAllLapsTable, BuildsTheRowsNearItsViewAndScrollsToTheLastRow) {
    const kui::ScrollHandle& scroll = view()->read(app).rows_scroll();
    const auto first_rows = partial_lap_rows();
    EXPECT_GT(first_rows.size(), 0U);
    EXPECT_LT(first_rows.size(), 120U) << "rows far below the view are not built";
    // The rows reach as far down as 120 rows do, each at least as tall as its label.
    ASSERT_GT(scroll.max_offset().height, 0.0F);
    EXPECT_GT(scroll.max_offset().height + scroll.bounds().size.height,
              120.0F * first_rows.front().size.height);
    scroll.set_offset({0, -scroll.max_offset().height});
    test_app.draw(handle);
    test_app.draw(handle);
    const auto last_rows = partial_lap_rows();
    ASSERT_FALSE(last_rows.empty());
    float lowest = 0;
    for (const kui::Bounds& row : last_rows)
        lowest = std::max(lowest, row.bottom());
    // The last row ends at the bottom of the view (within a row's height).
    EXPECT_LE(lowest, scroll.bounds().bottom() + 1.0F);
    EXPECT_GT(lowest, scroll.bounds().bottom() - 30.0F);
}

// The rows' scrollbar lies along the widget's right edge under the header: dragging its thumb
// scrolls the rows.
TEST_F(LongAllLapsTable, DraggingTheRowsScrollbarScrollsTheRows) {
    const kui::ScrollHandle& scroll = view()->read(app).rows_scroll();
    ASSERT_GT(scroll.max_offset().height, 0.0F);
    const kui::Bounds rows = scroll.bounds();
    const float right = rows.left() + view()->read(app).columns_view_width_px();
    const kui::Point grab{right - 10.0F, rows.top() + 20.0F};
    test_app.simulate_mouse_move(handle, grab);
    test_app.draw(handle);
    test_app.simulate_mouse_down(handle, grab);
    test_app.advance_clock(std::chrono::milliseconds(20));  // past the drag's update interval
    test_app.simulate_mouse_move(handle, {grab.x, grab.y + 100.0F});
    test_app.simulate_mouse_up(handle, {grab.x, grab.y + 100.0F});
    test_app.draw(handle);
    EXPECT_LT(scroll.offset().y, -100.0F) << "the rows move further than the thumb";
    EXPECT_EQ(view()->read(app).scroll_x_px(), 0.0F) << "the columns stay put";
}

// An in- or out-lap's label tells, under a resting pointer, that the lap is partial.
TEST_F(LongAllLapsTable, APartialLapsLabelSaysSoUnderThePointer) {
    const auto rows = partial_lap_rows();
    ASSERT_FALSE(rows.empty());
    const auto hint_shown = [&] {
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text() == "Partial lap")
                return true;
        return false;
    };
    EXPECT_FALSE(hint_shown());
    const kui::Bounds label = rows.front();
    test_app.simulate_mouse_move(
        handle, {label.left() + label.size.width / 2, label.top() + label.size.height / 2});
    test_app.advance_clock(std::chrono::milliseconds(700));
    test_app.run_until_parked();
    test_app.draw(handle);
    EXPECT_TRUE(hint_shown());
}

}  // namespace
}  // namespace kelvanor::desk
