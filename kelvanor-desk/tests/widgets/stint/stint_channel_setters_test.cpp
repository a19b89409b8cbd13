// The stint widget's channels changed one at a time over the laps of a real recording: the
// channel rows' setters find their channel by its flat index and reload it, keep a display unit
// only while it fits the channel, and leave a scripted channel picked again alone; the channel
// slots check a channel's identity and take a prepared trace in place of the slot's own.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/stint/stint_edits.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/stint/widget_argument_binding.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "kelvanor-desk/widgets/widget_slot_traces.hpp"
#include "support/plot_page_window.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace docs = application::records::workspace_document;
namespace ts = telemetry::scripting;

const ts::Channel speed(ts::BaseChannel::Speed);
const ts::Channel throttle(ts::MandatoryChannel::Throttle);

// Takes the first unit of the kind in the catalogue's order, since the tests need some unit that
// fits and not a particular one. A kind without units gives a default-constructed unit.
telemetry::ConcreteUnit first_unit_of(telemetry::CanonicalUnit kind) {
    for (telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
        if (unit.kind() == kind)
            return unit;
    return {};
}

// With `nullopt` this makes a channel row that has no channel picked, which still takes up a flat
// index.
wr::PersistedStintChannel stint_channel(std::optional<ts::Channel> channel) {
    wr::PersistedStintChannel made;
    made.channel.channel = std::move(channel);
    made.value.value = wr::AggregationKind::mean;
    return made;
}

// Axes of 2 and 1 channels: speed (shown in a speed unit of its own) and throttle, then speed.
wr::PersistedStintWidget two_axis_stint() {
    // Flat indexes run through the axes in order: 0 is the first axis's speed, 1 its throttle and
    // 2 the second axis's speed, so 3 is the first index with no channel. Speed is held twice, so
    // a test that mixed up 0 and 2 could not tell them apart by channel alone.
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    stint.width = 2.0F;
    stint.axes.resize(2);
    stint.axes[0].channels = {stint_channel(speed), stint_channel(throttle)};
    stint.axes[0].channels[0].channel.display_unit_override =
        first_unit_of(telemetry::CanonicalUnit::Speed);
    stint.axes[1].channels = {stint_channel(speed)};
    return stint;
}

// The name and the source are given separately because the setters compare only the name: two
// channels made here with one name and different sources count as the same pick.
ts::Channel scripted(std::string name, std::string source) {
    ts::ScriptedMathChannel definition;
    definition.name = std::make_shared<const std::string>(std::move(name));
    definition.source = std::make_shared<const std::string>(std::move(source));
    return ts::MathChannel::scripted(std::move(definition));
}

// Puts one stint widget on a real page in a test window, over two recorded laps, and waits until
// its first channel has data. The helpers below go through the page to the widget and its view, so
// the tests exercise the same path as the settings and also see what reaches the widget's saved
// form.
struct StintChannels : ::testing::Test {
    traces::test::RealLaps run = traces::test::amg_laps();
    kui::TestApp test_app;
    // Bound to the app inside `test_app`, so it has to stay declared after it: members are
    // initialised in the order of declaration.
    kui::App& app = test_app.app();
    std::optional<kui::Entity<FilesPanel>> panel;
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    void SetUp() override {
        // Laps 0 and 1 are indexed below. A fatal failure in `SetUp` also keeps the test's body
        // from running.
        ASSERT_GE(run.laps.size(), 2U);
        testing::install_plot_state(app);
        panel = create_files_panel(app);
        outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        auto record = basic_telemetry_page_record();
        // The stint goes into the record's last row, which has to be a widget row, or `std::get`
        // throws. Its own widgets are cleared first, which leaves the stint at the front, where
        // `widget()` looks.
        auto& row = std::get<docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        row.widgets.clear();
        row.widgets.push_back({two_axis_stint()});
        page = TelemetryPage::from_persisted(record, app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        testing::draw_until_traces_settle(test_app, handle, *page);
        // Loading goes on in tasks and in draws, so each round runs the waiting tasks and then
        // draws. The loop ends as soon as the first channel knows its quantity, and after 300
        // rounds at the latest; the assertion after it tells success from giving up.
        for (int i = 0; i < 300 && !view().read(app).channel_quantity(0, 0); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        ASSERT_TRUE(view().read(app).channel_quantity(0, 0));
    }

    // Returns the first widget of the first row that has widgets. It throws when there is none,
    // because gtest's fatal assertions cannot be used in a function that returns a value.
    kui::Entity<TelemetryWidget> widget() {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                return row.widgets->read(app).widgets.front();
        throw std::logic_error("no widget row");
    }
    // Found through the widget at every call and not kept, so that a test reads the view the
    // widget holds at that moment.
    kui::Entity<widgets::StintView> view() {
        return *widget().read(app).content->downcast<widgets::StintView>();
    }
    // Reads the view's saved form, not the widget's. Neither index is checked, so the axis and the
    // channel have to exist.
    const wr::PersistedStintChannel& channel(std::size_t axis, std::size_t at) {
        return view().read(app).saved().axes[axis].channels[at];
    }
    template <class F>
    bool on_view(F&& set) {
        // Carries the setter's answer out of the update; it stays false unless the setter reports
        // a change.
        bool changed = false;
        app.update(view(), [&](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
            changed = set(v, cx.app());
        });
        return changed;
    }
    // The traces were handed the laps again since `before`, once the widget drew.
    bool handed_laps_again(std::uint64_t before) {
        // The draw comes first because the handover happens while drawing; read before it, the
        // counter would miss the edit. `before` therefore has to be taken ahead of the edit. The
        // comparison asks for growth and not for an exact number, so several handovers in one draw
        // count as one yes.
        test_app.draw(handle);
        return view().read(app).lap_handovers() > before;
    }
    // The settings' argument component binding the script argument "source" of channel `flat`.
    void bind_source(std::uint64_t guard, std::size_t flat, std::optional<ts::Channel> to) {
        // Left empty when `to` is empty, which is how an argument is unbound.
        std::optional<ts::ScriptArgBinding> binding;
        if (to)
            binding = ts::ScriptArgBinding{*to};
        app.update(view(), [&](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
            // A guard of 0 lets the binding through; the tests pass another number to see it
            // refused.
            widgets::apply_widget_argument_binding(v, {.guard = guard, .channel = flat},
                                                   {.argument = "source", .binding = binding}, cx);
        });
    }
    // Empty in several cases: no channel picked, a channel without a script, an argument that is
    // not bound, or one bound to something other than a channel. Each step is tested before the
    // next one is dereferenced.
    std::optional<ts::Channel> bound_source(std::size_t axis, std::size_t at) {
        const auto& held = channel(axis, at).channel.channel;
        const auto* script = held && held->math() ? held->math()->scripted_channel() : nullptr;
        const auto binding = script ? script->argument("source") : std::nullopt;
        return binding && binding->channel() ? std::optional(*binding->channel()) : std::nullopt;
    }
};

TEST_F(StintChannels, AChannelPickedAgainReloadsUnlessItIsTheSameScriptedChannel) {
    std::uint64_t handovers = view().read(app).lap_handovers();
    EXPECT_TRUE(on_view([](auto& v, auto& a) { return v.set_channel(0, speed, a); }));
    EXPECT_TRUE(handed_laps_again(handovers)) << "the same base channel reloads";
    EXPECT_TRUE(channel(0, 0).channel.display_unit_override) << "a speed unit fits speed";

    // Flat 0 started with a speed unit of its own. It outlived the reload above because the
    // channel was still speed; throttle is another quantity, so the unit has to go.
    EXPECT_TRUE(on_view([](auto& v, auto& a) { return v.set_channel(0, throttle, a); }));
    EXPECT_FALSE(channel(0, 0).channel.display_unit_override) << "a speed unit does not fit";
    // This is the widget's own saved value, where `channel()` reads the view's; a setter has to
    // bring both up to date.
    const auto* held = std::get_if<wr::PersistedStintWidget>(&widget().read(app).saved.value);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->axes[0].channels[0].channel.channel, throttle)
        << "the change reached the widget's saved form";
    ASSERT_TRUE(on_view([](auto& v, auto& a) { return v.set_channel(0, speed, a); }));

    EXPECT_TRUE(on_view(
        [](auto& v, auto& a) { return v.set_channel(1, scripted("Lap delta", "return 1"), a); }));
    // Draws the scripted channel just set, so that its handover is over before the count is taken.
    // Without this draw the check below would see that handover and blame the refused pick.
    test_app.draw(handle);
    handovers = view().read(app).lap_handovers();
    // The source differs from the one held, "return 2" against "return 1", and the pick is still
    // left alone: the name decides.
    EXPECT_FALSE(on_view([](auto& v, auto& a) {
        return v.set_channel(1, scripted("Lap delta", "return 2"), a);
    })) << "the scripted channel of the same name";
    EXPECT_FALSE(handed_laps_again(handovers));
    EXPECT_TRUE(on_view(
        [](auto& v, auto& a) { return v.set_channel(1, scripted("Other", "return 1"), a); }));

    // The axes hold 2 + 1 channels, so the last flat index is 2.
    EXPECT_FALSE(on_view([](auto& v, auto& a) { return v.set_channel(3, speed, a); }))
        << "no channel at flat index 3";
}

TEST_F(StintChannels, UnitSmoothnessAndNoChannelChangeTheChannelAtTheFlatIndex) {
    const auto unit = first_unit_of(telemetry::CanonicalUnit::Speed);
    // Flat 2 lies past the first axis's two channels, so it is channel 0 of the second axis. That
    // channel had no unit of its own until now, so finding one there shows where the edit landed.
    EXPECT_TRUE(on_view([&](auto& v, auto& a) { return v.set_channel_display_unit(2, unit, a); }));
    EXPECT_EQ(channel(1, 0).channel.display_unit_override, unit) << "flat 2 is the second axis's";
    EXPECT_TRUE(on_view([](auto& v, auto& a) { return v.set_channel_smoothness(1, 0.25, a); }));
    EXPECT_EQ(channel(0, 1).channel.smoothness, 0.25);
    // The refusal is the setter's `false`; the channel itself has to stay speed, as checked after
    // it.
    EXPECT_FALSE(on_view([](auto& v, auto& a) {
        return v.bind_channel_argument(2, "other", std::nullopt, a);
    })) << "a channel without a script takes no argument";
    EXPECT_EQ(channel(1, 0).channel.channel, speed);

    // Clears the pick but keeps the row, which is why `channel(1, 0)` can still be read. The unit
    // set on it above goes with the channel.
    EXPECT_TRUE(on_view([](auto& v, auto& a) { return v.set_channel(2, std::nullopt, a); }));
    EXPECT_FALSE(channel(1, 0).channel.channel);
    EXPECT_FALSE(channel(1, 0).channel.display_unit_override) << "no channel has no unit";
}

TEST_F(StintChannels, SlotsAreTheFlatIndexAndAReplacedTraceComesBackCancelled) {
    const application::Uuid second_axis = channel(1, 0).channel.id;
    EXPECT_TRUE(view().read(app).check_slot_channel(2, second_axis));
    // Slot 1 exists but holds a channel with another id, and slot 3 does not exist. Both give the
    // same conflict, since either way the caller's idea of the slot is out of date.
    for (const auto& [slot, id] : std::vector<std::pair<std::uint64_t, application::Uuid>>{
             {1, second_axis}, {3, second_axis}}) {
        const auto checked = view().read(app).check_slot_channel(slot, id);
        ASSERT_FALSE(checked) << slot;
        EXPECT_EQ(checked.error().code, application::ErrorCode::conflict);
        EXPECT_EQ(checked.error().message, "The widget channel changed.");
    }
    // A replace finds the slot by the same numbering; past the last channel there is none.
    EXPECT_TRUE(widgets::check_slot_replaceable(widget(), 2, app));
    // The same missing slot 3 that gave a conflict above is an invalid argument here: this check
    // is given no channel id to compare, only a slot that has to exist.
    const auto gone = widgets::check_slot_replaceable(widget(), 3, app);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(gone.error().message, "Widget channel no longer exists.");

    // Works on a copy, so the view keeps its old form until the install below.
    wr::PersistedStintWidget changed = view().read(app).saved();
    changed.axes[1].channels[0].channel.channel = throttle;
    const std::uint64_t handovers = view().read(app).lap_handovers();
    // As the widget channel operation's commit installs it: the widget takes its saved form and
    // the view the trace.
    std::optional<traces::ChannelTrace> replaced;
    // Built from the changed record and in the widget's own environment, so that the trace and the
    // saved form installed with it describe the same channel.
    traces::ChannelTrace prepared(widgets::trace_record(changed.axes[1].channels[0].channel), false,
                                  app, *widgets::slot_trace_environment(widget().read(app), app));
    // Form and trace go in together with one call, and the trace that held slot 2 comes back out.
    // `prepared` is moved from here and is not used again.
    replaced.emplace(widgets::install_slot_trace(widget(), docs::PersistedTelemetryWidget{changed},
                                                 2, std::move(prepared), app));
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->suspended()) << "the slot's old trace, cancelled";
    EXPECT_EQ(replaced->channel(), speed);
    EXPECT_EQ(channel(1, 0).channel.channel, throttle);
    EXPECT_TRUE(handed_laps_again(handovers));
    // The first axis already draws throttle over the same laps, so its quantity serves as the
    // expected one.
    EXPECT_EQ(view().read(app).channel_quantity(1, 0), view().read(app).channel_quantity(0, 1))
        << "the slot draws the throttle on the stint's laps";
}

// A binding from the settings' argument component: a changed argument reloads the channel and
// reaches the widget's saved form; the binding it already has reloads nothing but still has the
// laps read again; with a guard, or on a channel without a script, nothing is taken.
TEST_F(StintChannels, AnArgumentBindingReloadsOnlyAChangedScript) {
    ASSERT_TRUE(on_view(
        [](auto& v, auto& a) { return v.set_channel(1, scripted("Delta", "return 1"), a); }));
    test_app.draw(handle);
    // Reloads and lap handovers are counted apart, because a binding may cause the second without
    // the first.
    const auto reloads = [&] { return view().read(app).trace_reloads(); };
    // Reads the widget's saved form without testing each step, so it may be called only while flat
    // 1 holds a scripted channel, as set above.
    const auto saved_source = [&]() -> std::optional<ts::Channel> {
        const auto* held = std::get_if<wr::PersistedStintWidget>(&widget().read(app).saved.value);
        const auto& record = held->axes[0].channels[1].channel.channel;
        const auto binding = record->math()->scripted_channel()->argument("source");
        return binding && binding->channel() ? std::optional(*binding->channel()) : std::nullopt;
    };

    std::uint64_t before = reloads();
    std::uint64_t handovers = view().read(app).lap_handovers();
    // Everything but the guard matches the accepted binding that follows, so the guard alone
    // explains the refusal.
    bind_source(7, 1, speed);
    EXPECT_FALSE(bound_source(0, 1)) << "a guarded handler takes nothing";
    EXPECT_EQ(reloads(), before);
    EXPECT_FALSE(handed_laps_again(handovers));

    handovers = view().read(app).lap_handovers();
    bind_source(0, 1, speed);
    EXPECT_EQ(bound_source(0, 1), speed);
    EXPECT_EQ(saved_source(), speed) << "the change reached the widget's saved form";
    EXPECT_EQ(reloads(), before + 1);
    EXPECT_TRUE(handed_laps_again(handovers));

    handovers = view().read(app).lap_handovers();
    bind_source(0, 1, speed);
    EXPECT_EQ(reloads(), before + 1) << "the binding it has already reloads nothing";
    EXPECT_TRUE(handed_laps_again(handovers)) << "but the laps are read again";

    // Two more real changes, speed to throttle and throttle to nothing, bring the reloads from one
    // to three.
    bind_source(0, 1, throttle);
    EXPECT_EQ(bound_source(0, 1), throttle);
    bind_source(0, 1, std::nullopt);
    EXPECT_FALSE(bound_source(0, 1)) << "unbound again";
    EXPECT_EQ(reloads(), before + 3);

    // Flat 0 is plain speed: the throttle offered as an argument must neither replace the channel
    // nor reload it.
    bind_source(0, 0, throttle);
    EXPECT_EQ(channel(0, 0).channel.channel, speed) << "a base channel takes no argument";
    EXPECT_EQ(reloads(), before + 3);
}

// Every argument edit of a channel the widget holds tells its row, even one that changes nothing
// (the binding it has, or a channel without a script); an edit for a channel that has gone does
// nothing at all.
TEST_F(StintChannels, AnArgumentEditTellsTheRowUnlessItsChannelHasGone) {
    ASSERT_TRUE(on_view(
        [](auto& v, auto& a) { return v.set_channel(1, scripted("Delta", "return 1"), a); }));
    // Binds speed in advance, so that the first check below repeats a binding and does not make
    // one.
    bind_source(0, 1, speed);
    test_app.draw(handle);
    int changes = 0;
    // Kept in a local for the rest of the test, so that the counting goes on through each check
    // below.
    const auto subscription = app.subscribe<PageChanged>(
        *page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });
    // The count starts again for each edit, and waiting tasks run before it is read so that the
    // event can arrive. Any number of events above zero counts as told.
    const auto told = [&](std::size_t flat, const ts::Channel& to) {
        changes = 0;
        bind_source(0, flat, to);
        test_app.run_until_parked();
        return changes > 0;
    };
    EXPECT_TRUE(told(1, speed)) << "the binding it has";
    EXPECT_TRUE(told(0, throttle)) << "a channel without a script";
    // The edits above may have left the laps to be handed over at the next draw. Drawing now gets
    // that done, so a handover seen later could come only from the edit at index 3.
    test_app.draw(handle);
    const std::uint64_t handovers = view().read(app).lap_handovers();
    EXPECT_FALSE(told(3, throttle)) << "no channel at flat index 3";
    EXPECT_FALSE(handed_laps_again(handovers)) << "nor are the laps read again";
}

// A channel row's edit loads the channel's trace again; the trace it replaces is cancelled, so
// that the work it started stops.
TEST_F(StintChannels, AReloadCancelsTheTraceItReplaces) {
    using Set = bool (*)(widgets::StintView&, kui::App&);
    // Every edit is aimed at flat 1, the channel at (0, 1). The lambdas capture nothing, which
    // lets them convert to the plain function pointer `Set`. The unit edit clears a unit on a
    // channel that started without one, and it still has to reload.
    const std::vector<std::pair<const char*, Set>> edits = {
        {"channel", [](widgets::StintView& v, kui::App& a) { return v.set_channel(1, speed, a); }},
        {"unit", [](widgets::StintView& v,
                    kui::App& a) { return v.set_channel_display_unit(1, std::nullopt, a); }},
        {"smoothness",
         [](widgets::StintView& v, kui::App& a) { return v.set_channel_smoothness(1, 0.5, a); }},
    };
    // The edits run one after another on the same widget, so each replaces the trace that the one
    // before it made.
    for (const auto& [name, edit] : edits) {
        test_app.draw(handle);
        // Holds a share of the old trace's cells, so that its flag can still be read once the view
        // has let the trace go.
        const auto cells = view().read(app).channel_trace(0, 1)->shared_cells();
        ASSERT_TRUE(on_view(edit)) << name;
        EXPECT_TRUE(cells->cancelled.load()) << name;
        // Looked up again through the view: the cells held above belong to the trace that was
        // replaced.
        EXPECT_FALSE(view().read(app).channel_trace(0, 1)->shared_cells()->cancelled.load())
            << name << ": the new trace goes on";
    }
}

// Adding or removing a channel or an axis, as the settings panel does, leaves every other channel
// its trace and the lines it has drawn; the traces let go are cancelled, so that the work they
// started stops. A removal hands no trace the laps again, an added channel has them handed anew.
TEST_F(StintChannels, AddingAndRemovingKeepsTheOtherChannelsTraces) {
    using Edit = EditedStint (*)(const StintSaved&);
    struct Case {
        const char* name;
        Edit edit;
        // Where each channel of the form before is found after the edit (axis, channel); none
        // for one removed.
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> after;
        bool laps_again;
    };
    // `after` follows the flat order of the stint before the edit. Removing channel (0, 0) moves
    // throttle from (0, 1) to (0, 0) and leaves (1, 0) in place; removing the first axis drops two
    // channels and moves (1, 0) to (0, 0).
    const std::vector<Case> cases = {
        {"add a channel",
         [](const StintSaved& s) { return with_stint_channel_added(s, 0); },
         {{{0, 0}}, {{0, 1}}, {{1, 0}}},
         true},
        {"remove a channel",
         [](const StintSaved& s) { return with_stint_channel_removed(s, 0, 0); },
         {std::nullopt, {{0, 0}}, {{1, 0}}},
         false},
        {"remove an axis",
         [](const StintSaved& s) { return with_stint_axis_removed(s, 0); },
         {std::nullopt, std::nullopt, {{0, 0}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the two-axis stint back first, so that no case depends on what the one before it
        // left.
        app.update(view(), [](widgets::StintView& v, auto& cx) {
            ASSERT_TRUE(v.apply_edit(two_axis_stint(), false, cx.app()));
        });
        // The traces need drawn laps before the edit, or there would be no line whose survival
        // could be checked.
        testing::draw_until_traces_settle(test_app, handle, *page);
        // In the same order as `Case::after`, so that index `i` means one channel in both.
        const std::vector<std::pair<std::size_t, std::size_t>> before_at{{0, 0}, {0, 1}, {1, 0}};
        std::vector<std::shared_ptr<traces::TraceSharedCells>> cells;
        for (const auto& [a, ch] : before_at) {
            const traces::ChannelTrace* trace = view().read(app).channel_trace(a, ch);
            ASSERT_NE(trace, nullptr);
            ASSERT_FALSE(trace->drawn_laps().empty()) << "the trace draws the laps";
            cells.push_back(trace->shared_cells());
        }
        // Taken after the traces settled and before the edit, so that a handover still due from
        // the reset is not counted.
        const std::uint64_t handovers = view().read(app).lap_handovers();
        app.update(view(), [&](widgets::StintView& v, auto& cx) {
            const auto edited = c.edit(v.saved());
            ASSERT_TRUE(edited);
            ASSERT_TRUE(v.apply_edit(*edited, false, cx.app()));
        });
        test_app.draw(handle);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            if (!c.after[i]) {
                EXPECT_TRUE(cells[i]->cancelled.load()) << "removed channel " << i;
                continue;
            }
            EXPECT_FALSE(cells[i]->cancelled.load()) << "kept channel " << i;
            auto* trace = const_cast<traces::ChannelTrace*>(
                view().read(app).channel_trace(c.after[i]->first, c.after[i]->second));
            ASSERT_NE(trace, nullptr) << i;
            // The same cells, and not merely equal settings, show that the trace moved with its
            // channel and was not built again.
            EXPECT_EQ(trace->shared_cells(), cells[i]) << "channel " << i << " keeps its trace";
            ASSERT_FALSE(trace->drawn_laps().empty());
            EXPECT_TRUE(trace->lap_points(trace->drawn_laps().front())) << "and its drawn line";
        }
        EXPECT_EQ(handed_laps_again(handovers), c.laps_again);
    }
}

}  // namespace
}  // namespace kelvanor::desk
