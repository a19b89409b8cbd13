#pragma once
// Where the desktop program keeps its persisted values. The installed copy of the program uses
// the shared persistence folder; any other copy (a development build, a second unpacked copy)
// is an isolated instance with a folder of its own, named after its instance identity (the
// program's IPC endpoint name, the same for every run of one copy by one user).
//
//   <local data>/Kelvanor/persistence                         installed copy
//   <local data>/Kelvanor/instances/<identity>/persistence    any other copy
//
// The process-wide values (root, instance identity, application data folder) are set at most
// once and may be read from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk {

inline constexpr std::string_view application_identifier = "com.orsolt-telemetry.kelvanor";
inline constexpr std::string_view persistent_storage_log_target =
    "kelvanor_desk::globals::persistent_storage";

std::filesystem::path default_persistence_folder(const std::filesystem::path& local_data);
std::filesystem::path instance_persistence_folder(const std::filesystem::path& local_data,
                                                  std::string_view instance_identity);

// True when the executable is the installed copy: its canonical path is that of the file of
// the same name in "<local data>/com.orsolt-telemetry.kelvanor/current".
bool is_installed_copy(const std::filesystem::path& local_data,
                       const std::filesystem::path& executable);

struct PersistenceRoot {
    std::filesystem::path root{};
    // Present only when the root is not the default persistence folder.
    std::optional<std::string> instance_identity{};
};

PersistenceRoot choose_persistence_root(const std::filesystem::path& local_data,
                                        const std::filesystem::path& executable,
                                        std::string_view instance_identity);

// Chooses the root once, before the UI starts; later calls change nothing. Stops the program
// with "local application data directory" when the local data folder cannot be found.
void configure_persistence_root(const std::filesystem::path& executable,
                                std::string_view instance_identity);

// The configured root, or the default persistence folder when none was configured. Creates the
// folder and its parents when missing; a failure is logged and the path returned all the same.
std::filesystem::path persistence_dir();

// The instance identity of an isolated instance; nothing for the installed copy and when no
// root was configured.
std::optional<std::string> instance_identity();

// "<local data>/Kelvanor", else "<roaming data>/Kelvanor", else "<temporary folder>/Kelvanor";
// computed once.
std::filesystem::path application_data_folder();

// Creates the folder and its parents; logs "Error creating persistent storage directory:
// {error}" on failure. Returns whether the folder exists afterwards.
bool create_persistence_folder(const std::filesystem::path& folder);

}  // namespace kelvanor::desk
