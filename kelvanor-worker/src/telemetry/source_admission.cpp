/*
 * Turns a begin message into an admitted source and feeds that source its completed records.
 * Reading validates the header and any reduced projection into a BeginAdmission, which can be
 * compared with a source already held, to decide whether that one carries on, or consumed to build
 * a new one. Completed records then go to the recorded publication or to the live outing,
 * depending on the kind of source and the record's decision. The native revision kept on the
 * source orders live records and is updated only after a record has been applied.
 */
#include "source_admission.hpp"

#include <algorithm>

#include "telemetry-lib/recorded/recorded_header_json.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::records::worker::BeginInput;

// Upper bound for a stream's channels and for a projection catalog; exactly 512 still passes.
constexpr std::size_t max_source_channels = 512;

// Returns null for an absent key, but a pointer to a JSON null when the key is present with that
// value, so callers can treat the two differently. The pointer is valid only while the header
// lives.
const Json* header_member(const Json& header, const char* key) {
    const auto found = header.find(key);
    return found == header.end() ? nullptr : &*found;
}

// A reduced recording must carry rows only, without events or video, and its boundary must follow
// from its row count, so a sender cannot claim a length that disagrees with the header.
std::expected<void, ApplicationError> check_reduced_boundary(
    const telemetry::RecordedHeader& header, std::uint64_t source_records, std::uint64_t through) {
    const std::size_t channels = header.stream.channels.size();
    if (channels > max_source_channels) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Narrow the source below 512 channels."));
    }
    const std::uint64_t per_chunk = telemetry::recorded_rows_per_chunk(channels);
    // Rounds up, so a partly filled last chunk counts. With 100 rows per chunk, 250 rows give (250
    // + 99) / 100 = 3 chunks; through must then be 4 and source_records at least 4. Zero rows give
    // 0 chunks and a through of 1.
    const std::uint64_t row_chunks = (header.rows + per_chunk - 1) / per_chunk;
    const bool valid = header.events == 0 && !header.stream.has_video &&
                       row_chunks < source_records && through == row_chunks + 1;
    if (!valid) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Invalid reduced publication boundary."));
    }
    return {};
}

// Stops at the first entry that does not read as a channel, so the result is either the complete
// list in its given order or an error.
std::expected<std::vector<telemetry::AklnChannel>, ApplicationError> read_channel_list(
    const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            telemetry::json::invalid_type(value, "a sequence").message));
    }
    std::vector<telemetry::AklnChannel> channels;
    for (const Json& entry : value) {
        auto channel = telemetry::akln_channel_from_json(entry);
        if (!channel) {
            return std::unexpected(ApplicationError::invalid_arguments(channel.error().message));
        }
        channels.push_back(std::move(*channel));
    }
    return channels;
}

// Compares whole channels, so an entry with the same name but any other difference does not count
// as listed.
bool lists_channel(const std::vector<telemetry::AklnChannel>& channels,
                   const telemetry::AklnChannel& channel) {
    return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

// Matches by name alone, since the stream's mandatory list holds names and not full channels.
bool names_mandatory_channel(const telemetry::AklnStreamHeader& stream,
                             const telemetry::AklnChannel& channel) {
    for (const auto& name : stream.mandatory_channel_names.names()) {
        if (name == channel.name) {
            return true;
        }
    }
    return false;
}

std::expected<std::optional<std::vector<telemetry::AklnChannel>>, ApplicationError>
check_projection_catalog(const BeginAdmission& admission, const Json* catalog_value) {
    // An absent catalog is fine and gives an empty optional. A catalog that is present as JSON
    // null does not end here: it goes on to the list reader and is refused as a non-array.
    if (catalog_value == nullptr) {
        return std::nullopt;
    }
    auto catalog = read_channel_list(*catalog_value);
    if (!catalog) {
        return std::unexpected(std::move(catalog.error()));
    }
    // Relies on read_recorded_part having filled the admission already; run before it, every
    // catalog would be refused here.
    if (!admission.recorded || !admission.projection_source_records) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "A projection catalog requires reduced recorded input."));
    }
    const auto& stream = admission.recorded->stream;
    // The size is tested first so that the pairwise duplicate search below is skipped for an
    // oversized list.
    bool matches = catalog->size() <= max_source_channels;
    for (std::size_t i = 0; matches && i < catalog->size(); ++i) {
        // The search covers only the entries before i and returns its end, begin + i, when none is
        // equal, so a match earlier in the list marks entry i as a duplicate.
        matches = std::find(catalog->begin(), catalog->begin() + i, (*catalog)[i]) ==
                  catalog->begin() + i;
    }
    // The projection may only drop channels: whatever the stream carries has to be in the catalog,
    // unchanged.
    for (const auto& channel : stream.channels) {
        matches = matches && lists_channel(*catalog, channel);
    }
    // A mandatory channel may not be dropped. For a catalog of A, B and C with B mandatory, a
    // stream of A and B passes while a stream of A and C fails.
    for (const auto& channel : *catalog) {
        if (names_mandatory_channel(stream, channel)) {
            matches = matches && lists_channel(stream.channels, channel);
        }
    }
    if (!matches) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "The recorded projection does not match its original channel catalog."));
    }
    return catalog;
}

std::expected<void, ApplicationError> read_recorded_part(BeginAdmission& admission,
                                                         const BeginInput& begin) {
    const Json& header = begin.header;
    if (const Json* provenance = header_member(header, "projection_source_records")) {
        // Negative, fractional and null values are refused here rather than converted.
        if (!provenance->is_number_unsigned()) {
            return std::unexpected(
                ApplicationError::invalid_arguments("Invalid recorded projection provenance."));
        }
        admission.projection_source_records = provenance->get<std::uint64_t>();
    }
    // The "format" member is what marks a header as recorded. Without it the admission stays live,
    // and a projection count makes no sense there, so the pair is refused.
    if (header_member(header, "format") == nullptr) {
        if (admission.projection_source_records) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Recorded projections require completed data."));
        }
        return {};
    }
    auto recorded = telemetry::recorded_header_from_json(header);
    if (!recorded) {
        return std::unexpected(ApplicationError::invalid_arguments(recorded.error().message));
    }
    // The boundary is checked before the header is stored, so admission.recorded never holds a
    // reduced header that failed it.
    if (admission.projection_source_records) {
        auto reduced =
            check_reduced_boundary(*recorded, *admission.projection_source_records, begin.through);
        if (!reduced) {
            return std::unexpected(std::move(reduced.error()));
        }
    }
    admission.recorded = std::move(*recorded);
    return {};
}

}  // namespace

// The steps depend on each other: the recorded part has to be read before the catalog, which is
// checked against it, and before the stream, which is taken from it.
std::expected<BeginAdmission, ApplicationError> read_begin_admission(const BeginInput& begin) {
    if (!begin.header.is_object()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            telemetry::json::invalid_type(begin.header, "a map").message));
    }
    BeginAdmission admission;
    // A null download is treated like an absent one, which keeps the two forms equal when a later
    // begin is compared with the held source.
    if (const Json* download = header_member(begin.header, "download");
        download != nullptr && !download->is_null()) {
        admission.download = *download;
    }
    if (auto recorded = read_recorded_part(admission, begin); !recorded) {
        return std::unexpected(std::move(recorded.error()));
    }
    auto catalog =
        check_projection_catalog(admission, header_member(begin.header, "projection_catalog"));
    if (!catalog) {
        return std::unexpected(std::move(catalog.error()));
    }
    admission.projection_catalog = std::move(*catalog);
    // The recorded header's stream was read with it; a live header is the whole header.
    if (admission.recorded) {
        // Copied and not moved, because the recorded header must stay whole for begin_resumes and
        // admit_source.
        admission.stream = admission.recorded->stream;
    } else {
        auto stream = telemetry::akln_stream_header_from_json(begin.header);
        if (!stream) {
            return std::unexpected(ApplicationError::invalid_arguments(stream.error().message));
        }
        admission.stream = std::move(*stream);
    }
    // Covers live headers and recorded ones that are not reduced; reduced ones have met the same
    // limit already.
    if (admission.stream.channels.size() > max_source_channels) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Narrow the source below 512 channels."));
    }
    return admission;
}

// True only when the new begin describes the held source exactly and does not go back behind it.
// The admission must still be intact, so this comparison belongs before admit_source, which moves
// its parts away.
bool begin_resumes(const BeginAdmission& admission, const BeginInput& begin,
                   const AdmittedSource& admitted) {
    if (admission.stream != admitted.stream_header || admission.download != admitted.download) {
        return false;
    }
    if (admitted.recorded) {
        const auto& recorded = *admitted.recorded;
        if (!admission.recorded || *admission.recorded != recorded.header ||
            admission.projection_source_records != recorded.projection_source_records ||
            admission.projection_catalog != recorded.projection_catalog) {
            return false;
        }
    } else if (admission.recorded || admission.projection_source_records ||
               admission.projection_catalog) {
        return false;
    }
    // The new boundary may equal the accepted ordinal but not fall below it, and a record still
    // pending rules out resuming.
    if (begin.through < admitted.accepted_ordinal || admitted.pending) {
        return false;
    }
    // Once the source has a context revision, a begin needs one at least as high: with 7 held, 7
    // and 8 resume, while 6 or none does not. A source without one accepts either.
    if (admitted.context_revision &&
        (!begin.context_revision || *begin.context_revision < *admitted.context_revision)) {
        return false;
    }
    return true;
}

// Takes the admission by value and moves its parts into the new source. Everything that can fail
// runs before the source is assembled, so an error leaves no half-built source.
std::expected<AdmittedSource, ApplicationError> admit_source(BeginAdmission admission) {
    auto outing = telemetry::LiveOuting::create(admission.stream);
    if (!outing) {
        return std::unexpected(ApplicationError::invalid_arguments(outing.error().text()));
    }
    std::optional<RecordedAdmission> recorded;
    if (admission.recorded) {
        // The publication has to begin from the header before the header is moved into the
        // RecordedAdmission below.
        auto publication = telemetry::RecordedReceiver::begin(*admission.recorded);
        if (!publication) {
            return std::unexpected(ApplicationError::invalid_arguments(publication.error()));
        }
        recorded =
            RecordedAdmission{.header = std::move(*admission.recorded),
                              .publication = std::move(*publication),
                              .projection_source_records = admission.projection_source_records,
                              .projection_catalog = std::move(admission.projection_catalog)};
    }
    return AdmittedSource{.stream_header = std::move(admission.stream),
                          .live_outing = std::move(*outing),
                          .recorded = std::move(recorded),
                          .download = std::move(admission.download)};
}

namespace {

// Decodes against the channels stored on the source at admission, so a record's bytes must match
// that channel list.
std::expected<telemetry::AklnFrame, ApplicationError> decode_live_record(
    const AdmittedSource& source, const PendingRecord& record) {
    auto frame = telemetry::decode_frame(record.bytes, &source.stream_header.channels);
    if (!frame) {
        return std::unexpected(ApplicationError::invalid_arguments(frame.error().text()));
    }
    return std::move(*frame);
}

// A record holds exactly one live stream frame.
bool has_trailing_bytes(const telemetry::AklnFrame& frame, const PendingRecord& record) {
    // Decoding stops at the end of the first frame, so a shorter length than the record means that
    // more bytes follow it.
    return frame.length < record.bytes.size();
}

std::expected<void, ApplicationError> apply_bootstrap(AdmittedSource& source,
                                                      const PendingRecord& record) {
    // A connection may repeat the held revision but not go below it: with 5 held, 5 passes and 4
    // fails. The test applies only when both sides have a revision.
    if (source.native_revision && record.native_revision &&
        *record.native_revision < *source.native_revision) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Connection revision moved backwards."));
    }
    auto frame = decode_live_record(source, record);
    if (!frame) {
        return std::unexpected(std::move(frame.error()));
    }
    const auto* header = std::get_if<telemetry::AklnStreamHeader>(&frame->message);
    if (header == nullptr) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Connection bootstrap must contain a header."));
    }
    if (has_trailing_bytes(*frame, record)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Trailing connection bootstrap bytes."));
    }
    if (auto accepted = source.live_outing.accept_header(*header); !accepted) {
        return std::unexpected(ApplicationError::invalid_arguments(accepted.error().text()));
    }
    // Set only once the header has been accepted, so a refused bootstrap does not put the outing
    // into its waiting state.
    source.live_outing.await_checkpoint();
    source.native_revision = record.native_revision;
    return {};
}

std::expected<void, ApplicationError> apply_live_frames(AdmittedSource& source,
                                                        const PendingRecord& record) {
    // Stricter than the bootstrap: an equal revision is refused too, so with 5 held the next frame
    // needs 6 or more and a repeated record is not applied twice.
    if (source.native_revision && record.native_revision &&
        *record.native_revision <= *source.native_revision) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Accepted telemetry revisions must advance."));
    }
    auto frame = decode_live_record(source, record);
    if (!frame) {
        return std::unexpected(std::move(frame.error()));
    }
    if (has_trailing_bytes(*frame, record)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Trailing telemetry frame bytes."));
    }
    // A header frame inside the stream is first accepted as a header and then applied like every
    // other frame.
    if (const auto* header = std::get_if<telemetry::AklnStreamHeader>(&frame->message)) {
        if (auto accepted = source.live_outing.accept_header(*header); !accepted) {
            return std::unexpected(ApplicationError::invalid_arguments(accepted.error().text()));
        }
    }
    if (auto applied = source.live_outing.apply_frame(*frame); !applied) {
        return std::unexpected(ApplicationError::invalid_arguments(applied.error().text()));
    }
    source.native_revision = record.native_revision;
    return {};
}

std::uint64_t sample_count(const telemetry::StorageHandle& storage) {
    return telemetry::TelemetryFile::from_storage(storage).sample_count();
}

// The source must hold a recorded part, which is dereferenced without a test; the dispatcher below
// picks this path for recorded sources. All chunks carry the one revision named in the recorded
// header, so here the revision has to match and not advance.
std::expected<void, ApplicationError> apply_recorded_chunk(AdmittedSource& source,
                                                           const PendingRecord& record) {
    RecordedAdmission& recorded = *source.recorded;
    if (record.decision != InputDecision::accepted || !record.native_revision ||
        *record.native_revision != recorded.header.revision) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Recorded publication must advance through accepted chunks."));
    }
    // The publication is reset when it completes, so a further chunk ends here instead of reaching
    // an empty optional.
    if (!recorded.publication) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Recorded publication already ended."));
    }
    // Read before the chunk is applied, as the comparison afterwards needs the old count.
    const std::uint64_t rows_before = sample_count(recorded.publication->storage());
    auto completed = recorded.publication->apply_chunk(record.bytes);
    if (!completed) {
        return std::unexpected(ApplicationError::invalid_arguments(completed.error()));
    }
    // The outer result reports failure and the inner optional is filled only by the chunk that
    // completes the recording. The laps are emptied along with the switch to the completed
    // storage, so entries from before it do not carry over.
    if (*completed) {
        source.completed_storage = std::move(**completed);
        source.recorded_laps.clear();
        recorded.publication.reset();
    } else if (sample_count(recorded.publication->storage()) == rows_before) {
        // Adds up the size of chunks that brought no rows: a count of 200 before and after a chunk
        // with a total of 4096 adds 4096, while a rise to 300 adds nothing. The completing chunk
        // is not counted.
        source.recorded_bytes_without_rows += record.total;
    }
    source.native_revision = record.native_revision;
    return {};
}

}  // namespace

// The kind of source is decided before the record's decision is looked at, so a recorded source
// refuses everything but accepted chunks, including decisions that a live source would pass over.
std::expected<void, ApplicationError> apply_completed_record(AdmittedSource& source,
                                                             const PendingRecord& record) {
    if (source.is_recorded()) {
        return apply_recorded_chunk(source, record);
    }
    switch (record.decision) {
        case InputDecision::connected:
            return apply_bootstrap(source, record);
        case InputDecision::accepted:
            return apply_live_frames(source, record);
        // The record's bytes are not decoded and the native revision stays as it was; the outing
        // is only told to wait for a checkpoint.
        case InputDecision::checkpoint_required:
            source.live_outing.await_checkpoint();
            return {};
        // These records succeed without touching the source, so the caller can move on past them.
        case InputDecision::skipped:
        case InputDecision::abandoned:
            return {};
    }
    return {};
}

}  // namespace kelvanor::worker
