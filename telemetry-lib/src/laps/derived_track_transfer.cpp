/*
 * Writes the derived laps of a track into one archive and reads them back, checking every frame on
 * both sides. The archive is a magic, a length-prefixed identity header, then frames of a kind
 * byte, a length and a payload; for two outings the kinds can run 0 0 1 2 0 1 2 3 4.
 * DerivedTrackWriter is driven by create, write_frame and finish, which returns a receipt of size,
 * digest and lap counts. DerivedTrackReceiver::open takes that receipt, and next_frame is then
 * called until it yields the whole track. Both sides count and hash the same bytes.
 */
#include "telemetry-lib/laps/derived_track_transfer.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <numeric>

#include "kelvanor-platform/os_error.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry_files/kln/binary_file.hpp"

namespace kelvanor::telemetry {

namespace cb = compact_binary;

namespace {

constexpr std::string_view kMagic = "KTRACK01";
constexpr std::size_t kWriteBufferBytes = 65536;
constexpr const char* closed_text = "The derived track archive is already closed.";

// The system's text for a failed stream call; EIO when the call left no reason.
std::string system_text(int error) {
    return platform::os_error(error != 0 ? error : EIO).message;
}

// Builds the identity that ties an archive to its track and outings. create writes it into the
// header, and open builds it again from its own arguments to compare, so both sides must be given
// the same track, outings and in_global_optimal flags. A null track becomes an empty definition.
std::expected<TrackPreparationInputs, std::string> identity_of(
    const std::vector<DerivedTrackInput>& sources, const TrackHandle& track) {
    std::vector<TrackPreparationSource> inputs;
    for (const DerivedTrackInput& source : sources) {
        inputs.push_back(TrackPreparationSource{
            *source.file, source.identity, static_cast<std::uint8_t>(source.in_global_optimal)});
    }
    std::optional<Track> definition;
    if (track) {
        definition = *track;
    }
    return prepare_track_inputs(inputs, definition);
}

// The prepared outing list: a count, then each outing's 16 identity bytes, its sample count
// and its marker byte.
void encode_prepared_outings(const std::vector<PreparedSource>& sources, cb::Writer& out) {
    out.length(sources.size());
    for (const PreparedSource& source : sources) {
        out.raw(source.identity);
        out.u64(source.sample_count);
        out.u8(source.marker);
    }
}

// Field order here must match read_header: track digest, outing count, then identity, sample count
// and marker for each outing. A change to one side alone makes open refuse the archive.
std::vector<std::uint8_t> encode_header(const TrackPreparationInputs& identity) {
    std::vector<std::uint8_t> bytes;
    cb::Writer out(bytes);
    out.raw(identity.track_digest);
    encode_prepared_outings(identity.sources, out);
    return bytes;
}

// Reads a fixed array byte by byte: each byte is charged to the budget as it is taken, so an
// array cut off near the limit fails as truncated, and only a byte past the limit fails by cost.
std::expected<void, cb::DecodeFault> read_fixed(cb::Reader& in, std::span<std::uint8_t> into) {
    for (std::uint8_t& byte : into) {
        auto value = in.u8();
        if (!value) {
            return std::unexpected(value.error());
        }
        byte = *value;
    }
    return {};
}

cb::Decoded<TrackPreparationInputs> read_header(cb::Reader& in) {
    TrackPreparationInputs header;
    if (auto digest = read_fixed(in, header.track_digest); !digest) {
        return std::unexpected(digest.error());
    }
    auto count = in.length();
    if (!count) {
        return std::unexpected(count.error());
    }
    // A forged count reserves no more than a bounded number of entries ahead.
    header.sources.reserve(std::min<std::uint64_t>(*count, 32768));
    for (std::uint64_t i = 0; i < *count; ++i) {
        PreparedSource source;
        if (auto identity = read_fixed(in, source.identity); !identity) {
            return std::unexpected(identity.error());
        }
        auto samples = in.u64();
        if (!samples) {
            return std::unexpected(samples.error());
        }
        auto flag = in.boolean();
        if (!flag) {
            return std::unexpected(flag.error());
        }
        source.sample_count = *samples;
        source.marker = *flag ? 1 : 0;
        header.sources.push_back(source);
    }
    return header;
}

// Checks a receipt before the receiver uses it as a bound: read stops at receipt.bytes, and
// take_frame indexes lap_counts by outing, which needs exactly one count for each source.
bool valid_receipt(const DerivedTrackReceipt& receipt, std::size_t sources) {
    const bool hex = receipt.sha256.size() == 64 &&
                     std::all_of(receipt.sha256.begin(), receipt.sha256.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                     });
    std::uint64_t total = 0;
    for (std::uint64_t count : receipt.lap_counts) {
        // Refusing a large count before it is added keeps the running total from wrapping round to
        // a small sum that would pass the last test.
        if (count > kNativeLapLimit) {
            return false;
        }
        total += count;
    }
    return receipt.bytes >= 18 && receipt.bytes <= kDerivedArchiveLimit && hex &&
           receipt.lap_counts.size() == sources && total <= kNativeLapLimit;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
}

using little_endian::load_u32;
using little_endian::u32_bytes;

}  // namespace

json::Json to_json(const DerivedTrackReceipt& receipt) {
    json::Json out = json::Json::object();
    out["bytes"] = receipt.bytes;
    out["sha256"] = receipt.sha256;
    out["lap_counts"] = receipt.lap_counts;
    return out;
}

// Reads up to size bytes and returns how many came, so a short count is a result here and not an
// error. read turns it into a failure, while the end check in take_frame needs 0 to count as
// success.
std::expected<std::size_t, std::string> DerivedTrackReceiver::read_file(char* into,
                                                                        std::size_t size) {
    errno = 0;
    in_.read(into, static_cast<std::streamsize>(size));
    // A stream gone bad met a read the system refused; the end of the file only cuts it short.
    if (in_.bad()) {
        return std::unexpected(system_text(errno));
    }
    return static_cast<std::size_t>(in_.gcount());
}

// Takes exactly size bytes or fails. Magic, header and frames all pass through here, so
// read_bytes_ and hash_ cover the same bytes that the writer counted and hashed.
std::expected<void, std::string> DerivedTrackReceiver::read(std::uint8_t* into, std::size_t size) {
    // The sum saturates, since an unsigned sum smaller than one of its terms has wrapped. It is
    // raised before the read, so with a receipt of 1000 bytes and 990 taken, a request for 20
    // gives 1010 and is refused without touching the file.
    read_bytes_ = read_bytes_ + size < read_bytes_ ? UINT64_MAX : read_bytes_ + size;
    if (read_bytes_ > receipt_.bytes) {
        return std::unexpected("Derived track archive exceeds its receipt.");
    }
    auto got = read_file(reinterpret_cast<char*>(into), size);
    if (!got) {
        return std::unexpected(got.error());
    }
    if (*got != size) {
        return std::unexpected(kln::unexpected_end_message);
    }
    hash_.update(std::span<const std::uint8_t>(into, size));
    return {};
}

// Checks all that precedes the first frame and leaves a decoder ready, so next_frame can follow at
// once. Identity and receipt are checked before the arguments are moved into the receiver, because
// both checks still need them.
std::expected<std::unique_ptr<DerivedTrackReceiver>, std::string> DerivedTrackReceiver::open(
    const std::string& path, std::vector<DerivedTrackInput> sources, TrackHandle track,
    DerivedTrackReceipt receipt) {
    const auto identity = identity_of(sources, track);
    if (!identity) {
        return std::unexpected(identity.error());
    }
    if (!valid_receipt(receipt, sources.size())) {
        return std::unexpected("Invalid derived track receipt.");
    }
    std::unique_ptr<DerivedTrackReceiver> receiver(new DerivedTrackReceiver());
    receiver->receipt_ = std::move(receipt);
    receiver->sources_ = std::move(sources);
    receiver->track_ = std::move(track);
    // Large blocks: the archive holds every lap of every outing, read frame by frame.
    receiver->buffer_.resize(derived_archive_buffer_size);
    // libstdc++ takes a caller's buffer only before the file is opened, so this must precede open.
    // The stream keeps a pointer into buffer_, which therefore must not be resized while the
    // stream is in use.
    receiver->in_.rdbuf()->pubsetbuf(receiver->buffer_.data(),
                                     static_cast<std::streamsize>(receiver->buffer_.size()));
    receiver->in_.open(path, std::ios::binary);
    if (!receiver->in_) {
        return std::unexpected("The derived track archive cannot be opened: " + path);
    }
    std::uint8_t magic[8];
    if (auto ok = receiver->read(magic, 8); !ok) {
        return std::unexpected(ok.error());
    }
    if (std::string_view(reinterpret_cast<const char*>(magic), 8) != kMagic) {
        return std::unexpected("Unsupported derived track archive.");
    }
    std::uint8_t length[4];
    if (auto ok = receiver->read(length, 4); !ok) {
        return std::unexpected(ok.error());
    }
    const std::uint32_t header_length = load_u32(length);
    if (header_length > kDerivedHeaderLimit) {
        return std::unexpected("Derived track header is too large.");
    }
    std::vector<std::uint8_t> header(header_length);
    if (auto ok = receiver->read(header.data(), header.size()); !ok) {
        return std::unexpected(ok.error());
    }
    // The header's limit is also its decoding budget, so a header whose stated outing count
    // costs more than the limit is refused by the decoder before the outings are compared.
    const auto decoded = cb::decode(header, cb::Profile{kDerivedHeaderLimit}, read_header);
    if (!decoded) {
        return std::unexpected(decoded.error().message());
    }
    // Bytes left over after decoding are refused as well as differing contents, so the header has
    // to be exactly the identity computed from the caller's own track and sources.
    if (decoded->consumed != header.size() || decoded->value != *identity) {
        return std::unexpected("Track or immutable source identity changed during transfer.");
    }
    if (auto failure = receiver->prepare_next_source()) {
        return std::unexpected(*failure);
    }
    return receiver;
}

// Sets up the decoder for the next stage. finished_.size() is the index of the outing in progress,
// so with 2 of 3 finished this creates the lap decoder for sources_[2]. With 3 of 3, or with no
// outings, it builds the global decoder from the laps of outings marked in_global_optimal.
std::optional<std::string> DerivedTrackReceiver::prepare_next_source() {
    if (finished_.size() < sources_.size()) {
        auto decoder = NativeLapDecoder::create(sources_[finished_.size()].file, track_);
        if (!decoder) {
            return decoder.error();
        }
        lap_decoder_ = std::move(*decoder);
        return std::nullopt;
    }
    std::vector<LapPtr> laps;
    for (std::size_t i = 0; i < finished_.size(); ++i) {
        if (sources_[i].in_global_optimal) {
            laps.insert(laps.end(), finished_[i].laps.begin(), finished_[i].laps.end());
        }
    }
    global_decoder_.emplace(std::move(laps));
    return std::nullopt;
}

// Serves both an outing's optimal lap and the global one. The decoder answers with a lap, with
// completion but no lap, or with neither, which leaves slot as it was for another chunk. slot is
// kept apart from lap because an empty lap alone cannot tell "not finished" from "finished without
// one".
std::optional<std::string> DerivedTrackReceiver::feed_optimal(
    OptimalDecoder& decoder, const std::vector<std::uint8_t>& payload, Slot& slot,
    std::optional<OptimalLap>& lap) {
    auto fed = decoder.feed(payload);
    if (!fed) {
        return fed.error();
    }
    if (auto* complete = std::get_if<OptimalLap>(&*fed)) {
        lap = std::move(*complete);
        slot = Slot::Complete;
    } else if (std::holds_alternative<OptimalCompleteWithoutLap>(*fed)) {
        lap.reset();
        slot = Slot::Complete;
    }
    return std::nullopt;
}

// Reads one frame and hands it to take_frame; the caller repeats this while it gets
// DerivedMoreFrames. Only that answer clears busy_, so a decoder left halfway by an error, or a
// track already moved out, is not touched again.
std::expected<DerivedFrameResult, std::string> DerivedTrackReceiver::next_frame() {
    if (busy_) {
        return std::unexpected("Derived track receiver is no longer usable.");
    }
    busy_ = true;  // stays set after an error or the result
    std::uint8_t head[5];
    if (auto ok = read(head, 5); !ok) {
        return std::unexpected(ok.error());
    }
    const std::uint8_t kind = head[0];
    const std::uint32_t length = load_u32(head + 1);
    const bool data = kind == 0 || kind == 1 || kind == 3;
    const bool empty = kind == 2 || kind == 4;
    // Tested before the payload is allocated. Chunks must carry bytes and end frames must not:
    // kind 2 with length 0 passes, kind 1 with length 0 fails.
    if (length > kDerivedPayloadLimit || (data && length == 0) || (empty && length != 0)) {
        return std::unexpected("Invalid derived track frame length.");
    }
    std::vector<std::uint8_t> payload(length);
    if (auto ok = read(payload.data(), payload.size()); !ok) {
        return std::unexpected(ok.error());
    }
    // The switch in take_frame has no case for kinds past 4, so they are stopped before the cast.
    if (kind > 4) {
        return std::unexpected("Invalid derived track archive order.");
    }
    auto result = take_frame(static_cast<DerivedFrameKind>(kind), std::move(payload));
    if (result && std::holds_alternative<DerivedMoreFrames>(*result)) {
        busy_ = false;
    }
    return result;
}

// Enforces the frame order through three pieces of state: pending_laps_ is set once the current
// outing's laps are complete, and optimal_slot_ and global_slot_ turn Complete when their optimal
// has ended. An outing thus runs laps, optimal, end, and the global optimal and archive end follow
// the last outing.
std::expected<DerivedFrameResult, std::string> DerivedTrackReceiver::take_frame(
    DerivedFrameKind kind, std::vector<std::uint8_t> payload) {
    constexpr const char* kOrder = "Invalid derived track archive order.";
    const bool sources_left = finished_.size() < sources_.size();
    switch (kind) {
        case DerivedFrameKind::LapChunk: {
            if (!sources_left || pending_laps_) {
                return std::unexpected(kOrder);
            }
            if (!lap_decoder_) {
                return std::unexpected("Missing lap decoder");
            }
            auto pushed = lap_decoder_->push(payload);
            if (!pushed) {
                return std::unexpected(pushed.error());
            }
            if (!*pushed) {
                return DerivedMoreFrames{};
            }
            // The index is in range: an outing is still left here, and valid_receipt demanded as
            // many counts as there are sources.
            if ((*pushed)->size() != receipt_.lap_counts[finished_.size()]) {
                return std::unexpected("Derived lap count changed.");
            }
            std::vector<LapPtr> laps;
            for (Lap& lap : **pushed) {
                laps.push_back(std::make_shared<const Lap>(std::move(lap)));
            }
            // Built before the laps are moved into pending_laps_; after the move the vector would
            // no longer hold them.
            optimal_decoder_.emplace(laps);
            pending_laps_ = std::move(laps);
            return DerivedMoreFrames{};
        }
        case DerivedFrameKind::OptimalChunk: {
            if (!pending_laps_ || optimal_slot_ == Slot::Complete) {
                return std::unexpected(kOrder);
            }
            if (!optimal_decoder_) {
                return std::unexpected("Missing optimal decoder");
            }
            if (auto failure = feed_optimal(*optimal_decoder_, payload, optimal_slot_, optimal_)) {
                return std::unexpected(*failure);
            }
            return DerivedMoreFrames{};
        }
        case DerivedFrameKind::SourceEnd: {
            if (optimal_slot_ != Slot::Complete) {
                return std::unexpected(kOrder);
            }
            if (!pending_laps_) {
                return std::unexpected("Incomplete laps");
            }
            finished_.push_back(DerivedTrackSource{sources_[finished_.size()].identity,
                                                   std::move(*pending_laps_), std::move(optimal_)});
            // A moved-from optional still holds a value, so without the reset the next outing's
            // first LapChunk would find pending_laps_ set and be refused.
            pending_laps_.reset();
            optimal_.reset();
            optimal_slot_ = Slot::Pending;
            lap_decoder_.reset();
            optimal_decoder_.reset();
            // Comes after the push_back and the resets, because it picks the next outing by
            // finished_.size() and fills lap_decoder_ anew.
            if (auto failure = prepare_next_source()) {
                return std::unexpected(*failure);
            }
            return DerivedMoreFrames{};
        }
        case DerivedFrameKind::GlobalOptimalChunk: {
            if (sources_left || global_slot_ == Slot::Complete) {
                return std::unexpected(kOrder);
            }
            if (!global_decoder_) {
                return std::unexpected("Missing global decoder");
            }
            if (auto failure = feed_optimal(*global_decoder_, payload, global_slot_, global_)) {
                return std::unexpected(*failure);
            }
            return DerivedMoreFrames{};
        }
        case DerivedFrameKind::ArchiveEnd: {
            if (global_slot_ != Slot::Complete) {
                return std::unexpected(kOrder);
            }
            constexpr const char* kChanged = "Derived track archive changed or is incomplete.";
            // By now read has counted and hashed the end frame too, as the writer did, so the
            // totals can be compared only here. The receipt's digest is lowered first because
            // valid_receipt also accepts capital hex digits.
            if (read_bytes_ != receipt_.bytes || to_hex(hash_.digest()) != lower(receipt_.sha256)) {
                return std::unexpected(kChanged);
            }
            // The archive must end here: one more byte means it is not the one the receipt names.
            char extra;
            // Uses read_file directly, since read would refuse the request as past the receipt
            // before looking at the file.
            auto beyond = read_file(&extra, 1);
            if (!beyond) {
                return std::unexpected(beyond.error());
            }
            if (*beyond != 0) {
                return std::unexpected(kChanged);
            }
            return DerivedTrack{std::move(finished_), std::move(global_)};
        }
    }
    return std::unexpected(kOrder);
}

// The header and all frames leave through here, so written_ and hash_ describe the file for the
// receipt. Size limit, deadline and open file are tested before any byte goes out, and hash_ takes
// a piece only once fwrite has accepted all of it.
std::optional<std::string> DerivedTrackWriter::write(std::span<const std::uint8_t> bytes) {
    if (written_ + bytes.size() > kDerivedArchiveLimit) {
        // The refused piece still counts, so every later write fails the same way.
        written_ = kDerivedArchiveLimit + 1;
        return "Derived track archive exceeds 64 MiB.";
    }
    if (deadline_ && execution_clock_tick(std::chrono::steady_clock::now()) >= deadline_->at) {
        return deadline_->timeout_text;
    }
    if (!out_) {
        return closed_text;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_.get()) != bytes.size()) {
        return system_text(errno);
    }
    written_ += bytes.size();
    hash_.update(bytes);
    return std::nullopt;
}

// Writes magic, header length and header at once, so the writer is ready for frames; with a
// 100-byte header the first frame starts at offset 112.
std::expected<std::unique_ptr<DerivedTrackWriter>, std::string> DerivedTrackWriter::create(
    const std::string& path, const std::vector<DerivedTrackInput>& sources,
    const TrackHandle& track, std::optional<DerivedTrackDeadline> deadline) {
    const auto identity = identity_of(sources, track);
    if (!identity) {
        return std::unexpected(identity.error());
    }
    const std::vector<std::uint8_t> header = encode_header(*identity);
    if (header.size() > kDerivedHeaderLimit) {
        return std::unexpected("Track transfer header is too large.");
    }
    std::unique_ptr<DerivedTrackWriter> writer(new DerivedTrackWriter());
    writer->source_count_ = sources.size();
    writer->deadline_ = std::move(deadline);
    writer->out_.reset(std::fopen(path.c_str(), "wb"));
    if (!writer->out_) {
        return std::unexpected("The derived track archive cannot be created: " + path);
    }
    // setvbuf has to come before any other operation on the stream, hence ahead of the header.
    std::setvbuf(writer->out_.get(), nullptr, _IOFBF, kWriteBufferBytes);
    const auto length = u32_bytes(static_cast<std::uint32_t>(header.size()));
    const std::span<const std::uint8_t> magic(reinterpret_cast<const std::uint8_t*>(kMagic.data()),
                                              kMagic.size());
    for (std::span<const std::uint8_t> part :
         {magic, std::span<const std::uint8_t>(length), std::span<const std::uint8_t>(header)}) {
        if (auto failure = writer->write(part)) {
            return std::unexpected(*failure);
        }
    }
    return writer;
}

// source_index_ is the outing being written and last_kind_ the stage reached: 0 during laps, 1
// after an optimal chunk, 0 again after SourceEnd, 3 after a global chunk and 4 after ArchiveEnd.
std::optional<std::string> DerivedTrackWriter::write_frame(DerivedFrameKind kind,
                                                           std::span<const std::uint8_t> payload) {
    const int k = static_cast<int>(kind);
    const bool data = k == 0 || k == 1 || k == 3;
    if (data && (payload.empty() || payload.size() > kDerivedPayloadLimit)) {
        return "Invalid derived track frame size.";
    }
    const bool in_sources = source_index_ < source_count_;
    bool ordered = false;
    switch (kind) {
        case DerivedFrameKind::LapChunk:
            ordered = in_sources && last_kind_ == 0;
            break;
        case DerivedFrameKind::OptimalChunk:
            ordered = in_sources && (last_kind_ == 0 || last_kind_ == 1);
            break;
        case DerivedFrameKind::SourceEnd:
            ordered = in_sources && last_kind_ == 1 && payload.empty();
            break;
        case DerivedFrameKind::GlobalOptimalChunk:
            // Past the last outing last_kind_ is 0 or 3 until the end, so this admits the first
            // global chunk and its successors. Once ArchiveEnd has set 4, no further frame fits.
            ordered = !in_sources && last_kind_ != 4;
            break;
        case DerivedFrameKind::ArchiveEnd:
            ordered = !in_sources && last_kind_ == 3 && payload.empty();
            break;
    }
    if (!ordered) {
        return "Invalid derived track frame order.";
    }
    // The frame goes out as one piece, so limit and deadline are judged for the whole of it. A
    // 300-byte payload of kind 1 becomes 01 2C 01 00 00 and then the payload, 305 bytes in all.
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(k)};
    const auto length = u32_bytes(static_cast<std::uint32_t>(payload.size()));
    frame.insert(frame.end(), length.begin(), length.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (auto failure = write(frame)) {
        return failure;
    }
    if (kind == DerivedFrameKind::SourceEnd) {
        ++source_index_;
        last_kind_ = 0;
    } else if (kind != DerivedFrameKind::LapChunk) {
        last_kind_ = k;
    }
    return std::nullopt;
}

// Needs a written ArchiveEnd and one lap count for each outing. The receipt is built only after
// close succeeds, so none is given out when the last buffered bytes could not be written.
std::expected<DerivedTrackReceipt, std::string> DerivedTrackWriter::finish(
    const std::vector<std::uint64_t>& lap_counts) {
    const std::uint64_t total =
        std::accumulate(lap_counts.begin(), lap_counts.end(), std::uint64_t{0});
    // The sum alone could wrap for huge counts, so each count is held to the limit as well.
    const bool counts_fit = lap_counts.size() == source_count_ && total <= kNativeLapLimit &&
                            std::all_of(lap_counts.begin(), lap_counts.end(),
                                        [](std::uint64_t c) { return c <= kNativeLapLimit; });
    if (last_kind_ != 4 || !counts_fit) {
        (void)close();  // the archive is abandoned, so its file's fate no longer matters
        return std::unexpected("Incomplete derived track archive.");
    }
    if (auto failure = close()) {
        return std::unexpected(*failure);
    }
    return DerivedTrackReceipt{written_, to_hex(hash_.digest()), lap_counts};
}

// Flushes what the buffer holds and closes the file; a close can still report a
// write that the system deferred.
std::optional<std::string> DerivedTrackWriter::close() {
    if (!out_) {
        return closed_text;
    }
    // Ownership is given up first, so the file is closed once whichever way this returns, and a
    // second call finds out_ empty.
    std::FILE* file = out_.release();
    errno = 0;
    if (std::fflush(file) != 0) {
        // fclose may change errno, so the reason for the failed flush is saved before it.
        const int error = errno;
        std::fclose(file);
        return system_text(error);
    }
    errno = 0;
    if (std::fclose(file) != 0) {
        return system_text(errno);
    }
    return std::nullopt;
}

}  // namespace kelvanor::telemetry
