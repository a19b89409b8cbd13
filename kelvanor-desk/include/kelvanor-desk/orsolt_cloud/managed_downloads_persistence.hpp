#pragma once
// The managed downloads kept across runs: the records of the local copies are stored under
// "managed-cloud-downloads" whenever one is recorded or removed, and read back at start, so that
// the copies on disk stay listed (and importable) after a restart, signed out or offline. The
// team scopes last seen are kept with them, so an offline start knows whose copies to show, with
// their current events as the cloud last gave them.
//
// What runs now (downloads in progress) is never stored. A stored value that does not read
// starts an empty list; its file is set aside by the storage and no downloaded file is touched.

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "ui-framework/app.hpp"

#include <filesystem>

namespace kelvanor::desk {

inline constexpr std::string_view managed_downloads_key = "managed-cloud-downloads";

template <>
struct PersistedForm<ManagedDownloads> {
    static std::expected<ManagedDownloads, std::string> decode(const Json& value);
    static Json encode(const ManagedDownloads& value);
};

// The app's managed downloads over `folder`: read from the persistent storage and kept saved
// there when the app has one; an empty list held in memory only otherwise. Copies of other
// cache instances than `instance` are found below `data_root`.
kui::Entity<ManagedDownloads> open_managed_downloads(kui::App& app, std::filesystem::path folder,
                                                     std::filesystem::path data_root = {},
                                                     std::string instance = {});

}  // namespace kelvanor::desk
