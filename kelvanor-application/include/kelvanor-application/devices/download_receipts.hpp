#pragma once

// What the program remembers of a completed device or cloud download: the
// download job's completion hook checks what the worker reports against the
// destination chosen before the transfer and records a receipt; a later
// import that names the receipt's `download_id` proves that the file at that
// path with that checksum is the downloaded one, so the outing keeps its
// origin. A receipt lives one hour; at most 128 are kept, the oldest pushed
// out first. The registry is a whole map swapped atomically: readers take no
// lock and concurrent completions never lose a receipt.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "kelvanor-application/analysis/analysis_job.hpp"
#include "kelvanor-application/records/downloads/download_receipt.hpp"

namespace kelvanor::application {

inline constexpr std::size_t download_receipt_limit = 128;
inline constexpr std::uint64_t download_byte_limit = 33'554'432;  // 32 MiB
inline constexpr std::chrono::seconds download_receipt_life{3600};

using ReceiptClock = std::chrono::steady_clock;

struct DownloadReceipt {
    records::downloads::Receipt receipt;
    ReceiptClock::time_point created;
};

class DownloadReceipts {
  public:
    using Map = std::map<Uuid, std::shared_ptr<const DownloadReceipt>>;

    DownloadReceipts() : map_(std::make_shared<const Map>()) {}

    std::shared_ptr<const Map> current() const { return map_.load(); }
    // Makes room by dropping the oldest receipts, then inserts (an equal id is replaced).
    void insert(std::shared_ptr<const DownloadReceipt> receipt);

  private:
    std::atomic<std::shared_ptr<const Map>> map_;
};

// Where a download lands and what it came from, fixed before the transfer.
struct DownloadTarget {
    std::filesystem::path destination;
    records::downloads::Origin origin;
};

// The partial file's folder joined with the destination's file name:
// worker_failed "Missing download filename." or "Missing download directory.".
std::expected<std::filesystem::path, ApplicationError> resolve_download_target(
    const std::filesystem::path& destination, const std::filesystem::path& partial);

// The job's completion hook: an error outcome passes unchanged; otherwise the
// result must name the target ("path", else "destination"), a SHA-256 and a
// size of 1 byte to 32 MiB, or it becomes the worker_failed error of the
// check; a passing result records a receipt and gains its "download_id".
CompletionHook download_completion_hook(DownloadTarget target,
                                        std::shared_ptr<DownloadReceipts> receipts);

// The receipt an import names, checked against the file being imported.
std::expected<std::shared_ptr<const DownloadReceipt>, ApplicationError> check_download_receipt(
    const DownloadReceipts& receipts, const Uuid& download_id, const std::string& import_path,
    const std::string& import_sha256, ReceiptClock::time_point now = ReceiptClock::now());

// The receipt check, then the file itself: the bytes at the import path must
// still be the downloaded ones (the receipt's size and SHA-256), since the
// imported outing carries the download's origin. A file that changed, or that
// cannot be read, is the receipt check's conflict.
std::expected<std::shared_ptr<const DownloadReceipt>, ApplicationError> check_downloaded_import(
    const DownloadReceipts& receipts, const Uuid& download_id, const std::string& import_path,
    const std::string& import_sha256);

}  // namespace kelvanor::application
