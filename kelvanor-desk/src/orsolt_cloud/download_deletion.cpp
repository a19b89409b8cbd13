// Deleting managed local copies after the person confirms: one item from its row, or every item
// the Downloaded Content tab shows.

#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"

#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

#include <system_error>

namespace kelvanor::desk {

namespace {

const char* plural(std::size_t n) {
    return n == 1 ? "" : "s";
}

// Removes the download's file; an error text when it could not be removed. A file that is
// already gone counts as removed.
std::optional<std::string> delete_local_file(const ManagedDownloads& store,
                                             const ManagedDownload& download) {
    // The store works out where the copy lies. Without a path nothing is removed, and the caller
    // keeps the record.
    std::optional<std::filesystem::path> path = store.local_path(download);
    if (!path)
        return std::string("The managed download path is invalid.");
    // With an error code, remove reports trouble here and does not throw. For a missing file it
    // returns false and leaves the code clear, which is why such a file passes as deleted.
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error)
        return "Could not delete the local file: " + error.message();
    return std::nullopt;
}

// Moves the data into the dialog's builder, which renders the form from its own copy whenever it
// is called. The data must therefore stand alone and not refer to locals of the caller.
template <class Data, class Render>
void open_confirmation(Data data, Render render, kui::Window& window, kui::App& app) {
    open_form_dialog(
        [data = std::move(data), render](kui::Window&, kui::App&) { return render(data); }, window,
        app);
}

}  // namespace

// Shows the result of a deletion in the window whose confirmation was opened last; the confirm
// methods store that window's handle. Without a stored window the message is dropped.
void OrsoltCloud::notify_outcome(orsolt::ui::NotificationKind kind, std::string message,
                                 kui::App& app) {
    if (!notification_window)
        return;
    // A fresh key: a second outcome stands beside the first instead of taking its place.
    auto notification = orsolt::ui::Notification::make().with_kind(kind).with_message(
        kui::SharedString(std::move(message)));
    (void)app.update_window(*notification_window, [&](kui::Window& window, kui::App& a) {
        orsolt::ui::Root::update(
            window, a,
            [&](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& rcx) {
                root.push_notification(std::move(notification), w, rcx);
            });
    });
}

// Opens the dialog and deletes nothing itself; the deletion starts from the dialog's confirm
// handler. Without a store, or with a key the store does not know, no dialog appears.
void OrsoltCloud::confirm_delete_download(const ManagedResourceKey& key, kui::Window& window,
                                          kui::Context<OrsoltCloud>& cx) {
    if (!managed_downloads)
        return;
    const ManagedDownload* download = managed_downloads->read(cx.app()).find(key);
    if (!download)
        return;
    notification_window = window.handle();
    open_confirmation(DeleteDownloadDialogData{*download, cx.weak_entity()},
                      render_delete_download_dialog, window, cx.app());
}

// Takes the list as it stands when the dialog opens. What is confirmed is exactly that list, so a
// download added while the dialog is up is not deleted with it.
void OrsoltCloud::confirm_delete_all_downloads(std::vector<ManagedDownload> items,
                                               kui::Window& window, kui::Context<OrsoltCloud>& cx) {
    if (items.empty())
        return;
    std::uint64_t total = 0;
    for (const ManagedDownload& item : items)
        total += item.size_bytes;
    notification_window = window.handle();
    // Read before the move below, which hands the items to the dialog data and leaves this vector
    // without them.
    std::size_t count = items.size();
    open_confirmation(DeleteAllDownloadsDialogData{std::move(items), format_byte_size(total), count,
                                                   cx.weak_entity()},
                      render_delete_all_downloads_dialog, window, cx.app());
}

// Deletes file by file and goes on after a failure, then reports the whole run in one
// notification. `delete_all` does not affect what is deleted; it only chooses the wording.
void OrsoltCloud::delete_downloads(const std::vector<ManagedDownload>& items, bool delete_all,
                                   kui::Context<OrsoltCloud>& cx) {
    if (!managed_downloads || items.empty())
        return;
    std::size_t deleted = 0;
    std::optional<std::pair<std::string, std::string>> first_failure;  // name, error
    cx.app().update(*managed_downloads,
                    [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& mcx) {
                        // The loop runs over the caller's list and not over the store's, so
                        // removing records from the store does not disturb it.
                        for (const ManagedDownload& item : items) {
                            // The record goes only with its file, so nothing is lost track of.
                            if (std::optional<std::string> error = delete_local_file(store, item)) {
                                // Only the first error is kept, with the item's name, since the
                                // notification has room for one example; later failures show up in
                                // the count.
                                if (!first_failure)
                                    first_failure.emplace(item.name, std::move(*error));
                                continue;
                            }
                            store.remove(item.key);
                            // The set of downloads known to be present has to lose the key as
                            // well, or it would still list an item whose file and record are gone.
                            available_downloads.erase(item.key);
                            ++deleted;
                        }
                        // The event for a changed saved value goes out once for the whole run, and
                        // not at all when no record was removed.
                        if (deleted > 0)
                            mcx.emit(SavedValueChanged{});
                        mcx.notify();
                    });
    // Each item is either deleted or failed, so this cannot go below zero. With 5 items of which 2
    // fail, the text reads "Deleted 3 items; could not delete 2 items." and then names the first
    // failure.
    std::size_t failed = items.size() - deleted;
    using orsolt::ui::NotificationKind;
    if (!delete_all) {
        // For a single item the error text stands alone, as the person has just picked that item.
        if (first_failure)
            notify_outcome(NotificationKind::Error, first_failure->second, cx.app());
        else
            notify_outcome(NotificationKind::Success, "Deleted " + items.front().name + " locally.",
                           cx.app());
    } else if (!first_failure) {
        notify_outcome(NotificationKind::Success,
                       "Deleted " + std::to_string(deleted) + " downloaded item" + plural(deleted) +
                           " locally.",
                       cx.app());
    } else {
        notify_outcome(NotificationKind::Error,
                       "Deleted " + std::to_string(deleted) + " item" + plural(deleted) +
                           "; could not delete " + std::to_string(failed) + " item" +
                           plural(failed) + ". First failure for " + first_failure->first + ": " +
                           first_failure->second,
                       cx.app());
    }
    cx.notify();
}

DialogForm render_delete_download_dialog(const DeleteDownloadDialogData& data) {
    DialogForm form;
    form.title = "Delete Local Download?";
    form.description = "Delete the managed local copy of " + data.download.name +
                       "? You can download it again from Orsolt Cloud.";
    form.buttons.confirm_label = "Delete Locally";
    form.buttons.cancel_label = "Cancel";
    form.buttons.confirm_style = ButtonKind::destructive;
    // The handler outlives this call and so captures its own copy of the data. The cloud is
    // reached through a weak handle: if it is gone by the time of the click, nothing is deleted.
    form.on_confirm([data](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(data.cloud, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.delete_downloads({data.download}, false, cx);
        });
        // Returned whether or not the deletion worked; a failure reaches the person through the
        // notification.
        return true;
    });
    return form;
}

DialogForm render_delete_all_downloads_dialog(const DeleteAllDownloadsDialogData& data) {
    DialogForm form;
    form.title = "Delete All Downloaded Content?";
    form.description = "Delete all " + std::to_string(data.count) +
                       " managed local copies currently shown (" + data.size_text +
                       ")? You can download them again from Orsolt Cloud.";
    form.buttons.confirm_label = "Delete All";
    form.buttons.cancel_label = "Cancel";
    form.buttons.confirm_style = ButtonKind::destructive;
    // Passes on the items stored in the dialog data, the same ones the count and size in the
    // description were taken from.
    form.on_confirm([data](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(data.cloud, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.delete_downloads(data.items, true, cx);
        });
        return true;
    });
    return form;
}

}  // namespace kelvanor::desk
