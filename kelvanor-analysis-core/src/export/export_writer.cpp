/*
 * Buffers export content and passes it to a target, with a writer that enforces the deadline and
 * size cap while it counts and hashes. Callers must flush the sink at the end, because a partly
 * filled buffer is otherwise never written.
 */
#include "kelvanor-analysis-core/export/export_writer.hpp"

namespace kelvanor::analysis {

std::expected<std::size_t, std::string> ExportWriter::write(std::span<const std::uint8_t> bytes) {
    if (std::chrono::steady_clock::now() >= deadline_) {
        return std::unexpected("Export exceeded its execution slice; use a smaller range.");
    }
    // Ten bytes below the cap, an 11-byte write is refused whole.
    const std::uint64_t allowance =
        total_ >= export_content_cap_bytes ? 0 : export_content_cap_bytes - total_;
    if (bytes.size() > allowance) {
        return std::unexpected("Export exceeds 32 MiB; use a smaller range.");
    }
    auto accepted = inner_.write(bytes);
    if (!accepted) {
        return accepted;
    }
    // The target may take fewer bytes than offered, so only the accepted part is hashed and
    // counted.
    hasher_.update(bytes.first(*accepted));
    total_ += *accepted;
    return accepted;
}

std::expected<void, std::string> ContentSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t room = buffer_bytes - buffer_.size();
        const std::size_t taken = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
        bytes.remove_prefix(taken);
        if (buffer_.size() == buffer_bytes) {
            if (auto drained = drain(); !drained) {
                return drained;
            }
        }
    }
    return {};
}

std::expected<void, std::string> ContentSink::flush() {
    if (auto drained = drain(); !drained) {
        return drained;
    }
    return target_.flush();
}

std::expected<void, std::string> ContentSink::drain() {
    std::span<const std::uint8_t> pending(buffer_);
    while (!pending.empty()) {
        auto written = target_.write(pending);
        if (!written) {
            return std::unexpected(std::move(written.error()));
        }
        // Without this check, a target that takes nothing would keep the loop running forever.
        if (*written == 0) {
            return std::unexpected("The export target accepted no bytes.");
        }
        pending = pending.subspan(*written);
    }
    // `pending` views this buffer, so it is cleared only after the loop.
    buffer_.clear();
    return {};
}

}  // namespace kelvanor::analysis
