/*
 * Drives the removal of managed local copies through the browser fixture, both by way of the
 * confirmation dialogs and by direct calls to delete_downloads. Each case adds entries to the
 * shared store, runs an action on the cloud entity, then compares the files on disk, the store and
 * the notices in the window. The dialog cases pass the window along, while the direct calls take
 * none, so those cases set notification_window first. Refused paths must leave both the file and
 * its store entry in place.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"

#include "browser_fixture.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using Kind = ManagedResourceKind;

struct DownloadDeletionTest : testing::BrowserFixture {
    // Copies the texts out in the order of the notification list, so they stay usable after later
    // updates. Each notification must hold a message, as it is dereferenced unchecked.
    std::vector<std::string> messages() {
        std::vector<std::string> shown;
        for (const auto& note : w.app.read(w.root().notification_list()).notifications())
            shown.emplace_back(w.app.read(note).message->view());
        return shown;
    }
    // With no notice shown this gives an empty string, so a comparison fails plainly instead of
    // calling back() on an empty vector.
    std::string last_message() {
        const std::vector<std::string> shown = messages();
        return shown.empty() ? "" : shown.back();
    }
    std::string dialog_text(const DialogForm& form) { return form.description.value_or(""); }
};

TEST_F(DownloadDeletionTest, DeletingOneCopyAsksFirstAndReports) {
    ManagedDownload lap = add(key(Kind::Lap, "lap-1"));
    // A key the store does not hold must open no dialog.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_delete_download(key(Kind::Lap, "unknown"), w.window, cx);
    });
    EXPECT_EQ(w.dialog_count(), 0u);

    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_delete_download(lap.key, w.window, cx);
    });
    ASSERT_EQ(w.dialog_count(), 1u);
    // The wording is checked on a form built here from the same item; the dialog count and the
    // clicks go to the dialog that is really open.
    DialogForm form = render_delete_download_dialog({lap, cloud.downgrade()});
    EXPECT_EQ(form.title, "Delete Local Download?");
    EXPECT_EQ(dialog_text(form),
              "Delete the managed local copy of lap-1? You can download it again from Orsolt "
              "Cloud.");
    EXPECT_TRUE(std::filesystem::exists(folder / "lap-1.kln"));  // nothing before confirming

    ASSERT_TRUE(w.click("Delete Locally"));
    EXPECT_EQ(w.dialog_count(), 0u);
    // A deletion has to show in three places: the file, the store entry and the browser's set of
    // available downloads.
    EXPECT_FALSE(std::filesystem::exists(folder / "lap-1.kln"));
    EXPECT_FALSE(store.read(w.app).find(lap.key));
    EXPECT_FALSE(state().available_downloads.contains(lap.key));
    EXPECT_EQ(last_message(), "Deleted lap-1 locally.");
}

TEST_F(DownloadDeletionTest, DeletingAllShownCopiesNamesTheirCountAndSize) {
    std::vector<ManagedDownload> items;
    for (const char* id : {"a", "b", "c"})
        items.push_back(add(key(Kind::Outing, id), {}, true, 1'000'000));
    // An empty list opens no dialog, so there is never a question about zero items.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_delete_all_downloads({}, w.window, cx);
    });
    EXPECT_EQ(w.dialog_count(), 0u);
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_delete_all_downloads(items, w.window, cx);
    });
    ASSERT_EQ(w.dialog_count(), 1u);
    // The size text is handed in ready made, so this checks the sentence and not the sum. It fits
    // the items: 3 x 1,000,000 / 1,048,576 is about 2.86.
    DialogForm form = render_delete_all_downloads_dialog({items, "2.9 MiB", 3, cloud.downgrade()});
    EXPECT_EQ(form.title, "Delete All Downloaded Content?");
    EXPECT_EQ(dialog_text(form),
              "Delete all 3 managed local copies currently shown (2.9 MiB)? You can download "
              "them again from Orsolt Cloud.");
    ASSERT_NE(w.button("Delete All"), nullptr);
    ASSERT_TRUE(w.click("Cancel"));
    EXPECT_EQ(store.read(w.app).downloads.size(), 3u);

    // Asked again, it is confirmed this time.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.confirm_delete_all_downloads(items, w.window, cx);
    });
    ASSERT_EQ(w.dialog_count(), 1u);
    ASSERT_TRUE(w.click("Delete All"));
    EXPECT_TRUE(store.read(w.app).downloads.empty());
    EXPECT_EQ(last_message(), "Deleted 3 downloaded items locally.");
}

TEST_F(DownloadDeletionTest, ACopyOutsideTheDownloadsFolderIsNeverDeleted) {
    // For a folder /tmp/abc this is /tmp/abc-x, a sibling whose path also begins with the text
    // /tmp/abc, so comparing plain string prefixes would take it for a file inside.
    std::filesystem::path outside = folder.parent_path() / (folder.filename().string() + "-x");
    std::ofstream(outside) << "keep";
    ManagedDownload good = add(key(Kind::Lap, "good"));
    ManagedDownload escaping = add(key(Kind::Lap, "escaping"));
    escaping.relative_path = "../" + outside.filename().string();
    // The store entry gets the same path as the local item. back() is the right entry only because
    // this copy was added last.
    w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
        s.downloads.back().relative_path = escaping.relative_path;
    });
    change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        // With true the notice counts successes and failures and names the first failure; with
        // false, further down, it is the bare reason.
        c.delete_downloads({good, escaping}, true, cx);
    });
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(store.read(w.app).find(escaping.key));
    EXPECT_EQ(last_message(),
              "Deleted 1 item; could not delete 1 item. First failure for escaping: The managed "
              "download path is invalid.");
    std::filesystem::remove(outside);

    // The outside file is already gone here, yet the reason is still the invalid path, not a
    // missing file.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.delete_downloads({escaping}, false, cx);
    });
    // Each outcome is a notice of its own: the second stands beside the first.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "Deleted 1 item; could not delete 1 item. First failure for escaping: The "
                  "managed download path is invalid.",
                  "The managed download path is invalid."}));
}

// A stored path is judged part by part as stored: stepping back through a folder link inside the
// downloads folder lands outside it, and "." names a file only by way of the folder itself.
TEST_F(DownloadDeletionTest, ACopyWhosePathHoldsADotPartIsNeverDeleted) {
    const std::filesystem::path outside =
        folder.parent_path() / (folder.filename().string() + "-outside");
    std::filesystem::create_directories(outside / "inner");
    std::ofstream(outside / "victim.kln") << "keep";
    std::ofstream(folder / "inside.kln") << "keep";
    // On POSIX systems link/.. leads to the parent of the link's target, so link/../victim.kln
    // opens the outside victim.kln. Shortening the text first would give victim.kln, which looks
    // as if it lay in the folder.
    std::filesystem::create_directory_symlink(outside / "inner", folder / "link");
    change([&](OrsoltCloud& c) { c.notification_window = w.handle; });
    struct Case {
        const char* relative;
        std::filesystem::path kept;
    };
    const std::vector<Case> cases = {
        {"link/../victim.kln", outside / "victim.kln"},
        {"./inside.kln", folder / "inside.kln"},
    };
    for (const Case& c : cases) {
        ManagedDownload item = add(key(Kind::Lap, c.relative), {}, false);
        item.relative_path = c.relative;
        w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
            s.downloads.back().relative_path = item.relative_path;
        });
        run([&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.delete_downloads({item}, false, cx);
        });
        EXPECT_TRUE(std::filesystem::exists(c.kept)) << c.relative;
        EXPECT_TRUE(store.read(w.app).find(item.key)) << c.relative;
        EXPECT_EQ(last_message(), "The managed download path is invalid.") << c.relative;
    }
    // This directory lies beside the downloads folder, so removing that folder would not take it
    // along.
    std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace kelvanor::desk
