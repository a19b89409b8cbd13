// Registering the MCP server with the real assistant clients, run offline against a scratch home
// folder: the programs found on the PATH, the commands' effect as the clients themselves report
// it, and the texts of the outcomes.

#include "kelvanor-desk/bridge/assistant_setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "state/state_fixture.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

const fs::path programs_folder = KELVANOR_PROGRAMS_FOLDER;
const fs::path clients = KELVANOR_ASSISTANT_CLIENTS;

fs::path client_binary(CliClient client) {
    return client == CliClient::ClaudeCode
               ? clients / "@anthropic-ai/claude-code-linux-x64/claude"
               : clients / "@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
}

// A scratch HOME and a PATH of one absolute folder holding both clients, and one relative entry
// holding programs of the same names that must never run.
class AssistantClients : public ::testing::Test {
  protected:
    void SetUp() override {
        for (CliClient client : {CliClient::ClaudeCode, CliClient::Codex})
            if (!fs::exists(client_binary(client)))
                GTEST_SKIP() << "scripts/setup installs the assistant clients";
        saved_home_ = getenv("HOME") ? getenv("HOME") : "";
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        saved_cwd_ = fs::current_path();
        bin_ = home_.path() / "bin";
        fs::create_directories(bin_);
        fs::create_symlink(client_binary(CliClient::ClaudeCode), bin_ / "claude");
        fs::create_symlink(client_binary(CliClient::Codex), bin_ / "codex");
        fs::create_directories(home_.path() / "relative");
        for (const char* name : {"claude", "codex"}) {
            const fs::path decoy = home_.path() / "relative" / name;
            std::ofstream(decoy) << "#!/bin/sh\ntouch " << (home_.path() / "decoy-ran").string()
                                 << "\n";
            fs::permissions(decoy, fs::perms::owner_all);
        }
        fs::current_path(home_.path());
        setenv("HOME", home_.path().c_str(), 1);
        setenv("PATH", ("relative:" + bin_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        if (saved_cwd_.empty())
            return;
        fs::current_path(saved_cwd_);
        setenv("HOME", saved_home_.c_str(), 1);
        setenv("PATH", saved_path_.c_str(), 1);
    }
    CliSetupRequest request(CliClient client) const {
        return {.client = client,
                .installation_folder = programs_folder,
                .application = programs_folder / "kelvanor_desk",
                .program = std::nullopt};
    }
    std::string run(CliClient client, std::vector<std::string> arguments) const {
        auto ran = run_assistant_cli(bin_ / cli_client_command(client), arguments);
        EXPECT_TRUE(ran.has_value());
        return ran ? ran->output : std::string();
    }
    bool decoy_ran() const { return fs::exists(home_.path() / "decoy-ran"); }

    testing::TempFolder home_;
    fs::path bin_;

  private:
    std::string saved_home_, saved_path_;
    fs::path saved_cwd_;
};

TEST_F(AssistantClients, OnlyTheAbsolutePathEntriesAreProbed) {
    EXPECT_EQ(find_assistant_cli(CliClient::ClaudeCode), bin_ / "claude");
    EXPECT_EQ(find_assistant_cli(CliClient::Codex), bin_ / "codex");
    EXPECT_FALSE(decoy_ran());
}

TEST_F(AssistantClients, ClaudeCodeStartsTheRegisteredServerAndForgetsItWhenRemoved) {
    const SetupOutcome installed = install_cli_server(request(CliClient::ClaudeCode));
    ASSERT_EQ(installed.kind, SetupOutcomeKind::Done) << installed.message;
    EXPECT_EQ(installed.message, "Start a new Claude Code session to use Kelvanor.");
    EXPECT_EQ(installed.program, bin_ / "claude");
    // A second install replaces the first registration.
    ASSERT_EQ(install_cli_server(request(CliClient::ClaudeCode)).kind, SetupOutcomeKind::Done);

    // The listing starts the server and checks that it answers.
    const std::string listed = run(CliClient::ClaudeCode, {"mcp", "list"});
    EXPECT_NE(listed.find("kelvanor: " + (programs_folder / "kelvanor_mcp").string()),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("Connected"), std::string::npos) << listed;

    const SetupOutcome removed = remove_cli_server(request(CliClient::ClaudeCode));
    EXPECT_EQ(removed.kind, SetupOutcomeKind::Done) << removed.message;
    EXPECT_EQ(run(CliClient::ClaudeCode, {"mcp", "list"}).find("kelvanor:"), std::string::npos);
    const SetupOutcome again = remove_cli_server(request(CliClient::ClaudeCode));
    EXPECT_EQ(again.kind, SetupOutcomeKind::NothingToRemove);
    EXPECT_EQ(again.message, "There was nothing to remove from Claude Code.");
    EXPECT_FALSE(decoy_ran());
}

TEST_F(AssistantClients, CodexListsTheServerWithItsCommandUntilItIsRemoved) {
    const SetupOutcome installed = install_cli_server(request(CliClient::Codex));
    ASSERT_EQ(installed.kind, SetupOutcomeKind::Done) << installed.message;
    const std::string listed = run(CliClient::Codex, {"mcp", "list", "--json"});
    EXPECT_NE(listed.find("\"name\": \"kelvanor\""), std::string::npos) << listed;
    EXPECT_NE(listed.find((programs_folder / "kelvanor_mcp").string()), std::string::npos);
    EXPECT_NE(listed.find("\"--application\""), std::string::npos);

    EXPECT_EQ(remove_cli_server(request(CliClient::Codex)).kind, SetupOutcomeKind::Done);
    EXPECT_EQ(run(CliClient::Codex, {"mcp", "list", "--json"}).find("kelvanor"), std::string::npos);
}

TEST_F(AssistantClients, AnInstallationWithoutItsServerOrWithoutAClientTellsTheUserWhatToDo) {
    CliSetupRequest broken = request(CliClient::ClaudeCode);
    broken.installation_folder = home_.path();
    const SetupOutcome missing = install_cli_server(broken);
    EXPECT_EQ(missing.kind, SetupOutcomeKind::Failed);
    EXPECT_EQ(missing.message, missing_companions_message);
    EXPECT_EQ(run(CliClient::ClaudeCode, {"mcp", "list"}).find("kelvanor:"), std::string::npos)
        << "nothing was registered";

    setenv("PATH", "/usr/bin:/bin", 1);
    const SetupOutcome no_client = install_cli_server(request(CliClient::Codex));
    EXPECT_EQ(no_client.kind, SetupOutcomeKind::NeedsUser);
    EXPECT_EQ(no_client.message, "Install or update Codex, then try again.");
    EXPECT_EQ(no_client.program, std::nullopt);
    EXPECT_EQ(remove_cli_server(request(CliClient::Codex)).message,
              "Codex isn't installed, so there was nothing to remove.");
}

TEST(AssistantCli, AProgramThatOutlivesItsDeadlineIsStopped) {
    const auto ran = run_assistant_cli("/bin/sleep", {"30"}, std::chrono::milliseconds(200));
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().message, assistant_cli_timeout_message);
    const auto failed = run_assistant_cli("/bin/sh", {"-c", "echo out; exit 3"});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->exit_status, 3);
    EXPECT_EQ(failed->output, "out\n");
}

TEST(AssistantSetupRow, ARunningSetupShowsWorkingOnlyOnItsOwnRow) {
    kui::TestApp test;
    test.app().set_global(AssistantSetupUi{.running = {"claude"}});
    EXPECT_EQ(assistant_install_button_label(test.app(), AssistantFamily::claude), "Working\u2026");
    EXPECT_EQ(assistant_install_button_label(test.app(), AssistantFamily::chatgpt), "Install");
    EXPECT_EQ(assistant_install_button_id(AssistantFamily::chatgpt), "install-chatgpt");
    for (AssistantFamily family : {AssistantFamily::claude, AssistantFamily::chatgpt}) {
        const auto menu = assistant_setup_menu(family, orsolt::ui::PopupMenu{}, test.app());
        ASSERT_EQ(menu.items().size(), 2U);
        EXPECT_EQ(menu.items()[0].text, kui::SharedString("Repair or update"));
        EXPECT_EQ(menu.items()[1].text, kui::SharedString("Remove"));
        for (const auto& item : menu.items())
            EXPECT_EQ(item.disabled, family == AssistantFamily::claude)
                << "a press while the setup runs would change nothing";
    }
    EXPECT_EQ(assistant_family_of_key("chatgpt"), AssistantFamily::chatgpt);
    EXPECT_EQ(assistant_family_of_key("codex"), std::nullopt);
}

TEST(AssistantSetupNotification, FailuresShowTheirFirstLineCutTo240Characters) {
    struct Case {
        std::string message;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"\n  \r\nThe client refused.\r\nmore", "The client refused."},
        {"", std::string(setup_failure_fallback)},
        {" \n\t\n", std::string(setup_failure_fallback)},
        {std::string(300, 'x'), std::string(240, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup_failure_body(c.message), c.body) << c.message;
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
        if (c.kind == SetupOutcomeKind::Failed)
            outcome = SetupOutcome::failed(application::ApplicationError::make(
                application::ErrorCode::unavailable, "\nfirst line\nsecond"));
        const auto note =
            setup_outcome_notification(outcome, "Codex", AssistantFamily::chatgpt, c.remove);
        EXPECT_EQ(note.title, kui::SharedString(c.title));
        EXPECT_EQ(note.kind, c.shown) << c.title;
        EXPECT_EQ(note.action_builder != nullptr, c.retry) << c.title;
        EXPECT_EQ(note.message,
                  kui::SharedString(c.kind == SetupOutcomeKind::Failed ? "first line" : "m"));
        EXPECT_EQ(note.key.element_id, std::optional<std::string>("chatgpt"));
    }
}

}  // namespace
}  // namespace kelvanor::desk
