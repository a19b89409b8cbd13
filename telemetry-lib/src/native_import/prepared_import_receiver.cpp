/*
 * Receives a prepared import from an archive, one frame per call, and hands it over only when the
 * End frame arrives and the archive agrees with its receipt. Data passes through stages: finished
 * samples give the file and the lap decoder, finished laps give the two optimal decoders, and the
 * optimal data has to be complete before the global optimal data. Each stage may span several
 * frames, and its result being set is what closes it and opens the next. A live import takes the
 * same path, with a confirmation check before and after.
 */
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"

#include <algorithm>
#include <cctype>

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t smallest_archive = 18;
constexpr std::size_t lap_limit = 128;

// Both ends of the byte range are allowed, and so is a receipt with no laps. The laps of the
// receipt and the reference laps are limited separately, so together they may reach 256.
bool receipt_is_valid(const PreparedImportReceipt& receipt, std::size_t reference_laps) {
    return receipt.bytes >= smallest_archive && receipt.bytes <= native_archive_byte_limit &&
           is_sha256_text(receipt.sha256) && receipt.laps <= lap_limit &&
           reference_laps <= lap_limit;
}

// The complete optimal record once a decoder finished, nothing before.
std::optional<OptimalRecord> record_of(OptimalFeedResult result) {
    if (std::holds_alternative<OptimalNeedsMore>(result)) {
        return std::nullopt;
    }
    if (auto* lap = std::get_if<OptimalLap>(&result)) {
        return OptimalRecord{std::move(*lap)};
    }
    // Finished without a lap: an empty record, not nullopt. The callers take nullopt as a sign
    // that more frames are needed.
    return OptimalRecord{};
}

}  // namespace

// Ignores the case of hex digits, so "AB" matches "ab". The sizes are compared first because
// std::equal reads as many characters from expected as computed has. The casts are needed because
// tolower is undefined for negative char values.
bool digest_matches(const std::string& computed, const std::string& expected) {
    return computed.size() == expected.size() &&
           std::equal(computed.begin(), computed.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

PreparedImportReceiver::PreparedImportReceiver(NativeArchiveFrames frames,
                                               NativeImportDecoder decoder)
    : frames_(std::move(frames)), decoder_(std::move(decoder)) {}

// Checks what can be known before a frame is received: the form of the receipt, then the source
// identity and the header of the opened archive. The byte count, digest and lap count of the
// receipt are kept and compared only in finish.
std::expected<PreparedImportReceiver, std::string> validate_prepared_import_receipt(
    NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
    const PreparedImportReceipt& receipt, std::vector<LapPtr> reference_laps) {
    if (!receipt_is_valid(receipt, reference_laps.size())) {
        return std::unexpected("Invalid prepared import receipt.");
    }
    auto frames = NativeArchiveFrames::open(std::move(reader));
    if (!frames) {
        return std::unexpected(frames.error());
    }
    const AklnStreamHeader& stream = frames->header().recorded.stream;
    // Both ids have to equal the expected identity; a match of one is not enough.
    if (stream.logical_session_id != identity || stream.stream_epoch_id != identity) {
        return std::unexpected("Prepared import source identity changed.");
    }
    auto decoder = native_import_into_file(frames->header());
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    PreparedImportReceiver receiver(std::move(*frames), std::move(*decoder));
    receiver.reference_laps_ = std::move(reference_laps);
    receiver.track_ = std::move(track);
    receiver.receipt_ = receipt;
    return receiver;
}

std::expected<PreparedImportReceiver, std::string> open_frozen_live_import(
    NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
    const PreparedImportReceipt& receipt, bool confirmed, std::uint64_t confirmed_count) {
    // A prefix of 0 is not the same as no prefix. With 0, the caller has to report confirmed with
    // a count of 0; without a prefix, it has to report unconfirmed, and the count is ignored.
    const bool agrees = receipt.confirmed_prefix
                            ? confirmed && confirmed_count == *receipt.confirmed_prefix
                            : !confirmed;
    if (!agrees) {
        return std::unexpected("Frozen live confirmation differs from the native boundary.");
    }
    auto receiver = validate_prepared_import_receipt(std::move(reader), identity, std::move(track),
                                                     receipt, {});
    if (receiver) {
        // Has to be set before the samples are complete, because take_samples reads it when it
        // creates the lap decoder.
        receiver->live_ = true;
    }
    return receiver;
}

std::expected<void, std::string> PreparedImportReceiver::take_samples(
    const std::vector<std::uint8_t>& payload) {
    if (file_) {
        return std::unexpected("Samples follow the completed import.");
    }
    auto completed = decoder_.decode_frame(payload);
    if (!completed) {
        return std::unexpected(completed.error());
    }
    if (!*completed) {
        return {};
    }
    // Reached once, when decode_frame reports the completed storage. The lap decoder gets the same
    // file that is later handed out, so both share one object.
    auto file = std::make_shared<const TelemetryFile>(TelemetryFile::from_storage(**completed));
    auto laps = NativeLapDecoder::create(file, track_);
    if (!laps) {
        return std::unexpected(laps.error());
    }
    if (live_) {
        laps->allow_current_lap();
    }
    lap_decoder_.emplace(std::move(*laps));
    // Set last, so file_ is filled only if the lap decoder exists as well.
    file_ = std::move(file);
    return {};
}

std::expected<void, std::string> PreparedImportReceiver::take_laps(
    const std::vector<std::uint8_t>& payload) {
    if (laps_) {
        return std::unexpected("Laps follow the completed import.");
    }
    if (!lap_decoder_) {
        return std::unexpected("Laps precede completed samples.");
    }
    auto pushed = lap_decoder_->push(payload);
    if (!pushed) {
        return std::unexpected(pushed.error());
    }
    if (!*pushed) {
        return {};
    }
    std::vector<LapPtr> laps;
    for (Lap& lap : **pushed) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    // The optimal lap is decoded against the laps of this archive, the global one against the
    // reference laps followed by them. With 3 reference laps and 5 received ones, the decoders get
    // 5 and 8 laps. The order matters if data refers to laps by position.
    std::vector<LapPtr> everything = reference_laps_;
    everything.insert(everything.end(), laps.begin(), laps.end());
    optimal_decoder_.emplace(laps);
    global_optimal_decoder_.emplace(std::move(everything));
    laps_ = std::move(laps);
    return {};
}

std::expected<void, std::string> PreparedImportReceiver::take_optimal(
    const std::vector<std::uint8_t>& payload) {
    if (optimal_) {
        return std::unexpected("Data follows the completed optimal lap.");
    }
    if (!optimal_decoder_) {
        return std::unexpected("Optimal data precedes completed laps.");
    }
    auto fed = optimal_decoder_->feed(payload);
    if (!fed) {
        return std::unexpected(fed.error());
    }
    // Stays empty while the decoder wants more, which lets the next Optimal frame in; once filled,
    // another one is refused.
    optimal_ = record_of(std::move(*fed));
    return {};
}

std::expected<void, std::string> PreparedImportReceiver::take_global_optimal(
    const std::vector<std::uint8_t>& payload) {
    // One message covers both cases: the optimal record isn't finished yet, or the global one
    // already is.
    if (!optimal_ || global_optimal_) {
        return std::unexpected("Global optimal data is out of order.");
    }
    if (!global_optimal_decoder_) {
        return std::unexpected("Global optimal data precedes laps.");
    }
    auto fed = global_optimal_decoder_->feed(payload);
    if (!fed) {
        return std::unexpected(fed.error());
    }
    global_optimal_ = record_of(std::move(*fed));
    return {};
}

// Compares the archive as a whole with the receipt first, then looks for stages that never
// finished. The results are moved out at the end, so it can succeed only once.
std::expected<PreparedImport, std::string> PreparedImportReceiver::finish() {
    if (frames_.bytes_read() != receipt_.bytes ||
        !digest_matches(frames_.digest_hex(), receipt_.sha256)) {
        return std::unexpected("Prepared import archive changed or is incomplete.");
    }
    if (!file_) {
        return std::unexpected("Prepared samples are incomplete.");
    }
    if (!laps_) {
        return std::unexpected("Prepared laps are incomplete.");
    }
    if (!optimal_) {
        return std::unexpected("Prepared optimal metadata is incomplete.");
    }
    if (!global_optimal_) {
        return std::unexpected("Prepared global optimal metadata is incomplete.");
    }
    if (laps_->size() != receipt_.laps) {
        return std::unexpected("Prepared lap count changed.");
    }
    return PreparedImport{std::move(*laps_), std::move(*optimal_), std::move(*global_optimal_),
                          std::move(file_)};
}

// Call it repeatedly: nullopt means that a frame was taken and more are needed, a value is the
// finished import, and an error is final.
std::expected<std::optional<PreparedImport>, std::string>
PreparedImportReceiver::receive_frozen_import() {
    if (unusable_) {
        return std::unexpected("Prepared import receiver is no longer usable.");
    }
    // Set before any work and cleared only after a frame that was taken without error. Each early
    // return, including the one with the finished import, therefore leaves the receiver closed.
    unusable_ = true;
    auto frame = frames_.next("Incomplete prepared import.");
    if (!frame) {
        return std::unexpected(frame.error());
    }
    std::expected<void, std::string> taken;
    switch (frame->kind) {
        case NativeArchiveFrameKind::Samples:
            taken = take_samples(frame->payload);
            break;
        case NativeArchiveFrameKind::Laps:
            taken = take_laps(frame->payload);
            break;
        case NativeArchiveFrameKind::Optimal:
            taken = take_optimal(frame->payload);
            break;
        case NativeArchiveFrameKind::GlobalOptimal:
            taken = take_global_optimal(frame->payload);
            break;
        case NativeArchiveFrameKind::End: {
            auto import = finish();
            if (!import) {
                return std::unexpected(import.error());
            }
            return std::optional<PreparedImport>(std::move(*import));
        }
    }
    if (!taken) {
        return std::unexpected(taken.error());
    }
    unusable_ = false;
    return std::nullopt;
}

// Wraps receive_frozen_import with the same calling pattern and adds the confirmed boundary to the
// finished file.
std::expected<std::optional<FrozenLiveImport>, std::string>
PreparedImportReceiver::receive_frozen_live_import() {
    auto received = receive_frozen_import();
    if (!received) {
        return std::unexpected(received.error());
    }
    if (!*received) {
        return std::nullopt;
    }
    PreparedImport& import = **received;
    const std::optional<std::uint64_t> confirmation = receipt_.confirmed_prefix;
    // The sample count is known only now. With 400 samples, a confirmation of 400 passes and 401
    // is refused.
    if (confirmation && *confirmation > import.file->sample_count()) {
        return std::unexpected("Frozen confirmation exceeds the received sample count.");
    }
    import.file->storage().write()->input_boundary = confirmation;
    // Passes on the laps and the file only; the two optimal records are dropped.
    return std::optional<FrozenLiveImport>(
        FrozenLiveImport{std::move(import.laps), std::move(import.file)});
}

// Can be const because it changes the storage behind file, not this object.
void FrozenLiveImport::set_retention(FrozenRetention retention) const {
    file->storage().retain_once(std::make_shared<const FrozenRetention>(std::move(retention)));
}

}  // namespace kelvanor::telemetry
