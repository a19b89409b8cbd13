/*
 * Remembers completed downloads so that a later import can be tied to the one it came from. A hook
 * run on a job's outcome checks what the worker reported against the intended target and stores a
 * receipt under the job's id. An import then names that id, and its path and checksum must match
 * the receipt while it is still fresh; the fuller check also reads the file again. The store is
 * shared between threads by replacing a whole immutable map, so a published map is never edited in
 * place.
 */
#include "kelvanor-application/devices/download_receipts.hpp"

#include <algorithm>
#include <fstream>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

ApplicationError worker_failed(std::string_view message) {
    return ApplicationError::make(ErrorCode::worker_failed, message);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_path(const fs::path& a, const fs::path& b) {
    // The second test compares path elements, so "/a//b" equals "/a/b". It does not consult the
    // file system, and symbolic links or ".." are not resolved.
    return a.native() == b.native() || a.compare(b) == 0;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// A non-negative integer, else 0 (never a valid size).
std::uint64_t whole_size(const Json& value) {
    // Floating-point numbers are neither kind of integer here, so a size written as 12.0 yields 0
    // and is refused by the caller.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() > 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return 0;
}

struct ReportedDownload {
    fs::path path;
    std::string sha256;
    std::uint64_t bytes = 0;
};

std::expected<ReportedDownload, ApplicationError> read_reported(const AnalysisResult& outcome) {
    if (!outcome.value) {
        return std::unexpected(worker_failed("The download returned no receipt."));
    }
    const Json& value = *outcome.value;
    const Json* path = nullptr;
    // "destination" is consulted only when "path" is absent; a "path" that is not a string fails
    // rather than falling back. A value that is not an object leaves the pointer null and returns
    // below, before the other lookups.
    if (value.is_object()) {
        auto found = value.find("path");
        if (found == value.end()) {
            found = value.find("destination");
        }
        path = found != value.end() ? &*found : nullptr;
    }
    if (path == nullptr || !path->is_string()) {
        return std::unexpected(worker_failed("The download returned no destination."));
    }
    const auto sha = value.find("sha256");
    if (sha == value.end() || !sha->is_string() ||
        sha->get_ref<const std::string&>().size() != 64 ||
        !std::ranges::all_of(sha->get_ref<const std::string&>(), is_hex_digit)) {
        return std::unexpected(worker_failed("The download returned no valid checksum."));
    }
    const auto bytes = value.find("bytes");
    const std::uint64_t size = bytes != value.end() ? whole_size(*bytes) : 0;
    if (size < 1 || size > download_byte_limit) {
        return std::unexpected(worker_failed("The download returned an invalid size."));
    }
    // The digest is stored in lower case because the later check of the file's contents compares
    // it exactly with computed hex.
    std::string lowered = sha->get<std::string>();
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    return ReportedDownload{
        .path = fs::path(path->get<std::string>()), .sha256 = std::move(lowered), .bytes = size};
}

void complete_download(const Uuid& job, AnalysisResult& outcome, const DownloadTarget& target,
                       DownloadReceipts& receipts) {
    // A job that already failed keeps its own error and gets no receipt.
    if (outcome.error) {
        return;
    }
    auto reported = read_reported(outcome);
    if (reported && !same_path(reported->path, target.destination)) {
        reported = std::unexpected(worker_failed("The download returned a different destination."));
    }
    if (!reported) {
        // The reported value is dropped so that a caller cannot take a refused download for a
        // finished one, while the timings and the worker instance are carried over from the old
        // outcome.
        outcome = AnalysisResult{.value = std::nullopt,
                                 .error = reported.error(),
                                 .execution_ms = outcome.execution_ms,
                                 .preparation_ms = outcome.preparation_ms,
                                 .deferred_ms = outcome.deferred_ms,
                                 .worker_instance = outcome.worker_instance};
        return;
    }
    // The receipt is stored before the id is written into the result, so whoever reads the id
    // there can already look it up. Its time of creation, from which its life is counted, is the
    // moment this hook runs.
    receipts.insert(std::make_shared<const DownloadReceipt>(
        DownloadReceipt{.receipt = {.download_id = job,
                                    .destination = target.destination,
                                    .sha256 = std::move(reported->sha256),
                                    .bytes = reported->bytes,
                                    .origin = target.origin},
                        .created = ReceiptClock::now()}));
    if (outcome.value->is_object()) {
        (*outcome.value)["download_id"] = job.to_string();
    }
}

// The import path's folder made canonical, joined with its last component.
std::optional<fs::path> resolved_import_path(const std::string& import_path) {
    const fs::path path(import_path);
    if (!path.has_filename() || !path.has_parent_path()) {
        return std::nullopt;
    }
    std::error_code error;
    // Only the folder is resolved, and it must exist; the last component is kept as given. Since
    // the result is compared with the receipt's destination by path elements, that destination
    // needs a folder in canonical form to match.
    const fs::path folder = fs::canonical(path.parent_path(), error);
    if (error) {
        return std::nullopt;
    }
    return folder / path.filename();
}

ApplicationError import_mismatch() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "The import path or checksum does not match the completed "
                                  "download. Inspect the downloaded file before loading it.");
}

// Whether the file holds exactly `bytes` bytes whose SHA-256 is `sha256`; read
// to one byte past the size, so a grown file costs no more than the download.
bool holds_downloaded_bytes(const fs::path& path, std::uint64_t bytes, std::string_view sha256) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    // The extra byte tells an exact file from a longer one. With a size of 10 the buffer holds 11:
    // a 10-byte file reads 10 and goes on to the hash, a longer one reads 11 and fails, a shorter
    // one reads fewer and fails. The whole file is held in memory while it is hashed.
    std::string contents(static_cast<std::size_t>(bytes) + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (static_cast<std::uint64_t>(file.gcount()) != bytes) {
        return false;
    }
    contents.resize(static_cast<std::size_t>(bytes));
    return telemetry::to_hex(telemetry::sha256(std::string_view(contents))) == sha256;
}

}  // namespace

void DownloadReceipts::insert(std::shared_ptr<const DownloadReceipt> receipt) {
    auto taken = map_.load();
    while (true) {
        // Each attempt edits a private copy. If another thread published first, the exchange fails
        // and loads that newer map into `taken`, so the retry starts from it and the other
        // thread's receipt is not lost.
        auto next = std::make_shared<Map>(*taken);
        // Room is made before the insertion, so a full map loses one entry and ends up at the
        // limit again. This relies on a limit of at least 1, since an empty map has no oldest
        // entry to erase.
        while (next->size() >= download_receipt_limit) {
            // The oldest goes; among equals the first in identity order.
            const auto oldest = std::ranges::min_element(
                *next, {}, [](const auto& entry) { return entry.second->created; });
            next->erase(oldest);
        }
        (*next)[receipt->receipt.download_id] = receipt;
        // The map becomes const before it is published. The receipt itself is copied above rather
        // than moved, because a failed exchange needs it again.
        std::shared_ptr<const Map> swapped = std::move(next);
        if (map_.compare_exchange_weak(taken, swapped)) {
            return;
        }
    }
}

// Takes the file name from the destination and the folder from the partial file: destination
// "out/a.kln" with partial "/data/x.part" gives "/data/a.kln".
std::expected<fs::path, ApplicationError> resolve_download_target(const fs::path& destination,
                                                                  const fs::path& partial) {
    const fs::path name = destination.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(worker_failed("Missing download filename."));
    }
    // A bare file name has no parent folder, and a root such as "/" is its own parent; neither
    // gives a folder with a file in it.
    if (!partial.has_parent_path() || partial.parent_path() == partial) {
        return std::unexpected(worker_failed("Missing download directory."));
    }
    return partial.parent_path() / name;
}

CompletionHook download_completion_hook(DownloadTarget target,
                                        std::shared_ptr<DownloadReceipts> receipts) {
    // The closure owns its target and shares ownership of the store, so both outlive the caller
    // that made the hook.
    return [target = std::move(target), receipts = std::move(receipts)](const Uuid& job,
                                                                        AnalysisResult& outcome) {
        complete_download(job, outcome, target, *receipts);
    };
}

std::expected<std::shared_ptr<const DownloadReceipt>, ApplicationError> check_download_receipt(
    const DownloadReceipts& receipts, const Uuid& download_id, const std::string& import_path,
    const std::string& import_sha256, ReceiptClock::time_point now) {
    const auto map = receipts.current();
    const auto found = map->find(download_id);
    // A receipt whose age equals its life exactly has already expired. Expired entries are not
    // removed here; they stay in the map until an insertion pushes them out.
    if (found == map->end() || now - found->second->created >= download_receipt_life) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found,
            "This download receipt expired or is unknown. Download again to retain its origin, "
            "or explicitly import the existing file as local data."));
    }
    const DownloadReceipt& receipt = *found->second;
    const auto resolved = resolved_import_path(import_path);
    if (!resolved || !same_path(*resolved, receipt.receipt.destination) ||
        !equal_ignoring_ascii_case(import_sha256, receipt.receipt.sha256)) {
        return std::unexpected(import_mismatch());
    }
    return found->second;
}

std::expected<std::shared_ptr<const DownloadReceipt>, ApplicationError> check_downloaded_import(
    const DownloadReceipts& receipts, const Uuid& download_id, const std::string& import_path,
    const std::string& import_sha256) {
    // The receipt, path and checksum are settled first, so the file is read only for an import
    // that matches on paper.
    auto receipt = check_download_receipt(receipts, download_id, import_path, import_sha256);
    if (!receipt) {
        return receipt;
    }
    const auto& downloaded = (*receipt)->receipt;
    // The file is hashed afresh because the receipt records what was downloaded, and the file may
    // have changed since. A changed or unreadable file gives the same conflict error as a wrong
    // path.
    if (!holds_downloaded_bytes(downloaded.destination, downloaded.bytes, downloaded.sha256)) {
        return std::unexpected(import_mismatch());
    }
    return receipt;
}

}  // namespace kelvanor::application
