/*
 * Cleans up after an old cloud transfer journal in the data folder: the journal is read whole and
 * parsed, the files named in its entries' cleanup paths are deleted, and then the journal itself
 * is. The result is the count of files deleted, and 0 also covers the case of no journal. A
 * journal that can't be read or parsed ends the run with an error before anything is deleted, so
 * it stays in place.
 */
#include "orsolt-api-client/obsolete_transfer_state.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "kelvanor-application/records/cloud_transfers/legacy_transfer_journal.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace orsolt::api {
namespace {

namespace fs = std::filesystem;
using kelvanor::application::records::cloud_transfers::LegacyTransferJournal;

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
    // A folder opens as a stream and reads as nothing: say what it is instead.
    if (fs::is_directory(path)) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it comes back as an empty string
    // rather than as an error.
    text << in.rdbuf();
    if (in.bad()) {
        return std::unexpected(std::string("the file could not be read to its end"));
    }
    return std::move(text).str();
}

// Removes a leftover temporary file; folders and missing paths are passed over.
bool remove_leftover(const fs::path& path) {
    std::error_code error;
    // symlink_status doesn't follow links, so for a link it is the link that goes and its target
    // stays.
    const auto status = fs::symlink_status(path, error);
    if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) {
        return false;
    }
    return fs::remove(path, error) && !error;
}

}  // namespace

std::expected<std::size_t, std::string> clean_obsolete_transfer_state(const fs::path& data_folder) {
    const fs::path journal_path = data_folder / obsolete_transfer_journal_name;
    std::error_code error;
    // Looks at the entry itself, so a dangling link still counts as a journal, while a failed
    // status lookup counts as none.
    if (!fs::exists(fs::symlink_status(journal_path, error))) {
        return 0;
    }
    auto text = read_whole_file(journal_path);
    if (!text) {
        return std::unexpected("could not read the obsolete cloud transfer journal: " +
                               text.error());
    }
    auto journal = kelvanor::application::read_text_value<
        kelvanor::application::Record<LegacyTransferJournal>>(*text);
    if (!journal) {
        return std::unexpected("could not parse the obsolete cloud transfer journal: " +
                               journal.error());
    }
    std::size_t removed = 0;
    for (const auto& entry : journal->entries) {
        for (const auto& path : entry.cleanup_paths) {
            // Journal paths are taken as UTF-8, whatever the platform's narrow encoding is.
            removed += remove_leftover(fs::u8path(path)) ? 1 : 0;
        }
    }
    // Gone once its files are: the next start has nothing left to clean.
    fs::remove(journal_path, error);
    return removed;
}

}  // namespace orsolt::api
