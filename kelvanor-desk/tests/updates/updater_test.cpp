// The updater as the program runs it: its status from the installed copy, checks against a feed
// served on this machine, the notifications of manual checks and the status line.

#include "kelvanor-desk/updates/updater.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#include "kelvanor-desk/updates/update_notifications.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/design_tokens.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "state/state_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "updates/local_http_server.hpp"
#include "updates/test_signer.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
namespace s = update_status;

TEST(UpdateStatusText, NamesEachStatusWithTheTimeSinceTheCheck) {
    // Taken once and passed in, so the ages are exact and 59 s and 60 s fall on either side of the
    // minute.
    const WallClock::time_point now = WallClock::now();
    struct Case {
        UpdateStatus status;
        // Empty means that no time of a check is known, and the text then leaves the age out or
        // says "just now".
        std::optional<std::chrono::seconds> checked_ago;
        std::string text;
    };
    // Ages are rounded down to the largest unit that fits: 60 s is 1 min, 3,600 s is 1 h, 7,200 s
    // is 2 h and 86,400 s is 1 days. A failure's own reason does not appear in the line; the
    // reason of Unavailable is the whole line.
    const std::vector<Case> cases = {
        {s::Unavailable{"Only installed copies of Kelvanor update automatically."},
         {},
         "Only installed copies of Kelvanor update automatically."},
        {s::Idle{}, {}, "Kelvanor checks for updates automatically."},
        {s::Checking{}, {}, "Checking for updates…"},
        {s::Downloading{"0.3.0", 42}, {}, "Downloading 0.3.0… 42%"},
        {s::UpToDate{}, {}, "Up to date. Last checked just now."},
        {s::UpToDate{}, 59s, "Up to date. Last checked just now."},
        {s::UpToDate{}, 60s, "Up to date. Last checked 1 min ago."},
        {s::UpToDate{}, 3'600s, "Up to date. Last checked 1 h ago."},
        {s::UpToDate{}, 86'400s, "Up to date. Last checked 1 days ago."},
        {s::UpToDate{}, -10s, "Up to date. Last checked just now."},  // the clock went back
        {s::Ready{"0.3.0"}, {}, "Version 0.3.0 installs when you quit Kelvanor."},
        {s::Failed{"the signature has the wrong length"},
         {},
         "The last check failed. Kelvanor tries again later."},
        {s::Failed{"x"}, 7'200s, "The last check failed (2 h ago). Kelvanor tries again later."},
    };
    for (const Case& c : cases) {
        std::optional<WallClock::time_point> checked;
        if (c.checked_ago)
            checked = now - *c.checked_ago;
        EXPECT_EQ(update_status_text(c.status, checked, now), c.text);
    }
}

TEST(UpdateVersions, CompareTheirNumbersPartByPart) {
    EXPECT_TRUE(is_newer_version("0.3.0", "0.2.9"));
    // Compared as numbers, 10 is more than 9; compared as text, "0.10" would sort before "0.9.5".
    EXPECT_TRUE(is_newer_version("0.10", "0.9.5"));
    // A missing part counts as zero, so these two are equal and neither is newer.
    EXPECT_FALSE(is_newer_version("0.3", "0.3.0"));
    EXPECT_FALSE(is_newer_version("0.2.0", "0.3.0"));
    // Text that is not a version number does not count as newer, so such a release is not offered.
    EXPECT_FALSE(is_newer_version("latest", "0.1"));
}

// An empty window content with the root's layers over it, as the main window draws them.
struct Blank {
    kui::AnyElement render(kui::Window& window, kui::Context<Blank>& cx) {
        auto view = kui::div();
        view.relative_position().size_full();
        // The notification cards live in these layers, so the texts that drawn_lines() finds
        // depend on this call.
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

// A copy installed at version `installed`, a feed offering 0.3.0 on a local server, and the app
// whose main window takes the notifications. The copy reaches the feed as a user points it at
// another one: through KELVANOR_UPDATE_URL, which `config` gives as the process would read it.
struct InstalledProgram {
    testing::TestSigner signer;
    testing::LocalHttpServer server;
    // Kept as a member because config() hands out a pointer into it, and declared after the server
    // because its value comes from there.
    std::string feed_variable = server.base_address();
    testing::TemporaryFolder folder;
    std::string package = std::string(300'000, 'k');
    kui::TestApp t;
    kui::WindowHandle window;

    // The installed copy follows the stable channel. Signing the same feed for another channel
    // therefore makes the check fail on the signature while everything else stays valid.
    explicit InstalledProgram(std::string_view installed = "0.2.0",
                              std::string_view signed_channel = "stable") {
        // Names the real hash and size of the package, so the download passes its checks unless a
        // test replaces a route.
        const std::string feed =
            testing::feed_with(testing::app_id, "Kelvanor-0.3.0.pkg",
                               telemetry::to_hex(telemetry::sha256(package)), package.size());
        server.add("/kelvanor/linux/releases.stable.json", {200, feed});
        server.add("/kelvanor/linux/releases.stable.json.sig",
                   {200, signer.sign(feed, signed_channel)});
        server.add("/kelvanor/linux/Kelvanor-0.3.0.pkg", {200, package});
        std::ofstream(folder.path() / "kelvanor-install.json")
            << R"({"application_id":")" << testing::app_id << R"(","version":")" << installed
            << R"(","channel":"stable"})";
        t.app().set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(t.app());
        kui::WindowOptions options;
        options.size = {800, 300};
        // The content is wrapped in a Root, which the notifications need to have a place in the
        // window.
        window = *t.app().open_window(options, [](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(Blank{})), w, a));
        });
    }
    // An empty key means the signer's own, so a test that wants a blank key has to set the field
    // afterwards. The result points into feed_variable and must not outlive this program. The
    // built-in address is empty, which leaves the variable as the one source of the feed.
    UpdateClientConfig config(std::string key = "") const {
        return {.public_key_text = key.empty() ? signer.public_key_text() : key,
                .manifest = folder.path() / "kelvanor-install.json",
                .environment_address = feed_variable.c_str(),
                .built_in_address = "",
                .download_folder = folder.path() / "updates"};
    }
    const Updater& updater() { return t.app().global<Updater>(); }
    // The lines the window draws once the cards have slid in, in drawing order; only
    // notifications draw any.
    std::vector<const kui::TextPrimitive*> drawn_lines() {
        // Twice the slide time takes the test clock past the animation, so the positions read are
        // the final ones. The lines returned belong to the window's scene; read them before
        // drawing again.
        t.advance_clock(orsolt::ui::notification_slide_out * 2);
        t.draw(window);
        return t.window(window).scene().all<kui::TextPrimitive>();
    }
    // Copies the texts out of the scene, so they stay usable after later draws.
    std::vector<std::string> drawn_texts() {
        std::vector<std::string> texts;
        for (const kui::TextPrimitive* line : drawn_lines())
            texts.emplace_back(line->line.text());
        return texts;
    }
    // Starts a check as the program does and returns when it has ended. Whether it is manual
    // decides whether its outcome may show a notification.
    void check(bool manual) {
        Updater::check_now(manual, t.app());
        wait_for_check();
    }
    void wait_for_check() {
        // The requests run in real time while the app's timers follow the test clock, so each turn
        // sleeps and then lets the app handle what has arrived. The loop gives up after 400 turns,
        // about four seconds, without failing by itself, so callers have to check the status.
        for (int turn = 0; turn < 400 && updater().checking; ++turn) {
            std::this_thread::sleep_for(10ms);
            t.run_until_parked();
        }
        t.draw(window);
    }
};

// A pinned channel wins over the installed one; with none pinned the installed channel holds.
TEST(Updater, TheChannelInForceIsThePinnedOneElseTheInstalledOne) {
    struct Case {
        std::optional<UpdateChannel> pinned;
        std::optional<UpdateChannel> installed;
        UpdateChannel in_force;
    };
    // The third case pins stable over an installed beta, so a pin can also lead back to the
    // quieter channel. With neither given, stable is the default.
    const Case cases[] = {
        {std::nullopt, UpdateChannel::beta, UpdateChannel::beta},
        {std::nullopt, UpdateChannel::stable, UpdateChannel::stable},
        {UpdateChannel::stable, UpdateChannel::beta, UpdateChannel::stable},
        {UpdateChannel::beta, UpdateChannel::stable, UpdateChannel::beta},
        {std::nullopt, std::nullopt, UpdateChannel::stable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effective_update_channel(c.pinned, c.installed), c.in_force);

    InstalledProgram program;
    Updater::install(program.window, program.config(), program.t.app());
    // The manifest says stable, so beta can come just from this assignment. It shows that the
    // overload taking the app reads the Updater.
    program.t.app().global_mut<Updater>().installed_channel = UpdateChannel::beta;
    EXPECT_EQ(effective_update_channel(program.t.app()), UpdateChannel::beta)
        << "no channel pinned in the settings";
}

TEST(Updater, StaysUnavailableWithoutAnInstalledCopyOrAUsableKey) {
    InstalledProgram program;
    UpdateClientConfig config = program.config();
    // The key is good here, so the refusal is due to the missing manifest alone.
    config.manifest = program.folder.path() / "missing.json";
    Updater::install(program.window, config, program.t.app());
    EXPECT_EQ(program.updater().status,
              UpdateStatus(s::Unavailable{std::string(only_installed_copies)}));
    // Installing again on the same app replaces the earlier status, so the second reason is seen
    // and not the first.
    Updater::install(program.window, program.config("not a key"), program.t.app());
    EXPECT_EQ(program.updater().status,
              UpdateStatus(s::Unavailable{std::string(update_key_invalid)}));
    // A manual check without a client must return without marking a check as running, since
    // nothing would ever end it.
    Updater::check_now(true, program.t.app());
    EXPECT_FALSE(program.updater().checking) << "no client, no check";
}

// A build without a release key has an invalid one; an installed copy of a build made without a
// feed address, whose address the environment does not name, cannot start its client. Both are
// errors.
TEST(Updater, ABuildWithoutAKeyOrAFeedIsUnavailableWithItsReason) {
    // Made before the program, so that it catches what the installation logs.
    testing::LogCapture log;
    InstalledProgram program;
    UpdateClientConfig no_key = program.config();
    no_key.public_key_text = " \n";
    UpdateClientConfig no_feed = program.config();
    std::ofstream(program.folder.path() / "no-feed.json")
        << R"({"application_id":")" << testing::app_id
        << R"(","version":"0.2.0","channel":"stable"})";
    // With no address in this manifest, no variable and an empty built-in address, the client has
    // nowhere to look, though its key and its manifest are valid.
    no_feed.manifest = program.folder.path() / "no-feed.json";
    no_feed.environment_address = nullptr;
    for (const auto& [config, reason, logged] :
         {std::tuple{no_key, update_key_invalid, "Update public key: "},
          std::tuple{no_feed, update_client_failed, "Update client: "}}) {
        Updater::install(program.window, config, program.t.app());
        EXPECT_EQ(program.updater().status, UpdateStatus(s::Unavailable{std::string(reason)}));
        // While the updater is unavailable, its status line is the reason itself.
        EXPECT_EQ(updater_status_text(program.t.app()), reason);
        // Searches inside the records, because the level is written before the message.
        EXPECT_TRUE(std::ranges::any_of(log.records(), [&](const std::string& record) {
            return record.find(logged) != std::string::npos;
        })) << logged;
    }
}

// Without the variable, an installed copy checks the build's own feed, also when its manifest
// names another address: a file beside the program does not choose the feed.
TEST(Updater, WithoutTheVariableACopyChecksTheBuildsFeedWhateverItsManifestNames) {
    InstalledProgram program;
    // The manifest's address does not lead to this program's server. If it were followed, the
    // check could not reach the release and would not end in Ready.
    std::ofstream(program.folder.path() / "elsewhere.json")
        << R"({"application_id":")" << testing::app_id
        << R"(","version":"0.2.0","channel":"stable","feed_address":"http://127.0.0.1:9"})";
    UpdateClientConfig config = program.config();
    config.manifest = program.folder.path() / "elsewhere.json";
    config.environment_address = nullptr;
    // The added slash must be trimmed: with it the request path would begin with two slashes and
    // match none of the server's routes.
    config.built_in_address = program.server.base_address() + "/";
    Updater::install(program.window, config, program.t.app());
    ASSERT_EQ(program.updater().status, UpdateStatus(s::Idle{}));
    program.check(true);
    EXPECT_EQ(program.updater().status, UpdateStatus(s::Ready{"0.3.0"}));
    // Reads the configuration compiled into this test program, not the one the fixture builds.
    EXPECT_FALSE(process_update_client_config().built_in_address.empty())
        << "the program is built with a feed of its own";
}

// The committed release key is 44 base64 characters and a line feed, and parses, and so does the
// key this build was made with. A build tree holds no installed copy: its programs make no update
// client, so nothing they run reaches the build's feed.
TEST(Updater, TheCommittedReleaseKeyParsesAndTheBuildTreeChecksNoFeed) {
    std::ifstream in(KELVANOR_RELEASE_PUBLIC_KEY_FILE, std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this must stop the test before back()
    // is called on it.
    ASSERT_EQ(committed.size(), 45U);
    EXPECT_EQ(committed.back(), '\n');
    const auto key = parse_release_public_key(committed);
    EXPECT_TRUE(key.has_value()) << key.error();
    const UpdateClientConfig config = process_update_client_config();
    const auto built = parse_release_public_key(config.public_key_text);
    EXPECT_TRUE(built.has_value()) << built.error();
    // Uses the real configuration of this process. Its key has just been shown to parse, so the
    // refusal is for the copy not being an installed one.
    const auto client = make_update_client(std::nullopt, config);
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(), only_installed_copies);
}

TEST(Updater, AManualCheckDownloadsTheNewerReleaseAndOffersARestart) {
    InstalledProgram program;
    Updater::install(program.window, program.config(), program.t.app());
    // Idle shows that the client was made; the later statuses could not be reached without it.
    ASSERT_EQ(program.updater().status, UpdateStatus(s::Idle{}));
    // Installed is 0.2.0 and offered is 0.3.0, so this one call goes through the feed, the
    // signature and the package.
    program.check(true);
    ASSERT_EQ(program.updater().status, UpdateStatus(s::Ready{"0.3.0"}));
    ASSERT_TRUE(program.updater().pending);
    EXPECT_EQ(std::filesystem::file_size(program.updater().pending->package),
              program.package.size());
    // In drawing order: the title, the second line, then the button's label.
    EXPECT_EQ(program.drawn_texts(),
              (std::vector<std::string>{"Kelvanor 0.3.0 is ready",
                                        "It installs when you quit Kelvanor.", "Restart now"}));
    // The count is remembered instead of written as a number, so the test does not depend on how
    // many requests a check takes.
    const int requests = program.server.requests();
    program.check(true);
    EXPECT_EQ(program.server.requests(), requests) << "no check while a release waits";
}

TEST(Updater, OnlyManualChecksTellThatNothingIsNewerOrThatTheCheckFailed) {
    struct Case {
        std::string_view installed;
        std::string_view signed_channel;
        bool manual;
        std::optional<std::string> title;
        bool failed;
    };
    // An installed 0.3.0 equals the offered release, so nothing is newer. For 0.2.0 the feed is
    // signed for beta while the copy checks stable, so verification fails. Each pair runs once by
    // hand and once automatically.
    const Case cases[] = {
        {"0.3.0", "stable", true, "Kelvanor is up to date", false},
        {"0.3.0", "stable", false, std::nullopt, false},
        {"0.2.0", "beta", true, "Could not check for updates", true},  // the wrong signature
        {"0.2.0", "beta", false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        InstalledProgram program(c.installed, c.signed_channel);
        Updater::install(program.window, program.config(), program.t.app());
        program.check(c.manual);
        const std::vector<std::string> texts = program.drawn_texts();
        if (c.title) {
            ASSERT_FALSE(texts.empty()) << c.installed << c.manual;
            // Compares just the first text, because the failure card has a second line below its
            // title.
            EXPECT_EQ(texts.front(), *c.title) << c.installed << c.manual;
        } else {
            EXPECT_TRUE(texts.empty()) << c.installed << c.manual;
        }
        // The status records the failure of an automatic check too; it is the notification alone
        // that is left out.
        EXPECT_EQ(std::holds_alternative<s::Failed>(program.updater().status), c.failed);
        EXPECT_FALSE(program.updater().pending);
        // A failed check counts as a check, so its time is set as well.
        EXPECT_TRUE(program.updater().last_checked);
    }
}

TEST(Updater, TheFirstAutomaticCheckComesAMinuteAfterStartAndThenEveryFourHours) {
    InstalledProgram program("0.3.0");  // up to date, so every check runs
    // Unlike Updater::install, which the other tests call, this also schedules the automatic
    // checks.
    start_updater(program.window, program.config(), program.t.app());
    program.t.advance_clock(59s);
    EXPECT_FALSE(program.updater().checking);
    EXPECT_EQ(program.server.requests(), 0) << "no check in the first minute";
    program.t.advance_clock(1s);
    // Reaching 60 s starts the check, but its requests need real time. The wait does not advance
    // the test clock, so the next check stays one full interval away.
    program.wait_for_check();
    const int requests = program.server.requests();
    EXPECT_GT(requests, 0);
    EXPECT_EQ(program.updater().status, UpdateStatus(s::UpToDate{}));
    // One second short of the interval must bring no request, and the second after it must. A
    // change of the interval does not break this test, as it uses the constant.
    program.t.advance_clock(update_check_interval - 1s);
    EXPECT_EQ(program.server.requests(), requests);
    program.t.advance_clock(1s);
    program.wait_for_check();
    EXPECT_GT(program.server.requests(), requests);
}

TEST(Updater, DownloadProgressReachesTheStatusAtMostEvery300Milliseconds) {
    InstalledProgram program;
    Updater::install(program.window, program.config(), program.t.app());
    // The status is set by hand, so the relay can be tested without a download and at exact times.
    program.t.app().global_mut<Updater>().status = s::Downloading{"0.3.0", 0};
    auto cell = std::make_shared<UpdateProgressCell>();
    relay_update_progress(cell, program.t.app());
    // std::get throws when the status is not Downloading, so this may be called just until the
    // status is set to Ready below.
    const auto shown = [&] { return std::get<s::Downloading>(program.updater().status).percent; };
    // The cell keeps a single value, so the seven writes leave 7 behind and the steps before it
    // are lost on purpose.
    for (std::uint16_t percent = 1; percent <= 7; ++percent)
        cell->percent = percent;
    program.t.run_until_parked();
    EXPECT_EQ(shown(), 0) << "each percent is not shown as it comes";
    // 299 ms is the last moment at which the old percent must still show; one more millisecond
    // completes the 300 and brings the 7.
    program.t.advance_clock(299ms);
    EXPECT_EQ(shown(), 0);
    program.t.advance_clock(1ms);
    EXPECT_EQ(shown(), 7) << "the latest percent wins";
    cell->percent = 40;
    program.t.advance_clock(300ms);
    EXPECT_EQ(shown(), 40);
    // Once the status has moved on, a late percent must not turn it back into Downloading. The 900
    // ms leave room for three more rounds of the relay.
    program.t.app().global_mut<Updater>().status = s::Ready{"0.3.0"};
    cell->percent = 90;
    program.t.advance_clock(900ms);
    EXPECT_EQ(program.updater().status, UpdateStatus(s::Ready{"0.3.0"}))
        << "the relay ends with the download";
}

TEST(Updater, FailedChecksAndDownloadsAreLoggedAsWarnings) {
    struct Case {
        std::string_view signed_channel;
        testing::Reply package_reply;
        std::string_view record;
    };
    // The first case fails on the signature, before the package is asked for. In the second the
    // feed verifies, and the package ends after 150,000 of its 300,000 bytes.
    const Case cases[] = {
        {"beta", testing::Reply::whole, "warning: Update check failed: "},
        {"stable", testing::Reply::truncated, "warning: Update download failed: "},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a record of the first cannot satisfy the second.
        testing::LogCapture log;
        InstalledProgram program("0.2.0", c.signed_channel);
        program.server.add("/kelvanor/linux/Kelvanor-0.3.0.pkg",
                           {200, program.package, c.package_reply});
        Updater::install(program.window, program.config(), program.t.app());
        // An automatic check shows no notification when it fails, which makes the log the place
        // where its reason can be read.
        program.check(false);
        ASSERT_TRUE(std::holds_alternative<s::Failed>(program.updater().status));
        EXPECT_TRUE(log.contains(c.record)) << c.record;
    }
}

// A drawn line's size, weight and colour against a type role of the design.
void expect_type(const kui::TextPrimitive& line, orsolt::ui::design::TypeRole role,
                 const kui::Window& window) {
    // The design gives sizes in pixels at its own rem, so they are scaled to the window's. If that
    // rem were 16 px, a 14 px role in a window with a rem of 20 px would be drawn at 14 / 16 * 20
    // = 17.5 px.
    const auto& spec = orsolt::ui::design::design_type_spec(role);
    EXPECT_FLOAT_EQ(line.line.font_size(),
                    spec.size_px / orsolt::ui::design::design_px_per_rem * window.rem_size())
        << line.line.text();
    // Guards the front() below. A failure here leaves this helper but not the test that called it.
    ASSERT_FALSE(line.line.runs().empty());
    EXPECT_EQ(line.line.runs().front().font.weight.value, static_cast<int>(spec.weight))
        << line.line.text();
}

// The x coordinate where a line's text ends, used to show that the button does not overlap the
// texts.
float right_of(const kui::TextPrimitive& line) {
    return line.origin.x + line.line.width();
}

// Each card is one row: the icon tinted for the outcome, the title over the second line in the
// smaller, muted label type, and the restart button last, beside the texts, not over them.
TEST(UpdateNotifications, EachCardIsTheIconTheTitleOverItsSecondLineAndTheButtonInARow) {
    namespace design = orsolt::ui::design;
    using orsolt::ui::IconName;
    struct Case {
        const char* name;  // also of the frame saved to look at
        std::string_view installed;
        std::string_view signed_channel;
        IconName::Value icon;
        const char* colour;
        bool second_line;
        bool button;
    };
    // These are the three outcomes of a manual check. The button appears just with a second line,
    // which the fixed index 2 for the button relies on.
    const Case cases[] = {
        {"up_to_date", "0.3.0", "stable", IconName::circle_check, "success", false, false},
        {"check_failed", "0.2.0", "beta", IconName::circle_x, "danger", true, false},
        {"ready", "0.2.0", "stable", IconName::circle_check, "success", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledProgram program(c.installed, c.signed_channel);
        Updater::install(program.window, program.config(), program.t.app());
        program.check(true);
        // This draws the frame that the icon search and the screenshot below use, so it has to
        // come before them.
        const auto lines = program.drawn_lines();
        kui::Window& window = program.t.window(program.window);
        // The two flags count as 0 or 1, giving 1, 2 and 3 lines for the three cases. The
        // assertion also guards the indexing below.
        ASSERT_EQ(lines.size(), 1U + c.second_line + c.button);

        const kui::SvgPrimitive* icon = nullptr;
        // Looks for the icon by its path, since a card may hold other drawings. A wrong icon
        // leaves the pointer null and stops the test.
        for (const kui::SvgPrimitive* svg : window.scene().all<kui::SvgPrimitive>())
            if (svg->path == IconName::path(c.icon))
                icon = svg;
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->color, design::design_color(c.colour));

        const kui::TextPrimitive& title = *lines[0];
        expect_type(title, design::TypeRole::T1, window);
        EXPECT_LE(icon->bounds.origin.x + icon->bounds.size.width, title.origin.x);
        // Becomes the end of the longer of the two texts, so the button is measured against both.
        float texts_right = right_of(title);
        if (c.second_line) {
            const kui::TextPrimitive& second = *lines[1];
            expect_type(second, design::TypeRole::L2, window);
            EXPECT_EQ(second.line.runs().front().color, design::design_color("muted"));
            EXPECT_FLOAT_EQ(second.origin.x, title.origin.x);
            EXPECT_GE(second.origin.y, title.origin.y + title.line_height) << "below the title";
            texts_right = std::max(texts_right, right_of(second));
        }
        if (c.button) {
            const kui::TextPrimitive& button = *lines[2];
            EXPECT_EQ(button.line.text(), "Restart now");
            EXPECT_GT(button.origin.x, texts_right) << "the button comes after the texts";
            // The button has to end inside the window, which is 800 wide.
            EXPECT_LT(right_of(button), window.viewport_size().width);
        }
        const std::string shot = std::string("update_notification_") + c.name + ".png";
        EXPECT_TRUE(testing::save_screenshot(window, program.t.app(), shot));
    }
}

TEST(Updater, RestartingWithoutAWaitingReleaseDoesNotQuit) {
    InstalledProgram program;
    Updater::install(program.window, program.config(), program.t.app());
    restart_to_update(program.t.app());
    // With nothing pending the request is dropped completely. A flag left set would make a later,
    // ordinary quit start the program again.
    EXPECT_FALSE(program.updater().restart_on_quit);
}

}  // namespace
}  // namespace kelvanor::desk
