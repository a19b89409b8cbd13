// Loading a file again with the channel configuration a workspace saved for it.
#include "kelvanor-desk/files_panel/load_remembered.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

// Loads one recording into a fresh files panel together with a channel configuration and checks
// which configuration the outing ends up with. completed_configuration builds a complete
// configuration that binds one role more than the file's initial choices; the tests pass it on
// unchanged, or with its channel names replaced by one the file lacks. A configuration that no
// longer fits gives way to another binding or, when the load is given an offer callback, the file
// is offered and nothing is added. Results arrive through callbacks, so w.settle() has to run
// before they are checked.
const std::filesystem::path configured_vbo =
    std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run01_KO.vbo";

// The file's choices completed with each row's default unit, and one more role bound.
telemetry::Configuration completed_configuration(const telemetry::TelemetryFile& file,
                                                 const kui::App& app) {
    ChannelChoices choices = initial_channel_choices(file, false, app);
    const auto channels = telemetry::ImportSource::of_file(file).channels;
    bool added = false;
    for (const PredefinedChannelRow& row : predefined_channel_rows()) {
        if (!choices.assigned(row.channel)) {
            // Binds at most one extra role: the first unassigned row that is optional and has a
            // default unit gets the file's last channel. Later unassigned rows are skipped, since
            // they have no channel to give a unit to. Without the extra role the result could
            // equal what the file gets by itself, and the tests could not tell the two apart.
            if (row.required || !row.default_unit || added || channels.empty())
                continue;
            choices.select_channel(row.channel, channels.back(), file);
            added = true;
        }
        choices.select_source_unit(row.channel, row.default_unit);
    }
    choices.select_time_unit(telemetry::TimeUnit::Seconds);
    // EXPECT instead of ASSERT, because an ASSERT macro returns without a value and this function
    // must return one.
    EXPECT_TRUE(added && choices.complete());
    return choices.configuration();
}

TEST(LoadWithConfiguration, TheSavedConfigurationBindsTheFileAndOneThatNoLongerFitsGivesWay) {
    auto plain = telemetry::open_telemetry_file(configured_vbo);
    ASSERT_TRUE(plain.has_value());
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "fits" : "no longer fits");
        testing::PanelWindow w;
        telemetry::Configuration saved = completed_configuration(*plain, w.app);
        auto configured = telemetry::apply_configuration(saved, *plain);
        ASSERT_TRUE(configured.has_value());
        // Taken before the names are replaced below, so in both passes it describes the file as
        // the intact configuration binds it.
        const auto bound = telemetry::Configuration::of_file(*configured);
        if (!fits)
            for (auto& [role, assignment] : saved.assignments)
                if (assignment.channel_name())
                    assignment = telemetry::LabeledChannelAssignment::explicit_choice(
                        telemetry::ChannelName("", "no such channel"));
        std::optional<LoadFileResult> result;
        load_telemetry_file_with_configuration(w.app, configured_vbo, saved,
                                               [&](LoadFileResult r) { result = std::move(r); });
        w.settle();
        ASSERT_TRUE(result && result->has_value());
        ASSERT_EQ(w.state().outings.size(), 1u);
        const auto now =
            telemetry::Configuration::of_file(*w.app.read(w.state().outings[0]).telemetry);
        // When the names no longer fit, the file still loads but must come out with a different
        // binding, so the comparison has to be false in that pass.
        EXPECT_EQ(now == bound, fits);
    }
}

// A file that must have its channels configured, with no saved configuration that binds it, is
// offered for configuration instead of being added; its load reports nothing until the offer
// does, with the load's own `done`.
TEST(LoadWithConfiguration, AFileNothingSavedConfiguresIsOfferedForConfiguration) {
    auto plain = telemetry::open_telemetry_file(configured_vbo);
    ASSERT_TRUE(plain.has_value());
    for (const bool with_saved : {false, true}) {
        SCOPED_TRACE(with_saved ? "a saved configuration that no longer fits" : "none saved");
        testing::PanelWindow w;
        std::vector<std::filesystem::path> offered;
        LoadFileDone handed_on;
        const OfferChannelConfiguration offer = [&](telemetry::FileHandle file,
                                                    std::filesystem::path path, LoadFileDone done,
                                                    kui::App&) {
            EXPECT_TRUE(file);
            offered.push_back(std::move(path));
            handed_on = std::move(done);
        };
        bool reported = false;
        const auto done = [&](LoadFileResult) { reported = true; };
        if (with_saved) {
            telemetry::Configuration saved = completed_configuration(*plain, w.app);
            for (auto& [role, assignment] : saved.assignments)
                if (assignment.channel_name())
                    assignment = telemetry::LabeledChannelAssignment::explicit_choice(
                        telemetry::ChannelName("", "no such channel"));
            load_telemetry_file_with_configuration(w.app, configured_vbo, saved, done, offer);
        } else {
            load_telemetry_file_as_remembered(w.app, configured_vbo, done, offer);
        }
        w.settle();
        // Comparing the whole list checks the path and also that the offer was made exactly once.
        EXPECT_EQ(offered, std::vector<std::filesystem::path>{configured_vbo});
        EXPECT_FALSE(reported);
        EXPECT_TRUE(w.state().outings.empty());
        // The callback has to be present before it is called below, where it must reach the same
        // reported flag that the load has left untouched.
        ASSERT_TRUE(handed_on);
        handed_on(std::unexpected(std::string("not configured")));
        EXPECT_TRUE(reported) << "the offer reports through the load's own done";
    }
}

}  // namespace
}  // namespace kelvanor::desk
