#include "kelvanor-desk/files_panel/configure_channels.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/workspace_changes.hpp"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"
#include "kelvanor-desk/files_panel/configure_channels_frame.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LabeledChannel;

// A short drive east along a parallel, one row a second, in a CSV without units; `extra` names
// one more column when given.
std::filesystem::path write_csv(const std::filesystem::path& folder, const std::string& extra) {
    const auto path = folder / "drive.csv";
    std::ofstream out(path);
    out << "Time,Velocity,Bearing,Lat,Lon,Dist,Pedal" << (extra.empty() ? "" : "," + extra) << "\n";
    for (int i = 0; i < 30; ++i)
        out << i << "," << 36 << ",90,45.0," << 7.0 + 1.3e-4 * i << "," << 10 * i << ","
            << (i % 10) * 10 << (extra.empty() ? "" : ",1") << "\n";
    return path;
}

struct DialogWindow {
    testing::PanelWindow w{{900, 1200}, /*platform_windows=*/true};
    testing::TemporaryFolder folder;
    QWindow* qwindow = nullptr;
    telemetry::FileHandle file;
    std::optional<std::expected<telemetry::FileHandle, std::string>> completed;
    // What the opener does once it has heard the outcome.
    std::function<void(kui::App&)> after_completion;
    std::optional<kui::Entity<LoadedOuting>> outing;
    kui::Entity<ConfigureChannelsDialog> dialog;

    // With `as_outing` the file is a loaded outing's, configured from its menu.
    // With `units_asked` the file records no units, so the dialog asks for them.
    explicit DialogWindow(const std::string& extra_column = {}, bool as_outing = false,
                          bool units_asked = false)
        : dialog(open(extra_column, as_outing, units_asked)) {}
    kui::Entity<ConfigureChannelsDialog> open(const std::string& extra_column, bool as_outing,
                                              bool units_asked) {
        install_labeled_channel_history_for_test();
        auto read = telemetry::read_csv_file(write_csv(folder.path(), extra_column));
        if (!read)
            throw std::runtime_error(read.error().text());
        file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
        if (units_asked)
            file->reset_source_units();
        qwindow = QGuiApplication::topLevelWindows().last();
        if (as_outing)
            outing = w.add(file, "drive");
        auto opened = open_configure_channels(
            file, outing, !as_outing,
            [this](std::expected<telemetry::FileHandle, std::string> r, kui::App& app) {
                completed = r;
                if (after_completion)
                    after_completion(app);
            },
            w.window, w.app);
        w.settle();
        w.settle();  // the dialog takes the focus at the frame after it opens
        return opened;
    }
    void install_labeled_channel_history_for_test() {
        if (!w.app.has_global<LabeledChannelHistoryEntity>())
            w.app.set_global(LabeledChannelHistoryEntity{
                .entity = w.app.new_entity_with(LabeledChannelHistory{})});
    }
    const ConfigureChannelsDialog& state() { return w.app.read(dialog); }
    // Focuses the select, opens it with Down (Enter on a closed select confirms the dialog too),
    // walks `steps` rows down (the first Down in the list reaches the first row) and confirms
    // with Enter.
    void choose(const kui::Entity<orsolt::ui::SelectState>& select, int steps) {
        w.app.read(select).focus_handle.focus(w.window);
        w.settle();
        QTest::keyClick(qwindow, Qt::Key_Down);
        w.settle();
        w.settle();  // the popup's list takes the focus once it is drawn
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(qwindow, Qt::Key_Down);
            w.settle();
        }
        QTest::keyClick(qwindow, Qt::Key_Return);
        w.settle();
    }
    void choose_channel(LabeledChannel channel, const std::string& name) {
        const auto& options = state().all_options;
        auto it = std::find_if(options.begin(), options.end(),
                               [&](const auto& o) { return o.name == name; });
        ASSERT_NE(it, options.end()) << name;
        const bool required = static_cast<int>(channel) < 5;
        choose(state().channel_selects.at(channel),
               static_cast<int>(it - options.begin()) + (required ? 1 : 2));
        const auto chosen = state().choices.assignments.at(channel).channel_name();
        ASSERT_TRUE(chosen.has_value()) << name;
        EXPECT_EQ(chosen->name, name);
    }
    const kui::Window::AccessNode* save_button() { return w.node(kui::AccessRole::button, "Save"); }
    void choose_every_channel() {
        choose_channel(LabeledChannel::Speed, "Velocity");
        choose_channel(LabeledChannel::Heading, "Bearing");
        choose_channel(LabeledChannel::Latitude, "Lat");
        choose_channel(LabeledChannel::Longitude, "Lon");
        choose_channel(LabeledChannel::Distance, "Dist");
        choose_channel(LabeledChannel::Throttle, "Pedal");
    }
    // Closes the dialog with Escape and waits for the load waiting on it to hear the outcome.
    bool close_and_wait() {
        QTest::keyClick(qwindow, Qt::Key_Escape);
        for (int i = 0; i < 200 && !completed; ++i)
            w.settle();
        return completed.has_value();
    }
};

// Closing the dialog of a file being loaded loads it as the dialog shows its choices; choices
// that cannot configure it fail the load with the file's name and the reason.
TEST(ConfigureChannels, ClosingTheDialogLoadsTheFileWithTheChoicesShown) {
    {
        DialogWindow d;
        ASSERT_FALSE(d.state().choices.complete());
        ASSERT_TRUE(d.close_and_wait());
        ASSERT_FALSE(d.completed->has_value());
        const std::string name = d.file->display_name().value_or("data file");
        EXPECT_TRUE(d.completed->error().starts_with("Failed to import " + name + ": "))
            << d.completed->error();
        EXPECT_GT(d.completed->error().size(), ("Failed to import " + name + ": ").size());
        EXPECT_EQ(d.w.dialog_count(), 0u);
    }
    DialogWindow d;
    d.choose_every_channel();
    ASSERT_TRUE(d.state().choices.complete());
    ASSERT_TRUE(d.close_and_wait());
    ASSERT_TRUE(d.completed->has_value()) << d.completed->error();
    EXPECT_TRUE((**d.completed)->has_labeled_channel(telemetry::OptionalRole::Throttle));
}

// The dialog is sized for its rows: the fifteen standard channels, and the time unit's row when
// the source asks for units; a window too small for it keeps it inside, 16 px from each edge.
TEST(ConfigureChannels, TheDialogIsAsHighAsItsRowsWithinTheWindow) {
    struct Case {
        float rem;
        bool time_row;
        float body, dialog;
    };
    for (const Case c :
         {Case{14, false, 861, 967}, Case{14, true, 961, 1067}, Case{28, false, 1722, 1934}}) {
        const ConfigureChannelsSize size = configure_channels_size(c.rem, c.time_row);
        EXPECT_NEAR(size.body_px, c.body, 1e-3) << c.rem << " " << c.time_row;
        EXPECT_NEAR(size.dialog_px, c.dialog, 1e-3) << c.rem << " " << c.time_row;
    }
    for (const bool units_asked : {false, true}) {
        DialogWindow d({}, false, units_asked);
        std::optional<kui::Bounds> frame;
        for (const auto& node : d.w.window.access_nodes())
            if (node.info.role == kui::AccessRole::dialog)
                frame = node.bounds;
        ASSERT_TRUE(frame) << units_asked;
        const float wanted = configure_channels_size(d.w.window.rem_size(), units_asked).dialog_px;
        const float room = d.w.window.viewport_size().height - 32.0F;
        EXPECT_NEAR(frame->size.height, std::min(wanted, room), 1.0F) << units_asked;
        EXPECT_NEAR(frame->top(), (d.w.window.viewport_size().height - frame->size.height) / 2,
                    1.0F)
            << units_asked;
    }
}

// The header bar names the dialog and the file it configures, and its close tile closes the
// dialog as Escape does: a load waiting on it goes on with the choices shown.
TEST(ConfigureChannels, TheHeaderNamesTheFileAndItsCloseTileEndsTheDialog) {
    DialogWindow d;
    const auto texts = d.w.texts();
    EXPECT_NE(std::ranges::find(texts, std::string(configure_channels_title)), texts.end());
    ASSERT_TRUE(d.file->display_name());
    EXPECT_NE(std::ranges::find(texts, *d.file->display_name()), texts.end());
    const kui::Window::AccessNode* close = d.w.node(kui::AccessRole::button, "Close");
    ASSERT_NE(close, nullptr);
    d.w.click(*close);
    for (int i = 0; i < 200 && !d.completed; ++i)
        d.w.settle();
    ASSERT_TRUE(d.completed.has_value());
    EXPECT_EQ(d.w.dialog_count(), 0u);
}

// The rows sit inside the frame as the header's title and the footer's button do, not against
// the dialog's edges.
TEST(ConfigureChannels, TheRowsStartWhereTheHeadersTitleStarts) {
    DialogWindow d;
    d.w.texts();  // draws the frame
    std::optional<kui::Bounds> frame;
    for (const auto& node : d.w.window.access_nodes())
        if (node.info.role == kui::AccessRole::dialog)
            frame = node.bounds;
    ASSERT_TRUE(frame);
    auto text_left = [&](std::string_view wanted) -> std::optional<float> {
        for (const kui::TextPrimitive* text : d.w.window.scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return text->origin.x;
        return std::nullopt;
    };
    const auto title = text_left(configure_channels_title);
    ASSERT_TRUE(title);
    EXPECT_GT(*title, frame->left() + 8.0F);
    for (const char* text : {"Required channels", "Speed", "Vertical G"}) {
        const auto left = text_left(text);
        ASSERT_TRUE(left) << text;
        EXPECT_NEAR(*left, *title, 1.0F) << text;
    }
}

// A pedal read as a fraction of one is offered by name (its unit has no symbol), and choosing
// that name sets the unit.
TEST(ConfigureChannels, TheUnitFractionIsOfferedByNameAndChoosingItSetsTheUnit) {
    DialogWindow d({}, /*as_outing=*/false, /*units_asked=*/true);
    ASSERT_TRUE(d.state().choices.requires_source_units);
    d.choose_channel(LabeledChannel::Throttle, "Pedal");  // its unit select shows once chosen
    const auto select = d.state().unit_selects.at(LabeledChannel::Throttle);
    d.w.app.update(select,
                   [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
                       (void)s.toggle_open(d.w.window, cx);
                       s.confirm_row(0, d.w.window, cx);
                   });
    d.w.settle();
    EXPECT_EQ(d.w.app.read(select).selected_texts(),
              std::vector<kui::SharedString>{kui::SharedString("Unit fraction")});
    const auto& units = d.state().choices.source_units;
    const auto chosen = units.find(LabeledChannel::Throttle);
    ASSERT_NE(chosen, units.end());
    EXPECT_EQ(chosen->second, telemetry::ConcreteUnit(telemetry::PercentageUnit::UnitFraction));
    // The unit column holds its widest title beside the select's padding and chevron.
    d.w.settle();
    const float chrome = (orsolt::ui::design::design_geometry("input_padding") +
                          orsolt::ui::design::design_geometry("field_action_inset") +
                          orsolt::ui::design::design_geometry("icon_tile")) *
                         d.w.window.rem_size();
    const float title = widest_label_width(0.0F, "Unit fraction", d.w.window, d.w.app);
    EXPECT_GE(d.w.app.read(select).bounds.size.width, title + chrome);
}

// The dialog takes a choice the way its selects tell it, by their confirmation: of a channel, of
// the unit select made anew for the channel chosen, and of the time column's unit.
TEST(ConfigureChannels, EachSelectsConfirmationIsTheChoiceTheDialogTakes) {
    DialogWindow d({}, /*as_outing=*/false, /*units_asked=*/true);
    const auto confirm = [&](kui::Entity<orsolt::ui::SelectState> select, const char* text) {
        d.w.app.update(select,
                       [&](orsolt::ui::SelectState&, kui::Context<orsolt::ui::SelectState>& cx) {
                           cx.emit(orsolt::ui::SelectEvent{{kui::SharedString(text)}});
                       });
        d.w.settle();
    };
    confirm(d.state().channel_selects.at(LabeledChannel::Throttle), "Pedal");
    const auto chosen = d.state().choices.assignments.at(LabeledChannel::Throttle).channel_name();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->name, "Pedal");
    confirm(d.state().unit_selects.at(LabeledChannel::Throttle), "Unit fraction");
    const auto& units = d.state().choices.source_units;
    ASSERT_TRUE(units.contains(LabeledChannel::Throttle));
    EXPECT_EQ(units.at(LabeledChannel::Throttle),
              telemetry::ConcreteUnit(telemetry::PercentageUnit::UnitFraction));
    ASSERT_TRUE(d.state().time_select.has_value());
    confirm(*d.state().time_select, "Milliseconds");
    EXPECT_EQ(d.state().choices.time_unit, telemetry::TimeUnit::Milliseconds);
}

TEST(ConfigureChannels, ACsvIsConfiguredWithQtEventsAndTheChoicesAreRememberedForTheNextFile) {
    DialogWindow d;
    ASSERT_EQ(d.w.dialog_count(), 1u);
    // The reader took the units from the headers: no unit is asked for.
    ASSERT_FALSE(d.state().choices.requires_source_units);
    EXPECT_TRUE(d.state().unit_selects.empty());
    ASSERT_NE(d.save_button(), nullptr);
    EXPECT_TRUE(d.save_button()->info.state.disabled);

    d.choose_channel(LabeledChannel::Speed, "Velocity");
    EXPECT_TRUE(d.state().choices.assigned(LabeledChannel::Speed));
    d.choose_channel(LabeledChannel::Heading, "Bearing");
    d.choose_channel(LabeledChannel::Latitude, "Lat");
    d.choose_channel(LabeledChannel::Longitude, "Lon");
    EXPECT_TRUE(d.save_button()->info.state.disabled);
    d.choose_channel(LabeledChannel::Distance, "Dist");
    d.choose_channel(LabeledChannel::Throttle, "Pedal");
    ASSERT_TRUE(d.state().choices.complete());
    EXPECT_TRUE(testing::save_screenshot(d.w.window, d.w.app, "configure_channels.png"));
    ASSERT_FALSE(d.save_button()->info.state.disabled);

    const auto bounds = d.save_button()->bounds;
    QTest::mouseClick(d.qwindow, Qt::LeftButton, {},
                      QPoint(static_cast<int>(bounds.origin.x + bounds.size.width / 2),
                             static_cast<int>(bounds.origin.y + bounds.size.height / 2)));
    d.w.settle();
    ASSERT_TRUE(d.completed.has_value());
    ASSERT_TRUE(d.completed->has_value()) << d.completed->error();
    const auto& configured = **d.completed;
    EXPECT_TRUE(configured->has_labeled_channel(telemetry::OptionalRole::Throttle));
    EXPECT_EQ(d.w.dialog_count(), 0u);

    // The next file with the same columns starts with the remembered choices.
    const auto next = initial_channel_choices(*d.file, true, d.w.app);
    EXPECT_EQ(next.assignments.at(LabeledChannel::Speed).kind,
              telemetry::LabeledChannelAssignment::Kind::Remembered);
    EXPECT_EQ(next.assignments.at(LabeledChannel::Speed).channel.name, "Velocity");
    EXPECT_EQ(next.assignments.at(LabeledChannel::Throttle).channel.name, "Pedal");
}

// Every channel select is as wide as the widest name it offers, and the dialog widens to hold it.
TEST(ConfigureChannels, TheChannelSelectsAreAsWideAsTheWidestNameTheyOffer) {
    const std::string long_name =
        "Front left brake disc temperature at the inner friction ring second sensor";
    float name_width = 0.0F;
    float wide_column = 0.0F;
    {
        DialogWindow d(long_name);
        name_width = widest_label_width(0.0F, long_name, d.w.window, d.w.app);
        ASSERT_GT(name_width, 340.0F) << "wider than the select of a 40 rem dialog";
        const float window_width = d.w.window.viewport_size().width;
        for (const auto& [channel, select] : d.state().channel_selects) {
            const kui::Bounds field = d.w.app.read(select).bounds;
            EXPECT_GT(field.size.width, name_width) << static_cast<int>(channel);
            EXPECT_LE(field.origin.x + field.size.width, window_width) << "inside the window";
        }
        ASSERT_TRUE(d.state().columns);
        wide_column = d.state().columns->channel;
        EXPECT_TRUE(testing::save_screenshot(d.w.window, d.w.app, "configure_channels_wide.png"));
    }
    DialogWindow narrow;
    const float placeholder =
        widest_label_width(0.0F, "Select a channel", narrow.w.window, narrow.w.app);
    const kui::Bounds speed =
        narrow.w.app.read(narrow.state().channel_selects.at(LabeledChannel::Speed)).bounds;
    EXPECT_GT(speed.size.width, placeholder) << "the text shown while none is chosen fits";
    ASSERT_TRUE(narrow.state().columns);
    EXPECT_LT(narrow.state().columns->channel, wide_column)
        << "a file of short names keeps the narrow channel column";
}

// The channel column also holds the full "system / name" label of every assigned channel, once
// it is chosen.
TEST(ConfigureChannels, TheChannelColumnHoldsTheFullLabelOfEveryAssignedChannel) {
    const std::string long_name =
        "Front left brake disc temperature at the inner friction ring second sensor";
    DialogWindow d(long_name);
    const float bare = widest_label_width(0.0F, long_name, d.w.window, d.w.app);
    const float labelled = widest_label_width(0.0F, "csv / " + long_name, d.w.window, d.w.app);
    ASSERT_GT(labelled, bare);
    ASSERT_TRUE(d.state().columns);
    const float offered = d.state().columns->channel;  // the bare name, as the select lists it
    d.choose_channel(LabeledChannel::Throttle, long_name);
    ASSERT_TRUE(d.state().columns);
    EXPECT_NEAR(d.state().columns->channel - offered, labelled - bare, 0.01F);
}

// The rows' columns follow the window's text size: a larger base text size, set on the theme as
// the appearance settings set it, measures them again, and the label column keeps its least
// width of ten rems; the dialog widens with them within the window.
TEST(ConfigureChannels, TheColumnsAreMeasuredAgainWhenTheTextSizeChanges) {
    DialogWindow d({}, /*as_outing=*/false, /*units_asked=*/true);
    ASSERT_TRUE(d.state().columns);
    const ChannelMappingColumns before = *d.state().columns;
    EXPECT_FLOAT_EQ(before.rem, d.w.window.rem_size());
    EXPECT_FLOAT_EQ(before.label, 10 * before.rem);
    EXPECT_GT(before.unit, 0.0F);
    const float field_before =
        d.w.app.read(d.state().channel_selects.at(LabeledChannel::Speed)).bounds.size.width;
    const float larger = before.rem * 1.25F;
    orsolt::ui::Theme::global_mut(d.w.app).font_size = larger;
    orsolt::ui::Theme::sync_design_tokens(d.w.app);
    d.w.app.refresh_windows();
    d.w.settle();
    d.w.settle();
    EXPECT_FLOAT_EQ(d.w.window.rem_size(), larger);
    const ChannelMappingColumns after = *d.state().columns;
    EXPECT_FLOAT_EQ(after.rem, larger);
    EXPECT_FLOAT_EQ(after.label, 10 * larger);
    EXPECT_GT(after.channel, before.channel);
    EXPECT_GT(after.total, before.total);
    // The dialog widens with its columns as far as the window lets it, 16 design pixels from
    // each edge; the select then takes what its row leaves it.
    std::optional<kui::Bounds> frame;
    for (const auto& node : d.w.window.access_nodes())
        if (node.info.role == kui::AccessRole::dialog)
            frame = node.bounds;
    ASSERT_TRUE(frame);
    const float room = d.w.window.viewport_size().width - 32.0F * larger / 14.0F;
    EXPECT_NEAR(frame->size.width, std::min(after.total, room), 1.0F);
    const float field_after =
        d.w.app.read(d.state().channel_selects.at(LabeledChannel::Speed)).bounds.size.width;
    if (after.total <= room) {
        EXPECT_GT(field_after, field_before) << "the drawn select follows its column";
    } else {
        EXPECT_LE(frame->right(), d.w.window.viewport_size().width) << "inside the window";
    }
}

TEST(ConfigureChannels, ChoiceRulesForUnitsAndSharedChannels) {
    DialogWindow d;
    // The rules of sources that record no units (VBO, PI), on the CSV's columns.
    ChannelChoices choices = d.state().choices;
    choices.requires_source_units = true;
    const auto& f = *d.file;
    auto channel = [&](const char* name) {
        for (const auto& c : f.channels())
            if (c.name == name)
                return c;
        throw std::runtime_error(name);
    };
    choices.select_channel(LabeledChannel::Gear, channel("Pedal"), f);
    EXPECT_EQ(choices.source_units.at(LabeledChannel::Gear), telemetry::ConcreteUnit::none());
    choices.select_channel(LabeledChannel::LongitudinalG, channel("Pedal"), f);
    choices.select_channel(LabeledChannel::LateralG, channel("Pedal"), f);
    for (auto [c, n] : {std::pair{LabeledChannel::Speed, "Velocity"},
                        {LabeledChannel::Heading, "Bearing"},
                        {LabeledChannel::Latitude, "Lat"},
                        {LabeledChannel::Longitude, "Lon"},
                        {LabeledChannel::Distance, "Dist"}})
        choices.select_channel(c, channel(n), f);
    choices.select_source_unit(LabeledChannel::Speed, telemetry::SpeedUnit::MetersPerSecond);
    for (auto c : {LabeledChannel::Heading, LabeledChannel::Latitude, LabeledChannel::Longitude})
        choices.select_source_unit(c, telemetry::AngleUnit::Degrees);
    choices.select_source_unit(LabeledChannel::Distance, telemetry::DistanceUnit::Meters);
    choices.select_time_unit(telemetry::TimeUnit::Seconds);
    choices.select_channel(LabeledChannel::Gear, std::nullopt, f);
    EXPECT_FALSE(choices.source_units.contains(LabeledChannel::Gear));
    EXPECT_TRUE(choices.complete());  // one channel, GForce for both
    choices.select_source_unit(LabeledChannel::LateralG,
                               telemetry::AccelerationUnit::MetersPerSecondSquared);
    EXPECT_FALSE(choices.complete());  // one channel in two units
    choices.select_source_unit(LabeledChannel::LateralG, telemetry::AccelerationUnit::GForce);
    choices.select_time_unit(std::nullopt);
    EXPECT_FALSE(choices.complete());
}

// A save is refused only when the choices differ from those it saved: a choice changed and changed
// back while it runs leaves it to close the dialog. The load hears of the file once the dialog's
// update has ended, free to read the dialog again.
TEST(ConfigureChannels, AChoiceChangedBackDuringASaveKeepsTheSave) {
    DialogWindow d;
    d.choose_every_channel();
    const auto confirm = [&](LabeledChannel channel, const char* text) {
        d.w.app.update(d.state().channel_selects.at(channel),
                       [&](orsolt::ui::SelectState&, kui::Context<orsolt::ui::SelectState>& cx) {
                           cx.emit(orsolt::ui::SelectEvent{{kui::SharedString(text)}});
                       });
    };
    std::optional<bool> saved_seen;
    d.after_completion = [&](kui::App& app) {
        app.update(d.dialog,
                   [&](ConfigureChannelsDialog& dialog, kui::Context<ConfigureChannelsDialog>&) {
                       saved_seen = dialog.configured_file.has_value();
                   });
    };
    save_channel_configuration(d.dialog, d.w.window, d.w.app);
    ASSERT_TRUE(d.state().saving);
    confirm(LabeledChannel::Throttle, "Lat");
    ASSERT_EQ(d.state().choices.assignments.at(LabeledChannel::Throttle).channel_name()->name,
              "Lat");
    confirm(LabeledChannel::Throttle, "Pedal");
    ASSERT_TRUE(d.state().saving) << "the save is still running";
    for (int i = 0; i < 200 && d.state().saving; ++i)
        d.w.settle();
    EXPECT_FALSE(d.state().error.has_value()) << *d.state().error;
    ASSERT_TRUE(d.completed.has_value());
    EXPECT_TRUE(d.completed->has_value());
    EXPECT_EQ(saved_seen, true);
    EXPECT_EQ(d.w.dialog_count(), 0u);
}

// A load whose window closed while the dialog's choices were applied hears nothing.
TEST(ConfigureChannels, ALoadWhoseWindowClosedMeanwhileIsNotCompleted) {
    DialogWindow d;
    d.choose_every_channel();
    QTest::keyClick(d.qwindow, Qt::Key_Escape);
    ASSERT_EQ(d.w.dialog_count(), 0u) << "closed: its choices are being applied";
    d.w.app.close_window(d.w.handle);
    d.w.test_app.run_until_parked();
    EXPECT_FALSE(d.completed.has_value());
}

// On a source that asks for units, the time column's unit select is as wide as the channels' unit
// selects, not as the channel selects.
TEST(ConfigureChannels, TheTimeUnitSelectIsAsWideAsTheUnitSelects) {
    DialogWindow d({}, /*as_outing=*/false, /*units_asked=*/true);
    d.choose_channel(LabeledChannel::Throttle, "Pedal");
    ASSERT_TRUE(d.state().time_select.has_value());
    ASSERT_TRUE(d.state().columns.has_value());
    const float time = d.w.app.read(*d.state().time_select).bounds.size.width;
    const float unit =
        d.w.app.read(d.state().unit_selects.at(LabeledChannel::Throttle)).bounds.size.width;
    const float channel =
        d.w.app.read(d.state().channel_selects.at(LabeledChannel::Throttle)).bounds.size.width;
    EXPECT_NEAR(time, unit, 0.5F);
    EXPECT_LT(time, channel);
}

// The rows of the required channels offer the recorded channels of floating-point values only,
// those the required roles can read; the optional rows offer every recorded channel. The file's
// own channel of a required role it leaves unchosen is an empty stand-in, offered nowhere.
TEST(ConfigureChannels, TheRequiredRowsOfferOnlyChannelsTheRequiredRolesCanRead) {
    testing::PanelWindow w;
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(60, 60).constant_channel("gear", 3.0);
    telemetry::TelemetryFileState state = builder.build()->state_copy();
    for (telemetry::TelemetryChannel& channel : state.channels_for_change())
        if (channel.name.name == "gear")
            channel.values =
                telemetry::ChannelValues::ints(std::vector<std::int64_t>(channel.values.size(), 3));
    const telemetry::ChannelName own_speed =
        *state.mandatory_channel_names.get(LabeledChannel::Speed);
    state.labeled_assignments[LabeledChannel::Speed] = telemetry::LabeledChannelAssignment::none();
    auto file = std::make_shared<const telemetry::TelemetryFile>(
        telemetry::TelemetryFile::from_state(std::move(state)));
    const auto dialog =
        open_configure_channels(file, std::nullopt, false, std::nullopt, w.window, w.app);
    w.settle();
    const auto has = [](const std::vector<telemetry::ChannelName>& options,
                        const std::string& name) {
        return std::ranges::any_of(options, [&](const auto& o) { return o.name == name; });
    };
    const ConfigureChannelsDialog& d = w.app.read(dialog);
    EXPECT_TRUE(has(d.all_options, "gear"));
    EXPECT_FALSE(has(d.required_options, "gear")) << "integers play no required role";
    EXPECT_TRUE(has(d.required_options, "heading"));
    EXPECT_FALSE(has(d.all_options, own_speed.name));
    EXPECT_FALSE(has(d.required_options, own_speed.name));
}

// A dialog opened on top while a save runs makes the save's result vanish: the other dialog
// stays, nothing is loaded, no message is shown, and Save can be pressed again.
TEST(ConfigureChannels, ADialogOpenedOnTopDuringASaveDropsItsResult) {
    DialogWindow d;
    d.choose_every_channel();
    ASSERT_TRUE(d.state().choices.complete());
    save_channel_configuration(d.dialog, d.w.window, d.w.app);
    ASSERT_TRUE(d.state().saving);
    orsolt::ui::Root::open_example_dialog(d.w.window, d.w.app);
    for (int i = 0; i < 200 && d.state().saving; ++i)
        d.w.settle();
    ASSERT_FALSE(d.state().saving);
    EXPECT_EQ(d.w.dialog_count(), 2u);
    EXPECT_FALSE(d.completed.has_value());
    EXPECT_FALSE(d.state().error.has_value());
    EXPECT_FALSE(d.state().configured_file.has_value());
}

// A loaded outing configured from its menu takes the new file, and the workspace, which keeps the
// outing's channel configuration, records the change.
TEST(ConfigureChannels, ASavedConfigurationOfALoadedOutingIsRecordedInTheWorkspace) {
    DialogWindow d({}, /*as_outing=*/true);
    ASSERT_TRUE(d.outing.has_value());
    d.choose_every_channel();
    int recorded = 0;
    d.w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    save_channel_configuration(d.dialog, d.w.window, d.w.app);
    for (int i = 0; i < 200 && d.state().saving; ++i)
        d.w.settle();
    ASSERT_FALSE(d.state().error.has_value()) << *d.state().error;
    EXPECT_NE(d.w.app.read(*d.outing).telemetry, d.file) << "the outing has the configured file";
    EXPECT_GE(recorded, 1);
}

// An outing closed while its configuration is being saved keeps the dialog open with the reason,
// and the closed outing is not given the new file.
TEST(ConfigureChannels, AnOutingClosedDuringItsSaveIsNotReconfigured) {
    DialogWindow d({}, /*as_outing=*/true);
    ASSERT_TRUE(d.outing.has_value());
    d.choose_every_channel();
    save_channel_configuration(d.dialog, d.w.window, d.w.app);
    ASSERT_TRUE(d.state().saving);
    auto panel = files_panel(d.w.app);
    ASSERT_TRUE(panel.has_value());
    d.w.app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        close_outing(state, cx, d.outing->id());
    });
    for (int i = 0; i < 200 && d.state().saving; ++i)
        d.w.settle();
    ASSERT_FALSE(d.state().saving);
    EXPECT_EQ(d.state().error, "The outing changed while saving. Reopen Configure Channels.");
    EXPECT_EQ(d.w.app.read(*d.outing).telemetry, d.file);
    EXPECT_EQ(d.w.dialog_count(), 1u);
}

// The outing's file, read again, under a handle whose freeing records the thread it ran on.
telemetry::FileHandle watched_file(const std::filesystem::path& csv,
                                   std::shared_ptr<std::atomic<std::thread::id>> freed) {
    auto read = telemetry::read_csv_file(csv);
    if (!read)
        throw std::runtime_error(read.error().text());
    return telemetry::FileHandle(new telemetry::TelemetryFile(std::move(*read)),
                                 [freed](const telemetry::TelemetryFile* file) {
                                     freed->store(std::this_thread::get_id());
                                     delete file;
                                 });
}

// Runs the UI thread until `freed` names the thread that freed the file.
bool wait_until_freed(testing::PanelWindow& w, const std::atomic<std::thread::id>& freed) {
    for (int i = 0; i < 2000 && freed.load() == std::thread::id(); ++i) {
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return freed.load() != std::thread::id();
}

// A closed dialog that held the last handle on a file's data, its outing gone meanwhile, lets
// it go off the UI thread.
TEST(ConfigureChannels, AClosedDialogFreesTheLastHandleOnItsFileOffTheUiThread) {
    testing::PanelWindow w{{900, 1200}};
    testing::TemporaryFolder folder;
    auto freed = std::make_shared<std::atomic<std::thread::id>>();
    {
        // The test's own handle on the outing goes with this block.
        const kui::Entity<LoadedOuting> outing =
            w.add(watched_file(write_csv(folder.path(), {}), freed), "watched");
        (void)open_configure_channels(w.app.read(outing).telemetry, outing, false, std::nullopt,
                                      w.window, w.app);
        w.settle();
        auto panel = files_panel(w.app);
        ASSERT_TRUE(panel.has_value());
        w.app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            close_outing(state, cx, outing.id());
        });
    }
    w.settle();
    ASSERT_EQ(freed->load(), std::thread::id()) << "the open dialog still shows the file";
    ASSERT_EQ(w.dialog_count(), 1u);
    orsolt::ui::close_top_dialog(w.window, w.app);
    ASSERT_TRUE(wait_until_freed(w, *freed)) << "the closed dialog's file";
    EXPECT_NE(freed->load(), std::this_thread::get_id());
}

// A source that records no time unit starts with the time unit chosen last when a file is
// loaded; configuring a loaded outing from its menu starts from the file alone.
TEST(ConfigureChannels, AFileWithoutATimeUnitStartsWithTheOneChosenLast) {
    DialogWindow d({}, /*as_outing=*/false, /*units_asked=*/true);
    ASSERT_TRUE(d.state().choices.requires_source_units);
    EXPECT_FALSE(d.state().choices.time_unit.has_value());
    const auto& f = *d.file;
    auto channel = [&](const char* name) {
        for (const auto& c : f.channels())
            if (c.name == name)
                return c;
        throw std::runtime_error(name);
    };
    d.w.app.update(d.dialog, [&](ConfigureChannelsDialog& s,
                                 kui::Context<ConfigureChannelsDialog>&) {
        for (auto [c, n] : {std::pair{LabeledChannel::Speed, "Velocity"},
                            {LabeledChannel::Heading, "Bearing"},
                            {LabeledChannel::Latitude, "Lat"},
                            {LabeledChannel::Longitude, "Lon"},
                            {LabeledChannel::Distance, "Dist"}})
            s.choices.select_channel(c, channel(n), f);
        s.choices.select_source_unit(LabeledChannel::Speed, telemetry::SpeedUnit::MetersPerSecond);
        for (auto c :
             {LabeledChannel::Heading, LabeledChannel::Latitude, LabeledChannel::Longitude})
            s.choices.select_source_unit(c, telemetry::AngleUnit::Degrees);
        s.choices.select_source_unit(LabeledChannel::Distance, telemetry::DistanceUnit::Meters);
        s.choices.select_time_unit(telemetry::TimeUnit::Milliseconds);
    });
    ASSERT_TRUE(d.state().choices.complete());
    save_channel_configuration(d.dialog, d.w.window, d.w.app);
    for (int i = 0; i < 200 && !d.completed; ++i)
        d.w.settle();
    ASSERT_TRUE(d.completed.has_value());
    ASSERT_TRUE(d.completed->has_value()) << d.completed->error();

    EXPECT_EQ(initial_channel_choices(*d.file, true, d.w.app).time_unit,
              telemetry::TimeUnit::Milliseconds);
    EXPECT_FALSE(initial_channel_choices(*d.file, false, d.w.app).time_unit.has_value());
}

}  // namespace
}  // namespace kelvanor::desk
