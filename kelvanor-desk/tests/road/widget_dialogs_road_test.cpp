// The road of the add-widget dialogs: a file opened from the command line, its lap selected, and
// one widget of every kind that needs a dialog added to an empty page from its "Add Row" control
// through its dialog; each lands on the page and is kept with the workspace.

#include <gtest/gtest.h>

#include "orsolt-ui/state/global_state.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::click_text_on_top;
using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;
namespace saved = application::records::workspace_document;

// Opens the unset channel picker on the line of `label`, narrows its list by the channel's first
// letters and clicks the channel's row in the list under the picker.
bool choose_channel(RoadProgram& program, std::string_view label, std::string_view channel) {
    // The dialog takes the focus a moment after it opens, which closes a list opened before.
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    const auto texts = program.window().scene().all<kui::TextPrimitive>();
    const kui::TextPrimitive* picker = nullptr;
    for (const kui::TextPrimitive* name : texts) {
        if (name->line.text() != label)
            continue;
        for (const kui::TextPrimitive* shown : texts)
            if (shown->line.text() == "Select a channel" &&
                std::abs(shown->origin.y - name->origin.y) < 6 && shown->origin.x > name->origin.x)
                picker = shown;
    }
    if (picker == nullptr)
        return false;
    const kui::Point field{picker->origin.x, picker->origin.y};
    program.click(
        QPoint(static_cast<int>(field.x + 4), static_cast<int>(field.y + picker->line_height / 2)));
    program.type(std::string(channel.substr(0, 3)));
    // The search narrows the list a moment after the typing; the row is then the lowest text of
    // the channel's name under the field.
    std::optional<kui::Point> row;
    program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(20));
        for (const kui::TextPrimitive* text : program.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == channel && std::abs(text->origin.x - field.x) < 40 &&
                text->origin.y > field.y + 40)
                row = kui::Point{text->origin.x + 4, text->origin.y + text->line_height / 2};
        return row.has_value();
    });
    if (!row)
        return false;
    program.click(QPoint(static_cast<int>(row->x), static_cast<int>(row->y)));
    return true;
}

// Opens the unset channel picker on the line of `label`, types the channel's whole name and
// presses Enter: the list's first row found is taken, as a person choosing by keyboard expects.
bool type_channel(RoadProgram& program, std::string_view label, std::string_view channel) {
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    const auto texts = program.window().scene().all<kui::TextPrimitive>();
    const kui::TextPrimitive* picker = nullptr;
    for (const kui::TextPrimitive* name : texts) {
        if (name->line.text() != label)
            continue;
        for (const kui::TextPrimitive* shown : texts)
            if (shown->line.text() == "Select a channel" &&
                std::abs(shown->origin.y - name->origin.y) < 6 && shown->origin.x > name->origin.x)
                picker = shown;
    }
    if (picker == nullptr)
        return false;
    program.click(QPoint(static_cast<int>(picker->origin.x + 4),
                         static_cast<int>(picker->origin.y + picker->line_height / 2)));
    program.type(channel);
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    program.key(Qt::Key_Return);
    program.let_time_pass(std::chrono::milliseconds(200));
    program.settle();
    return true;
}

bool open_widget_entry(RoadProgram& program, std::string_view entry) {
    // The "Add Row" control shows while the pointer is near the page's foot.
    std::vector<const kui::Window::AccessNode*> add_row;
    for (int y = 890; y > 100 && add_row.empty(); y -= 10) {
        program.move(QPoint(700, y));
        add_row = program.nodes(kui::AccessRole::button, "Add Row");
    }
    if (add_row.empty() || !program.click_node(add_row.front()))
        return false;
    return click_text_on_top(program, "Widget row") && click_text_on_top(program, entry);
}

bool click_add(RoadProgram& program) {
    for (const auto* node : program.nodes(kui::AccessRole::button, "Add"))
        if (node->info.label.view() == "Add")
            return program.click_node(node);
    return false;
}

std::vector<saved::PersistedTelemetryWidget> page_widgets(RoadProgram& program) {
    std::vector<saved::PersistedTelemetryWidget> out;
    auto page = testing::active_page(program);
    if (!page)
        return out;
    for (const auto& row : page->read(program.app()).to_persisted(program.app()).rows)
        if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value))
            out.insert(out.end(), widgets->widgets.begin(), widgets->widgets.end());
    return out;
}

// The amg outing opened on a new track of its own path.
void open_amg_on_its_own_track(RoadProgram& program) {
    program.launch_with({testing::testdata("ibt/amg.ibt")});
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return !outings(program).empty(); }));
}

// An empty page of its own, so the widgets have its rows to themselves.
void add_empty_page(RoadProgram& program) {
    const auto add_page = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_FALSE(add_page.empty());
    ASSERT_TRUE(program.click_node(add_page.front()));
    ASSERT_TRUE(click_text_on_top(program, "Empty Page"));
    ASSERT_TRUE(program.settle_until([&] { return page_widgets(program).empty(); }));
}

struct DialogStep {
    const char* entry;
    const char* title;
    std::vector<std::pair<const char*, const char*>> channels;  // row label, channel
    std::size_t kind;  // the index of the saved widget's kind
};

TEST(AWidgetDialogsRoad, EveryKindIsAddedThroughItsDialogAndKeptWithTheWorkspace) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_NO_FATAL_FAILURE(open_amg_on_its_own_track(program));
    const auto laps = testing::laps_of(program, outings(program)[0]);
    ASSERT_FALSE(laps.empty());
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_NO_FATAL_FAILURE(add_empty_page(program));

    const std::vector<DialogStep> steps = {
        {"Value", "Add Value", {{"Channel", "Speed"}}, 1},
        {"Histogram", "Add Histogram", {{"Channel", "Speed"}}, 3},
        {"Scatter plot",
         "Add Scatter Plot",
         {{"Horizontal Channel", "Speed"}, {"Vertical Channel", "Throttle"}},
         4},
        {"Track map", "Add Track Map", {}, 5},
        {"Stint trace", "Add stint trace", {{"Channel", "Speed"}}, 6},
        {"Lap trend", "Add lap trend", {{"Channel", "Throttle"}}, 6},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DialogStep& step = steps[i];
        SCOPED_TRACE(step.entry);
        ASSERT_TRUE(open_widget_entry(program, step.entry));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text(step.title); }));
        for (const auto& [label, channel] : step.channels)
            ASSERT_TRUE(choose_channel(program, label, channel)) << label;
        program.screenshot(std::string("widget_dialog_") + std::to_string(i + 1));
        ASSERT_TRUE(click_add(program));
        ASSERT_TRUE(program.settle_until([&] { return !program.shows_text(step.title); }))
            << "the dialog closed";
        const auto widgets = page_widgets(program);
        ASSERT_EQ(widgets.size(), i + 1);
        EXPECT_EQ(widgets.back().value.index(), step.kind);
    }
    program.settle();
    program.screenshot("widget_dialogs_page");

    // The workspace keeps them, each under its kind's tag.
    const std::string kept = testing::kept_workspace(program).dump();
    for (const char* tag : {"\"type\":\"value\"", "\"type\":\"histogram\"", "\"type\":\"scatter\"",
                            "\"type\":\"track_map\"", "\"type\":\"stint\""})
        EXPECT_NE(kept.find(tag), std::string::npos) << tag;

    // The headers offer Expand and Remove (shown while the pointer is over a widget): Expand
    // gives the lowest widget the page, its Minimize gives the page back, and Remove takes it off.
    const kui::TextPrimitive* title = program.find_text("Speed Histogram");
    ASSERT_NE(title, nullptr);
    const QPoint over_histogram(static_cast<int>(title->origin.x + 40),
                                static_cast<int>(title->origin.y + 40));
    program.move(over_histogram);
    program.settle();
    program.screenshot("widget_header_actions");
    auto lowest_button = [&](std::string_view label) -> const kui::Window::AccessNode* {
        const kui::Window::AccessNode* found = nullptr;
        for (const auto* node : program.nodes(kui::AccessRole::button, label))
            if (node->info.label.view() == label &&
                (!found || node->bounds.origin.y > found->bounds.origin.y))
                found = node;
        return found;
    };
    // The buttons are named without the key binding their tooltips show.
    ASSERT_TRUE(program.click_node(lowest_button("Expand")));
    ASSERT_TRUE(program.settle_until([&] {
        return testing::active_page(program)->read(program.app()).selected_item.has_value();
    }));
    program.screenshot("widget_expanded");
    ASSERT_TRUE(program.click_node(lowest_button("Minimize")));
    ASSERT_TRUE(program.settle_until(
        [&] { return !testing::active_page(program)->read(program.app()).selected_item; }));
    const std::size_t shown = page_widgets(program).size();
    program.move(over_histogram);
    ASSERT_TRUE(program.click_node(lowest_button("Remove")));
    ASSERT_TRUE(program.settle_until([&] { return page_widgets(program).size() == shown - 1; }));
}

// The three widgets whose dialogs ask only for channels are added by keyboard: the person
// opens each picker, types the channel's name and presses Enter, and the dialog's Add takes the
// widget with the typed channels.
TEST(AWidgetDialogsRoad, ChannelsTypedAndTakenWithEnterAddTheWidget) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_NO_FATAL_FAILURE(open_amg_on_its_own_track(program));
    ASSERT_NO_FATAL_FAILURE(add_empty_page(program));

    struct TypedStep {
        const char* entry;
        const char* title;
        std::vector<std::pair<const char*, const char*>> channels;  // row label, typed name
        const char* suggested_name;  // the name the dialog suggests for the typed channels
    };
    const std::vector<TypedStep> steps = {
        {"Histogram", "Add Histogram", {{"Channel", "Speed"}}, "Speed Histogram"},
        {"Scatter plot",
         "Add Scatter Plot",
         {{"Horizontal Channel", "Speed"}, {"Vertical Channel", "Throttle"}},
         "Throttle vs Speed"},
        {"Stint trace", "Add stint trace", {{"Channel", "Speed"}}, "Speed"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TypedStep& step = steps[i];
        SCOPED_TRACE(step.entry);
        ASSERT_TRUE(open_widget_entry(program, step.entry));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text(step.title); }));
        for (const auto& [label, channel] : step.channels) {
            ASSERT_TRUE(type_channel(program, label, channel)) << label;
            EXPECT_TRUE(orsolt::ui::GlobalState::global(program.app()).open_popups.empty())
                << "Enter took the row and closed the list";
        }
        EXPECT_TRUE(program.shows_text(step.suggested_name));
        program.screenshot(std::string("typed_channel_dialog_") + std::to_string(i + 1));
        ASSERT_TRUE(click_add(program));
        ASSERT_TRUE(program.settle_until([&] { return !program.shows_text(step.title); }))
            << "Add took the widget and closed the dialog";
        ASSERT_EQ(page_widgets(program).size(), i + 1);
    }
}

// With the channel taken by Enter, the picker is closed and keeps the focus: the next Enter is
// the dialog's, and Add takes the widget without a click.
TEST(AWidgetDialogsRoad, EnterOnTheClosedPickerConfirmsTheDialog) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_NO_FATAL_FAILURE(open_amg_on_its_own_track(program));
    ASSERT_NO_FATAL_FAILURE(add_empty_page(program));

    const std::vector<std::pair<const char*, const char*>> dialogs = {
        {"Value", "Add Value"}, {"Histogram", "Add Histogram"}};
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        const auto& [entry, title] = dialogs[i];
        SCOPED_TRACE(entry);
        ASSERT_TRUE(open_widget_entry(program, entry));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text(title); }));
        ASSERT_TRUE(type_channel(program, "Channel", "Speed"));
        ASSERT_TRUE(orsolt::ui::GlobalState::global(program.app()).open_popups.empty());
        program.key(Qt::Key_Return);
        ASSERT_TRUE(program.settle_until([&] { return !program.shows_text(title); }))
            << "the second Enter added the widget and closed the dialog";
        ASSERT_EQ(page_widgets(program).size(), i + 1);
        EXPECT_TRUE(orsolt::ui::GlobalState::global(program.app()).open_popups.empty())
            << "no list is left open behind the closed dialog";
    }
}

}  // namespace
}  // namespace kelvanor::desk
