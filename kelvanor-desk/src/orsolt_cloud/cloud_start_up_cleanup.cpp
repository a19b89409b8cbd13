#include "kelvanor-desk/orsolt_cloud/cloud_start_up_cleanup.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "kelvanor-application/records/cloud_transfers/legacy_transfer_journal.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

#include <cerrno>
#include <expected>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace kelvanor::desk {
namespace {

using application::records::cloud_transfers::LegacyTransferJournal;

constexpr std::string_view upload_file_prefix = "kelvanor-cloud-upload-";

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void warn(const std::string& text) {
    telemetry::module_logger(cloud_runtime_log_target)->warn("{}", text);
}

constexpr const char* journal_name = "cloud-transfers.json";

// The whole journal; none when it is absent, the reason when it cannot be read.
std::expected<std::optional<std::string>, std::string> read_journal(
    const std::filesystem::path& journal) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(journal, error)))
        return std::nullopt;  // no journal: an install that never had one
    // A folder opens as a stream and reads as nothing: say what it is instead.
    if (std::filesystem::is_directory(journal, error))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
    std::ifstream in(journal, std::ios::binary);
    if (!in)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::unexpected(std::string("the file could not be read to its end"));
    return text;
}

// The files the journal lists, read by the journal's record rules: a key given twice, a null
// list or a path that is not text fails the whole journal, which then lists nothing.
std::vector<std::filesystem::path> journal_files(const std::filesystem::path& journal) {
    const auto text = read_journal(journal);
    if (!text) {
        warn("could not read the obsolete cloud transfer journal: " + text.error());
        return {};
    }
    if (!*text)
        return {};
    const auto read =
        application::read_text_value<application::Record<LegacyTransferJournal>>(**text);
    if (!read) {
        warn("could not parse the obsolete cloud transfer journal: " + read.error());
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : read->entries)
        for (const auto& path : entry.cleanup_paths)
            files.emplace_back(std::filesystem::u8path(path));
    return files;
}

// Removes one file; a folder of the same name is not a file and stays, as its removal is told.
void remove_file(const std::filesystem::path& file, const char* what) {
    std::error_code removed;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file, removed))) {
        warn(std::string("could not remove ") + what + " " + file.string() + ": " +
             std::make_error_code(std::errc::is_a_directory).message());
        return;
    }
    if (!std::filesystem::remove(file, removed) && removed &&
        removed != std::errc::no_such_file_or_directory) {
        warn(std::string("could not remove ") + what + " " + file.string() + ": " +
             removed.message());
    }
}

}  // namespace

bool is_abandoned_upload_file(const std::filesystem::path& path,
                              const std::filesystem::path& temp_folder) {
    if (!path.has_parent_path() || !same_folder(path.parent_path(), temp_folder)) {
        return false;
    }
    const std::string name = path.filename().string();
    const std::string extension = path.extension().string();
    // A name that is no text was never one of ours.
    if (!telemetry::utf8::is_valid(name)) {
        return false;
    }
    return name.starts_with(upload_file_prefix) && (extension == ".kln" || extension == ".xkln");
}

void clean_obsolete_transfer_state(const std::filesystem::path& data_folder,
                                   const std::filesystem::path& temp_folder) {
    // The journal's own word is not enough: only upload files of the temp folder ever go.
    const auto journal = data_folder / journal_name;
    for (const auto& file : journal_files(journal)) {
        if (is_abandoned_upload_file(file, temp_folder)) {
            remove_file(file, "temporary cloud upload file");
        }
    }
    remove_file(journal, "obsolete cloud transfer journal");
    remove_file(data_folder / (std::string(journal_name) + ".tmp"),
                "obsolete cloud transfer journal");
    std::error_code error;
    std::filesystem::directory_iterator entries(temp_folder, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) {
            warn("could not inspect temporary cloud upload files: " + error.message());
        }
        return;
    }
    // A listing that fails midway is told, and the entries after it are still looked at.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            warn("could not inspect a temporary cloud upload file: " + error.message());
            error.clear();
            continue;
        }
        if (is_abandoned_upload_file(entries->path(), temp_folder))
            remove_file(entries->path(), "abandoned cloud upload file");
    }
}

}  // namespace kelvanor::desk
