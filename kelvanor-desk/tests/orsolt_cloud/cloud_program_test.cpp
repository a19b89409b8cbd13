// The program's cloud state over a runtime of its own: what the runtime's reports change in the
// panel.

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "support/private_keyring.hpp"
#include "support/root_window.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

namespace kelvanor::desk {
namespace {

// A transfer that fails ends the panel's status line with it: its card tells the outcome, and
// "Preparing..." does not stay on show.
TEST(CloudProgramStart, AFailedUploadClearsThePanelsStatusLine) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    testing::TemporaryFolder root;
    testing::RootWindow w{{400, 300}};
    CloudProgramSettings settings;
    settings.runtime.session = {.api_base_url = "https://127.0.0.1:9/",
                                .sign_in_base_url = "https://127.0.0.1:9/auth/",
                                .client_id = "kelvanor-desktop",
                                .ca_file = std::nullopt};
    settings.runtime.downloads_folder = root.path() / "downloaded-content";
    settings.open_url = [](const std::string&) {};
    w.app.set_global(std::move(settings));
    install_orsolt_cloud(w.app, w.handle, {});
    const auto cloud = orsolt_cloud_entity(w.app);
    ASSERT_TRUE(cloud);
    // The stored session is looked for first: nobody has signed in here.
    const auto settled = [&] { return !cloud->read(w.app).status_text; };
    for (int i = 0; i < 500 && !settled(); ++i) {
        w.test_app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(settled());
    // The runtime refuses a lone file that is not a track definition before it looks for a
    // session, so no session ends beside the failure and tells of itself on the status line.
    w.app.update(*cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.start_file_upload(upload_kind_laps, {.file = root.path() / "ring.ktrck", .extras = {}},
                            {.id = "org-1", .name = "Team", .logo_url = {}}, cx);
    });
    EXPECT_EQ(cloud->read(w.app).status_text, "Preparing...");
    for (int i = 0; i < 500 && !cloud->read(w.app).upload_queue.empty(); ++i) {
        w.test_app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(cloud->read(w.app).upload_queue.empty()) << "the upload ended";
    EXPECT_FALSE(cloud->read(w.app).status_text) << cloud->read(w.app).status_text.value_or("");
    stop_orsolt_cloud(w.app);
}

// A cloud whose clients cannot be made fails the start: the person is told why once, in an
// error notification, and no runtime is kept that would fail every action afterwards.
TEST(CloudProgramStart, ClientsThatCannotBeMadeFailTheStartWithTheirText) {
    struct Case {
        const char* api_base_url;
        const char* sign_in_base_url;
        const char* text_begins;
    };
    const Case cases[] = {
        {"not an address", "https://127.0.0.1:9/auth/", "invalid Orsolt API base URL: "},
        {"https://127.0.0.1:9/", "not an address", "invalid authorization endpoint: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text_begins);
        testing::RootWindow w{{400, 300}};
        CloudProgramSettings settings;
        settings.runtime.session = {.api_base_url = c.api_base_url,
                                    .sign_in_base_url = c.sign_in_base_url,
                                    .client_id = "kelvanor-desktop",
                                    .ca_file = std::nullopt};
        testing::TemporaryFolder root;
        settings.runtime.downloads_folder = root.path() / "downloaded-content";
        settings.open_url = [](const std::string&) {};
        w.app.set_global(std::move(settings));
        install_orsolt_cloud(w.app, w.handle, {});
        const auto cloud = orsolt_cloud_entity(w.app);
        ASSERT_TRUE(cloud);
        EXPECT_FALSE(cloud->read(w.app).host);
        EXPECT_FALSE(cloud->read(w.app).runtime);
        EXPECT_FALSE(cloud->read(w.app).status_text) << "no connecting status";
        w.settle();
        const auto& cards = w.app.read(w.root().notification_list()).notifications();
        ASSERT_EQ(cards.size(), 1u);
        const auto& card = w.app.read(cards.front());
        EXPECT_EQ(card.kind, orsolt::ui::NotificationKind::Error);
        ASSERT_TRUE(card.message);
        EXPECT_TRUE(std::string(card.message->str()).starts_with(c.text_begins))
            << card.message->str();
        stop_orsolt_cloud(w.app);
    }
}

// Sets the environment's variables while it lives (none for a variable to unset).
class EnvironmentSet {
  public:
    explicit EnvironmentSet(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
            set(name, value);
        }
    }
    ~EnvironmentSet() {
        for (const auto& [name, value] : saved_)
            set(name, value);
    }
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;

  private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// An earlier version kept its transfer journal in "Orsolt Telemetry/Kelvanor" of the local
// application data folder, not in the program's own folder: the start-up clean-up looks there.
TEST(CloudProgramStart, TheEarlierTransferJournalIsLookedForWhereItWasKept) {
    (void)application_data_folder();  // the program's own folder, taken before any change below
    struct Case {
        std::optional<std::string> data_home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data", "/data/Orsolt Telemetry/Kelvanor"},
        {std::nullopt, "/home/ann/.local/share/Orsolt Telemetry/Kelvanor"},
    };
    for (const Case& c : cases) {
        EnvironmentSet environment({{"XDG_DATA_HOME", c.data_home}, {"HOME", "/home/ann"}});
        EXPECT_EQ(default_cloud_program_settings().runtime.transfer_journal_folder,
                  std::filesystem::path(c.expected));
    }
}

}  // namespace
}  // namespace kelvanor::desk
