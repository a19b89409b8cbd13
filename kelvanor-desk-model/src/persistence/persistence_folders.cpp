/*
 * Decides which folder a process keeps its persisted state in, and creates it on demand. An
 * executable found at the installed location gets the shared folder; another copy gets a folder
 * named after its instance identity, which keeps their states apart. configure_persistence_root
 * stores that choice once per process, and persistence_dir and instance_identity read it back.
 * They read without going through the once flag, so configuration has to come before the first
 * lookup; until then persistence_dir answers with the shared folder.
 */
#include "kelvanor-desk-model/persistence/persistence_folders.hpp"

#include <mutex>

#include "kelvanor-platform/known_folders.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view program_folder = "Kelvanor";

// root is empty until configuration has run. identity can be empty afterwards too, when the
// process uses the shared folder, so an empty identity alone does not tell the two states apart.
struct ProcessFolders {
    std::once_flag configured;
    std::optional<std::filesystem::path> root;
    std::optional<std::string> identity;
};

ProcessFolders& process_folders() {
    static ProcessFolders folders;
    return folders;
}

std::filesystem::path required_local_data() {
    auto folder = platform::local_application_data_folder();
    if (!folder)
        kui::fatal("local application data directory");
    return *folder;
}

// Canonical paths resolve symbolic links but need the file to exist, so a missing installed copy
// ends in an error and the answer false.
bool same_canonical_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea;
    std::error_code eb;
    const auto ca = std::filesystem::canonical(a, ea);
    const auto cb = std::filesystem::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

}  // namespace

std::filesystem::path default_persistence_folder(const std::filesystem::path& local_data) {
    // Joining the empty last part leaves a trailing separator: a local data folder L gives
    // L/Kelvanor/persistence/.
    return local_data / program_folder / "persistence" / "";
}

std::filesystem::path instance_persistence_folder(const std::filesystem::path& local_data,
                                                  std::string_view instance_identity) {
    return local_data / program_folder / "instances" / std::string(instance_identity) /
           "persistence";
}

bool is_installed_copy(const std::filesystem::path& local_data,
                       const std::filesystem::path& executable) {
    const auto installed =
        local_data / std::string(application_identifier) / "current" / executable.filename();
    return same_canonical_file(executable, installed);
}

PersistenceRoot choose_persistence_root(const std::filesystem::path& local_data,
                                        const std::filesystem::path& executable,
                                        std::string_view instance_identity) {
    const auto shared = default_persistence_folder(local_data);
    PersistenceRoot chosen;
    chosen.root = is_installed_copy(local_data, executable)
                      ? shared
                      : instance_persistence_folder(local_data, instance_identity);
    // The identity is recorded just for a folder apart from the shared one; an installed copy
    // reports none.
    if (chosen.root.lexically_normal() != shared.lexically_normal())
        chosen.instance_identity = std::string(instance_identity);
    return chosen;
}

void configure_persistence_root(const std::filesystem::path& executable,
                                std::string_view instance_identity) {
    auto& folders = process_folders();
    std::call_once(folders.configured, [&] {
        auto chosen = choose_persistence_root(required_local_data(), executable, instance_identity);
        folders.root = std::move(chosen.root);
        folders.identity = std::move(chosen.instance_identity);
    });
}

bool create_persistence_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // A directory that already exists is no error here, so repeated calls succeed.
    std::filesystem::create_directories(folder, error);
    if (error) {
        telemetry::module_logger(persistent_storage_log_target)
            ->error("Error creating persistent storage directory: {}", error.message());
        return false;
    }
    return true;
}

std::filesystem::path persistence_dir() {
    auto& folders = process_folders();
    std::filesystem::path folder;
    if (folders.root) {
        folder = *folders.root;
    } else {
        auto local = platform::local_application_data_folder();
        if (!local)
            kui::fatal("this exists on all platforms");
        folder = default_persistence_folder(*local);
    }
    // A failed creation is logged and the path is returned all the same, so a caller meets the
    // failure when it reads or writes there.
    create_persistence_folder(folder);
    return folder;
}

std::optional<std::string> instance_identity() {
    return process_folders().identity;
}

std::filesystem::path application_data_folder() {
    // The first call fixes the result for the whole process: local data, else roaming data, else
    // the temporary folder.
    static const std::filesystem::path folder = [] {
        if (auto local = platform::local_application_data_folder())
            return *local / program_folder;
        if (auto roaming = platform::roaming_application_data_folder())
            return *roaming / program_folder;
        return platform::temporary_folder() / program_folder;
    }();
    return folder;
}

}  // namespace kelvanor::desk
