// Connecting the real assistant clients to this installation, run offline against a scratch
// home folder: the programs found on the PATH, the plugin and skills as the clients themselves
// list and install them, and the texts of the outcomes.

#include "kelvanor-desk/bridge/assistant_setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "kelvanor-application/assistants/client_commands.hpp"
#include "kelvanor-application/assistants/setup_verification.hpp"
#include "kelvanor-application/assistants/skill_files.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;

// The requests below name kelvanor_desk in this folder, and the launcher test expects kelvanor_mcp
// from it.
const fs::path programs_folder = KELVANOR_PROGRAMS_FOLDER;
const fs::path clients = KELVANOR_ASSISTANT_CLIENTS;

// Any client other than ClaudeCode gets the Codex path. Both paths name Linux x64 builds, so on
// another platform the files are not found and the fixture skips its tests.
fs::path client_binary(CliClient client) {
    return client == CliClient::ClaudeCode
               ? clients / "@anthropic-ai/claude-code-linux-x64/claude"
               : clients / "@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
}

// Sets an environment variable for the life of the value, restoring what was there.
class ScopedVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive this object; the tests pass
    // string literals.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string before setenv runs, because the memory getenv
        // points to may change with the variable.
        if (const char* old = getenv(name))
            saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, since programs
    // can tell the two apart.
    ~ScopedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps after another value had been set,
    // so copying is ruled out.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A scratch HOME (and data folder) and a PATH of one absolute folder holding both clients, and
// one relative entry holding programs of the same names that must never run.
class AssistantClients : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip comes before the folder or the environment is touched. GoogleTest still calls
        // TearDown after it, with nothing set up to undo.
        for (CliClient client : {CliClient::ClaudeCode, CliClient::Codex})
            if (!fs::exists(client_binary(client)))
                GTEST_SKIP() << "scripts/setup installs the assistant clients";
        // Has to be read before the working directory moves to the scratch home below.
        saved_cwd_ = fs::current_path();
        bin_ = home_.path() / "bin";
        fs::create_directories(bin_);
        // The links give the clients the plain command names that a PATH lookup searches for.
        fs::create_symlink(client_binary(CliClient::ClaudeCode), bin_ / "claude");
        fs::create_symlink(client_binary(CliClient::Codex), bin_ / "codex");
        fs::create_directories(home_.path() / "relative");
        for (const char* name : {"claude", "codex"}) {
            const fs::path decoy = home_.path() / "relative" / name;
            // The decoy leaves a marker at an absolute path, so a run is noticed whatever
            // directory it was started in. The temporary stream is closed at the end of this
            // statement, before the permissions are set.
            std::ofstream(decoy) << "#!/bin/sh\ntouch " << (home_.path() / "decoy-ran").string()
                                 << "\n";
            fs::permissions(decoy, fs::perms::owner_all);
        }
        // The relative PATH entry is resolved against the working directory, so without this step
        // the decoys would not be found and the tests would prove nothing about them.
        fs::current_path(home_.path());
        home_variable_.emplace("HOME", home_.path().string());
        data_variable_.emplace("XDG_DATA_HOME", (home_.path() / "data").string());
        // The relative entry stands first: a lookup that accepted it would reach a decoy before
        // the real client. The system folders stay at the end for the tools that the clients and
        // scripts call, touch among them.
        path_variable_.emplace("PATH", "relative:" + bin_.string() + ":/usr/bin:/bin");
    }
    // Undoes SetUp in reverse. Resetting an optional that was never filled does nothing, which
    // covers a skipped test.
    void TearDown() override {
        path_variable_.reset();
        data_variable_.reset();
        home_variable_.reset();
        // An empty path means SetUp stopped before saving it. Otherwise the process has to leave
        // the scratch home here, while home_ still exists.
        if (!saved_cwd_.empty())
            fs::current_path(saved_cwd_);
    }
    // Describes a complete installation. Each client gets its own folder under assistants, and
    // installed_copy counts on that common parent to tell these files from the client's own copy.
    CliSetupRequest request(CliClient client) const {
        CliSetupRequest request;
        request.client = client;
        request.installation_folder = programs_folder;
        request.application = programs_folder / "kelvanor_desk";
        request.client_folder =
            home_.path() / "assistants" / application::client_command_name(plugin_client(client));
        return request;
    }
    SetupOutcome install(CliClient client) const {
        return install_cli_plugin(request(client), Json::object());
    }
    // A listing that fails is recorded as a test failure and comes back as null JSON, so callers
    // can go on without a check of their own.
    Json plugins(CliClient client) const {
        auto listed = application::list_client_plugins(
            bin_ / application::client_command_name(plugin_client(client)));
        EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().message);
        return listed ? *listed : Json(nullptr);
    }
    // Where the client put its installed copy of the plugin: the location its listing names,
    // else the folder of the package record it copied outside the marketplace folders.
    fs::path installed_copy(CliClient client) const {
        const Json listing = plugins(client);
        // The entry points into listing, which therefore has to stay a named local for as long as
        // the entry is used.
        const Json* entry = application::find_plugin_entry(listing, plugin_client(client));
        if (!entry)
            return {};
        // The clients' listings are not assumed to agree on the key, so both spellings are tried
        // in this order; a value that is not a string is passed over.
        for (const char* key : {"installPath", "installedPath"})
            if (entry->contains(key) && (*entry)[key].is_string())
                return (*entry)[key].get<std::string>();
        const fs::path marketplaces = home_.path() / "assistants";
        // The files under assistants belong to the setup and would match as well, so they are left
        // out by path prefix. What remains is a record that the client copied for itself, and its
        // folder is the answer.
        for (const auto& file : fs::recursive_directory_iterator(home_.path()))
            if (file.path().filename() == application::package_record_path &&
                !file.path().string().starts_with(marketplaces.string()))
                return file.path().parent_path();
        // An empty path means that no copy was found; the install test asserts on it before it
        // builds any path from the result.
        return {};
    }
    bool decoy_ran() const { return fs::exists(home_.path() / "decoy-ran"); }

    testing::TempFolder home_;
    fs::path bin_;

  private:
    // Optional, because the variables are to change only after SetUp has decided not to skip, and
    // TearDown has to restore them at a chosen moment.
    std::optional<ScopedVariable> home_variable_, data_variable_, path_variable_;
    fs::path saved_cwd_;
};

// Both names also exist in the relative folder, earlier on the PATH, so getting the bin_ paths
// shows that the entry was passed over and not merely missed. The marker check adds that looking a
// program up did not start a decoy.
TEST_F(AssistantClients, OnlyTheAbsolutePathEntriesAreProbed) {
    EXPECT_EQ(find_cli_program(CliClient::ClaudeCode), bin_ / "claude");
    EXPECT_EQ(find_cli_program(CliClient::Codex), bin_ / "codex");
    EXPECT_FALSE(decoy_ran());
}

// Each client lists the plugin once installed, holds its skills and its server launcher, takes
// a second install as a fresh one and forgets the plugin when it is removed.
TEST_F(AssistantClients, EachClientInstallsThePluginWithItsSkillsAndRemovesIt) {
    struct Case {
        CliClient client;
        std::string installed_message;
        std::string removed_message;
    };
    const Case cases[] = {
        {CliClient::ClaudeCode, "Start a new Claude Code session to use Kelvanor.",
         "Start a new Claude Code session to finish removing the connection."},
        {CliClient::Codex,
         "Start a new Codex session. In ChatGPT Desktop, restart the app and enable Kelvanor in "
         "Work/Codex > Plugins Directory.",
         "In ChatGPT Desktop, restart and remove Kelvanor from the Plugins Directory."},
    };
    // Both clients run in the same scratch home, one after the other, so the Codex round starts
    // from what the Claude Code round left after its removal.
    for (const Case& c : cases) {
        const std::string name(cli_client_name(c.client));
        const SetupOutcome installed = install(c.client);
        // An assertion and not an expectation: without an installed plugin the rest of the round
        // would only report follow-on failures.
        ASSERT_EQ(installed.kind, SetupOutcomeKind::Done) << name << ": " << installed.message;
        EXPECT_EQ(installed.message, c.installed_message);
        EXPECT_EQ(installed.program,
                  bin_ / application::client_command_name(plugin_client(c.client)));
        EXPECT_TRUE(application::plugin_is_listed(plugins(c.client))) << plugins(c.client).dump();

        const fs::path copy = installed_copy(c.client);
        ASSERT_FALSE(copy.empty()) << name << ": " << plugins(c.client).dump();
        for (const auto& skill : application::skill_documents())
            EXPECT_TRUE(fs::is_regular_file(copy / "skills" / skill.name / "SKILL.md"))
                << name << " " << skill.name;
        // The launcher in the client's copy must name the server program of the requested
        // installation folder, or the client would start something else or nothing.
        std::ifstream launcher(copy / ".mcp.json");
        const std::string launcher_text{std::istreambuf_iterator<char>(launcher), {}};
        EXPECT_NE(launcher_text.find((programs_folder / "kelvanor_mcp").string()),
                  std::string::npos)
            << launcher_text;

        // Nothing is removed in between, so this runs over an existing installation and must still
        // end as Done.
        const SetupOutcome again = install(c.client);
        EXPECT_EQ(again.kind, SetupOutcomeKind::Done) << name << ": " << again.message;

        const SetupOutcome removed = remove_cli_plugin(request(c.client));
        EXPECT_EQ(removed.kind, SetupOutcomeKind::Done) << name << ": " << removed.message;
        EXPECT_EQ(removed.message, c.removed_message);
        EXPECT_FALSE(application::plugin_is_listed(plugins(c.client)));
        // The first removal has emptied the listing, so the same request must now be told apart
        // from a successful removal by its kind and its message.
        const SetupOutcome nothing = remove_cli_plugin(request(c.client));
        EXPECT_EQ(nothing.kind, SetupOutcomeKind::NothingToRemove);
        EXPECT_EQ(nothing.message, "There was nothing to remove from " + name + ".");
    }
    // Covers the whole sequence of installs, listings and removals for both clients.
    EXPECT_FALSE(decoy_ran());
}

TEST_F(AssistantClients, AnInstallationWithoutItsServerOrWithoutAClientTellsTheUserWhatToDo) {
    CliSetupRequest broken = request(CliClient::ClaudeCode);
    // The scratch home exists but holds none of the companion programs, so the request fails
    // because of its contents and not because of a bad path.
    broken.installation_folder = home_.path();
    const SetupOutcome missing = install_cli_plugin(broken, Json::object());
    EXPECT_EQ(missing.kind, SetupOutcomeKind::Failed);
    EXPECT_EQ(missing.message, missing_companions_message);
    // Together with the next check this holds the install to an order: the companions are looked
    // for before the client is called or its folder is written.
    EXPECT_FALSE(application::plugin_is_listed(plugins(CliClient::ClaudeCode)))
        << "nothing was installed";
    EXPECT_FALSE(fs::exists(broken.client_folder)) << "nor written";

    // Drops bin_ and the decoys from the PATH for the rest of this test. It is destroyed at the
    // end of the body, before TearDown restores the outer value, so the two nest properly. A codex
    // installed in /usr/bin or /bin would make the checks below fail.
    const ScopedVariable no_clients("PATH", "/usr/bin:/bin");
    const SetupOutcome no_client = install(CliClient::Codex);
    EXPECT_EQ(no_client.kind, SetupOutcomeKind::NeedsUser);
    EXPECT_EQ(no_client.message, "Install or update Codex, then try again.");
    EXPECT_EQ(no_client.program, std::nullopt);
    // Removing without a client has its own text, different from the one for a client that is
    // present but has no plugin.
    EXPECT_EQ(remove_cli_plugin(request(CliClient::Codex)).message,
              "Codex isn't installed, so there was nothing to remove.");
}

// Nothing answers on a folder's endpoint here: the plugin is then written with a null
// capability listing rather than not at all.
TEST_F(AssistantClients, AnInstallationThatDoesNotAnswerHasNoCapabilityListing) {
    EXPECT_EQ(own_capability_listing(home_.path()), Json(nullptr));
}

TEST(AssistantSetupRow, ARunningSetupShowsWorkingOnlyOnItsOwnRow) {
    kui::TestApp test;
    // The running set holds only the id of the claude family; labels and menus read it from the
    // app's globals, so no real setup has to be started.
    test.app().set_global(AssistantSetupUi{.running = {"claude"}});
    EXPECT_EQ(assistant_install_button_label(test.app(), AssistantFamily::claude), "Working\u2026");
    EXPECT_EQ(assistant_install_button_label(test.app(), AssistantFamily::chatgpt), "Install");
    EXPECT_EQ(assistant_install_button_id(AssistantFamily::chatgpt), "install-chatgpt");
    for (AssistantFamily family : {AssistantFamily::claude, AssistantFamily::chatgpt}) {
        // The menu keeps the same two items in the same order whether or not a setup runs; only
        // their disabled state differs between the families.
        const auto menu = assistant_setup_menu(family, orsolt::ui::PopupMenu{}, test.app());
        ASSERT_EQ(menu.items().size(), 2U);
        EXPECT_EQ(menu.items()[0].text, kui::SharedString("Repair or update"));
        EXPECT_EQ(menu.items()[1].text, kui::SharedString("Remove"));
        for (const auto& item : menu.items())
            EXPECT_EQ(item.disabled, family == AssistantFamily::claude)
                << "a press while the setup runs would change nothing";
    }
}

TEST(AssistantSetupNotification, FailuresShowTheirFirstLineCutTo240Characters) {
    // Repeats a piece by count, not by byte, so a piece of several bytes gives that many
    // characters: 300 times a two-byte letter is 300 characters in 600 bytes.
    const auto repeated = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Case {
        std::string message;
        std::string body;
    };
    // The first case skips two blank lines and drops the carriage return at the end of the line it
    // shows. In the mixed case 239 letters and 3 euro signs make 242 characters, so the cut at 240
    // keeps one euro sign whole. The last case is 240 characters of four bytes each, 960 bytes,
    // and stays uncut.
    const std::vector<Case> cases = {
        {"\n  \r\nThe client refused.\r\nmore", "The client refused."},
        {"", std::string(setup_failure_fallback)},
        {" \n\t\n", std::string(setup_failure_fallback)},
        // A line of no-break spaces is blank too.
        {"\u00a0\u3000\nDenied", "Denied"},
        {std::string(300, 'x'), std::string(240, 'x')},
        // Characters are counted, not bytes, and a cut never splits one.
        {repeated("\u00e9", 300), repeated("\u00e9", 240)},
        {std::string(239, 'x') + repeated("\u20ac", 3), std::string(239, 'x') + "\u20ac"},
        {repeated("\U0001F3C1", 240), repeated("\U0001F3C1", 240)},
    };
    for (const Case& c : cases) {
        // The message travels the same way as a real failure, wrapped in an application error and
        // a failed outcome, so the trimming is tested where the user would see it.
        const auto note =
            setup_outcome_notification(SetupOutcome::failed(application::ApplicationError::make(
                                           application::ErrorCode::unavailable, c.message)),
                                       "Codex", AssistantFamily::chatgpt, false);
        EXPECT_EQ(note.message, kui::SharedString(c.body)) << c.message;
    }
}

TEST(AssistantSetupNotification, EachOutcomeHasItsTitleAndKind) {
    using K = orsolt::ui::NotificationKind;
    struct Case {
        SetupOutcomeKind kind;
        bool remove;
        std::string title;
        K shown;
        bool retry;
    };
    // The retry column is true for NeedsUser and Failed, where trying again can help, and false
    // for Done and NothingToRemove. The remove flag changes the title but neither the kind nor the
    // retry.
    const std::vector<Case> cases = {
        {SetupOutcomeKind::Done, false, "Kelvanor installed for Codex", K::Success, false},
        {SetupOutcomeKind::Done, true, "Kelvanor removed from Codex", K::Success, false},
        {SetupOutcomeKind::NeedsUser, false, "Finish installing Kelvanor in Codex", K::Warning,
         true},
        {SetupOutcomeKind::NeedsUser, true, "Finish removing Kelvanor from Codex", K::Warning,
         true},
        {SetupOutcomeKind::NothingToRemove, true, "Kelvanor isn't installed in Codex", K::Info,
         false},
        {SetupOutcomeKind::Failed, false, "Could not install Kelvanor for Codex", K::Error, true},
        {SetupOutcomeKind::Failed, true, "Could not remove Kelvanor for Codex", K::Error, true},
    };
    for (const Case& c : cases) {
        SetupOutcome outcome{.kind = c.kind, .message = "m", .program = {}, .error = {}};
        // A failed outcome is built from an error as in real use, with a blank first line, so this
        // test also sees the message shortened to its first line with text.
        if (c.kind == SetupOutcomeKind::Failed)
            outcome = SetupOutcome::failed(application::ApplicationError::make(
                application::ErrorCode::unavailable, "\nfirst line\nsecond"));
        const auto note =
            setup_outcome_notification(outcome, "Codex", AssistantFamily::chatgpt, c.remove);
        EXPECT_EQ(note.title, kui::SharedString(c.title));
        EXPECT_EQ(note.kind, c.shown) << c.title;
        // An action builder is how a notification offers its retry, so its presence is compared
        // with the expected flag.
        EXPECT_EQ(note.action_builder != nullptr, c.retry) << c.title;
        // Outcomes that did not fail show their message unchanged, here the single letter given
        // above.
        EXPECT_EQ(note.message,
                  kui::SharedString(c.kind == SetupOutcomeKind::Failed ? "first line" : "m"));
        // The key comes from the family and not from the client name Codex, and it is the same for
        // each outcome in the table.
        EXPECT_EQ(note.key.element_id, std::optional<std::string>("chatgpt"));
    }
}

}  // namespace
}  // namespace kelvanor::desk
