#include "kelvanor-desk/orsolt_cloud/cloud_start_up_cleanup.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "telemetry-lib/util/log.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <vector>

namespace kelvanor::desk {
namespace {

constexpr std::string_view upload_file_prefix = "kelvanor-cloud-upload-";

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void warn(const std::string& text) {
    telemetry::module_logger(cloud_runtime_log_target)->warn("{}", text);
}

constexpr const char* journal_name = "cloud-transfers.json";

// A record may be written as an object or as the array of its field values.
const nlohmann::json* field(const nlohmann::json& record, const char* key) {
    if (record.is_object()) {
        const auto found = record.find(key);
        return found == record.end() ? nullptr : &*found;
    }
    if (record.is_array() && record.size() == 1) {
        return &record[0];
    }
    return nullptr;
}

// The files the journal lists; nothing when it is absent or does not read.
std::vector<std::filesystem::path> journal_files(const std::filesystem::path& journal) {
    std::ifstream in(journal, std::ios::binary);
    if (!in) {
        return {};  // no journal: an install that never had one
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    const nlohmann::json* entries = parsed.is_discarded() ? nullptr : field(parsed, "entries");
    if (parsed.is_discarded() || (entries && !entries->is_array())) {
        warn("could not parse the obsolete cloud transfer journal: not a transfer journal");
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries ? *entries : nlohmann::json::array()) {
        const nlohmann::json* paths = field(entry, "cleanupPaths");
        for (const auto& path : paths && paths->is_array() ? *paths : nlohmann::json::array()) {
            if (path.is_string()) {
                files.emplace_back(path.get<std::string>());
            }
        }
    }
    return files;
}

void remove_file(const std::filesystem::path& file, const char* what) {
    std::error_code removed;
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
    for (const auto& entry : entries) {
        if (!is_abandoned_upload_file(entry.path(), temp_folder)) {
            continue;
        }
        remove_file(entry.path(), "abandoned cloud upload file");
    }
}

}  // namespace kelvanor::desk
