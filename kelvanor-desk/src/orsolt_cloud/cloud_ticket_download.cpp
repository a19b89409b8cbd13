#include "kelvanor-desk/orsolt_cloud/cloud_ticket_download.hpp"

#include "orsolt-api-client/transfer_helpers.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace kelvanor::desk {
namespace {

using orsolt::api::TransferError;

TransferError cancelled() {
    return {.kind = TransferError::Kind::cancelled};
}

TransferError file_failure(std::error_code code) {
    return {.kind = TransferError::Kind::io, .io = code};
}

TransferError refused_status(const orsolt::api::HttpResponse& response) {
    return {
        .kind = TransferError::Kind::transport,
        .transport = orsolt::api::TransportError::refused_status(response.status, response.url)};
}

std::string hex_of(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool same_digest(std::string_view computed, std::string_view expected) {
    return computed.size() == expected.size() &&
           std::equal(computed.begin(), computed.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The part file the body is written into as it arrives, hashed on the way. It is opened with the
// first piece, so that a refused reply leaves none.
struct PartFile {
    explicit PartFile(std::filesystem::path path) : path(std::move(path)) {
        EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    }

    std::filesystem::path path;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free};
    std::uint64_t written = 0;
    // Why a piece was refused; the transfer then ends with it.
    std::optional<TransferError> failure;

    std::expected<void, TransferError> open() {
        if (file) {
            return {};
        }
        file.reset(std::fopen(path.c_str(), "wb"));
        if (!file) {
            return std::unexpected(file_failure({errno, std::generic_category()}));
        }
        return {};
    }

    bool take(std::string_view piece, const orsolt::api::CancelFlag& cancel, std::uint64_t total,
              const DownloadProgress& progress) {
        if (orsolt::api::cancel_flag_is_set(cancel)) {
            failure = cancelled();
            return false;
        }
        if (auto opened = open(); !opened) {
            failure = opened.error();
            return false;
        }
        if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
            failure = file_failure({errno, std::generic_category()});
            return false;
        }
        EVP_DigestUpdate(digest.get(), piece.data(), piece.size());
        written += piece.size();
        if (progress) {
            progress(written, total);
        }
        return true;
    }

    // Flushes, checks the size and the digest, and moves the part file to the destination.
    std::expected<void, TransferError> finish(const orsolt::api::DownloadTicket& ticket,
                                              const std::filesystem::path& destination) {
        if (std::fflush(file.get()) != 0) {
            return std::unexpected(file_failure({errno, std::generic_category()}));
        }
        if (written != ticket.size_bytes) {
            return std::unexpected(TransferError::size_mismatch(written, ticket.size_bytes));
        }
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(digest.get(), bytes, &length);
        const std::string computed = hex_of(bytes, length);
        if (ticket.sha256 && !same_digest(computed, *ticket.sha256)) {
            return std::unexpected(TransferError::checksum_mismatch(computed, *ticket.sha256));
        }
        file.reset();
        std::error_code renamed;
        std::filesystem::rename(path, destination, renamed);
        if (renamed) {
            return std::unexpected(file_failure(renamed));
        }
        return {};
    }
};

}  // namespace

bool DownloadReportPacing::due(std::uint64_t done, std::uint64_t total,
                               std::chrono::steady_clock::time_point now) {
    if (last_ && done < total && now - *last_ < interval) {
        return false;
    }
    last_ = now;
    return true;
}

std::uint32_t download_per_mille(std::uint64_t done, std::uint64_t total) {
    if (total == 0) {
        return 350;
    }
    __extension__ using Wide = unsigned __int128;  // the product must not overflow
    const auto share = static_cast<Wide>(std::min(done, total)) * 630 / total;
    return 350 + static_cast<std::uint32_t>(share);
}

std::expected<void, TransferError> download_ticket_to_file(
    const orsolt::api::HttpClient& client, const orsolt::api::DownloadTicket& ticket,
    const std::filesystem::path& destination, const orsolt::api::CancelFlag& cancel,
    const DownloadProgress& progress) {
    if (orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    auto request = orsolt::api::apply_transfer_headers({.url = ticket.url}, ticket.headers);
    if (!request) {
        return std::unexpected(request.error());
    }
    // The transfer races the cancel flag: it is read every 50 ms while bytes are awaited, so a
    // stopped download ends then rather than once the whole artifact has arrived.
    request->abandon = [cancel] { return orsolt::api::cancel_flag_is_set(cancel); };
    // The body goes to the part file piece by piece as it arrives: a download is never held in
    // memory, whatever its size.
    PartFile part(orsolt::api::transfer_part_path(destination));
    request->body_sink = [&](std::string_view piece) {
        return part.take(piece, cancel, ticket.size_bytes, progress);
    };
    auto response = client.send(*request);
    if (part.failure) {
        return std::unexpected(std::move(*part.failure));
    }
    if (!response && orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    if (!response) {
        return std::unexpected(
            TransferError{.kind = TransferError::Kind::transport, .transport = response.error()});
    }
    if (response->status >= 400 && response->status <= 599) {
        return std::unexpected(refused_status(*response));
    }
    if (orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    // An empty body gave no piece: its part file is made now.
    if (auto opened = part.open(); !opened) {
        return std::unexpected(opened.error());
    }
    return part.finish(ticket, destination);
}

}  // namespace kelvanor::desk
