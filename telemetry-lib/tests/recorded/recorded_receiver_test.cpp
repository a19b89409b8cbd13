/*
 * Takes telemetry files apart into a header and byte chunks, feeds them to a RecordedReceiver and
 * checks the storage that results. publish captures a snapshot and drains its chunks, receive_all
 * plays them in order into a fresh receiver, and expect_same_content compares the rebuilt state
 * with the source. Other tests damage a header or a chunk and expect an exact error text, and
 * several then apply the right chunk to show that the refusal changed nothing. Rows come first,
 * then events, then one End chunk, whose acceptance hands back the completed storage.
 */
#include "telemetry-lib/recorded/recorded_receiver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "recorded/recorded_fixture.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::all_chunks;
using testing::build;
using testing::encode;
using testing::named;
using testing::rich_file;
using testing::samples_with;
using testing::test_identity;

// The header and the encoded chunks are kept apart, so a test can alter, skip, repeat or reorder
// one without touching the rest.
struct Publication {
    RecordedHeader header;
    std::vector<std::vector<std::uint8_t>> chunks;
};

// Drains the snapshot to its end, so the last element of chunks is the End chunk. The file must be
// complete, since capture refuses a live one.
Publication publish(const TelemetryFile& file) {
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    EXPECT_TRUE(snapshot.has_value());
    return {snapshot->header(), all_chunks(*snapshot)};
}

// Everything a publication carries, compared field by field.
void expect_same_content(const TelemetryFileState& got, const TelemetryFileState& want) {
    // The lists are held through pointers, so both sides are dereferenced: comparing the pointers
    // would fail for two equal files in separate storage.
    EXPECT_EQ(*got.timestamps, *want.timestamps);
    EXPECT_EQ(*got.sample_ids, *want.sample_ids);
    EXPECT_EQ(*got.sample_revisions, *want.sample_revisions);
    EXPECT_EQ(*got.channels, *want.channels);
    EXPECT_EQ(*got.discontinuities, *want.discontinuities);
    EXPECT_EQ(got.display_name, want.display_name);
    EXPECT_EQ(got.start_time, want.start_time);
    EXPECT_EQ(got.finish_point, want.finish_point);
    EXPECT_EQ(*got.metadata, *want.metadata);
    EXPECT_EQ(got.is_exact, want.is_exact);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.revision, want.revision);
    EXPECT_EQ(got.mandatory_channel_names, want.mandatory_channel_names);
    EXPECT_EQ(got.labeled_assignments, want.labeled_assignments);
    EXPECT_EQ(got.source_units, want.source_units);
    // Not compared with want: a completed file must have no input boundary, whose presence marks a
    // file as live.
    EXPECT_FALSE(got.input_boundary.has_value());
    std::vector<TelemetryEvent> got_events;
    std::vector<TelemetryEvent> want_events;
    // page yields handles, which are dereferenced into plain events so that the comparison is by
    // event content.
    for (const EventHandle& e : got.events.page(0, got.events.size())) {
        got_events.push_back(*e);
    }
    for (const EventHandle& e : want.events.page(0, want.events.size())) {
        want_events.push_back(*e);
    }
    EXPECT_EQ(got_events, want_events);
    // Both sides must agree on whether a video list exists before either is indexed. ASSERT leaves
    // the function here, which keeps the loop below from dereferencing a null list.
    ASSERT_EQ(got.video_positions != nullptr, want.video_positions != nullptr);
    if (want.video_positions) {
        // The video file index is not sent; the time in the video is.
        ASSERT_EQ(got.video_positions->size(), want.video_positions->size());
        for (std::size_t i = 0; i < want.video_positions->size(); ++i) {
            const auto& w = (*want.video_positions)[i];
            const auto& g = (*got.video_positions)[i];
            // A sample may lack a video position. Presence has to match first, because g is
            // dereferenced whenever w holds a value.
            ASSERT_EQ(g.has_value(), w.has_value()) << i;
            if (w) {
                EXPECT_EQ(g->time, w->time);
            }
        }
    }
}

// Returns the storage handed back by the chunk that completes the publication, or an empty
// optional when no chunk does. A refused chunk is reported but does not stop the loop, so callers
// assert on the returned value.
std::optional<StorageHandle> receive_all(const Publication& publication) {
    auto receiver = RecordedReceiver::begin(publication.header);
    EXPECT_TRUE(receiver.has_value()) << receiver.error();
    std::optional<StorageHandle> completed;
    for (const auto& chunk : publication.chunks) {
        // The result has two layers: the outer one tells whether the chunk was accepted, the inner
        // optional is filled when that chunk ended the publication. Hence the double dereference
        // below.
        auto applied = receiver->apply_chunk(chunk);
        EXPECT_TRUE(applied.has_value()) << applied.error();
        if (applied && *applied) {
            completed = **applied;
        }
    }
    return completed;
}

TEST(RecordedReceiver, RebuildsTheSourceValueForValue) {
    // The row counts sit around the limit of 128 rows a chunk: 128 fill one chunk, 129 need a
    // second holding a single row, and 300 split into 128, 128 and 44. The event counts do the
    // same for the limit of eight, with 17 giving 8, 8 and 1.
    for (std::size_t rows : {0, 1, 127, 128, 129, 300}) {
        for (int events : {0, 1, 8, 17}) {
            TelemetryFile file = rich_file(rows, events);
            Publication publication = publish(file);
            std::optional<StorageHandle> completed = receive_all(publication);
            ASSERT_TRUE(completed.has_value()) << rows << " rows, " << events << " events";
            expect_same_content(completed->read().state(), file.state_copy());
        }
    }
    // Columns that grow as rows arrive move into storage built ahead of them.
    TelemetryFile long_file = rich_file(20'000, 1);
    // 20,000 rows make 157 Rows chunks: 156 full ones and a last one of 32 rows.
    std::optional<StorageHandle> completed = receive_all(publish(long_file));
    ASSERT_TRUE(completed.has_value()) << "long file";
    expect_same_content(completed->read().state(), long_file.state_copy());
}

TEST(RecordedReceiver, EmptyPublicationIsSealedByItsOnlyChunk) {
    Publication publication = publish(build(samples_with({})));
    ASSERT_EQ(publication.chunks.size(), 1u);
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value());
    // The boundary is set as soon as the receiver begins, even when the header announces no rows.
    // The End chunk clears it, not the row count.
    EXPECT_TRUE(receiver->storage().read()->input_boundary.has_value());
    auto applied = receiver->apply_chunk(publication.chunks[0]);
    ASSERT_TRUE(applied.has_value() && applied->has_value());
    EXPECT_FALSE((*applied)->read()->input_boundary.has_value());
    // A finished receiver refuses further chunks, even the one it has just accepted.
    EXPECT_EQ(receiver->apply_chunk(publication.chunks[0]).error(),
              "Invalid recorded chunk boundary.");
}

// 200 rows take two Rows chunks, so after the first one 128 rows are stored and the file is
// unfinished. The input boundary must still read 0 at that point.
TEST(RecordedReceiver, FileStaysLiveAndShowsNoSamplesUntilEnd) {
    Publication publication = publish(rich_file(200, 0));
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value());
    ASSERT_TRUE(receiver->apply_chunk(publication.chunks[0]).has_value());
    TelemetryFile view = TelemetryFile::from_state(receiver->storage().read().state());
    EXPECT_FALSE(view.try_is_complete());
    EXPECT_EQ(view.state_copy().input_boundary, std::optional<std::uint64_t>(0));
}

// The first Rows chunk of a 200-row publication, decoded for editing.
RecordedRows first_rows(const Publication& publication) {
    // The rows are decoded anew on each call, so a test may edit them while the publication keeps
    // its bytes. std::get throws unless chunk 0 is a Rows chunk, so the publication needs at least
    // one row.
    return std::get<RecordedRows>(read_recorded_chunk(publication.chunks[0]).value());
}

// One way to spoil a decoded Rows chunk, and the exact error it must cause. damage edits the rows
// in place before they are encoded again.
struct RowsCase {
    const char* name;
    std::function<void(RecordedRows&)> damage;
    const char* message;
};

// Each case in the table spoils the first chunk, which holds rows 0 to 127 in seven columns. After
// the refusal the storage must still be empty, and the right chunk must then be accepted at row 0,
// which would fail had the refused one advanced the receiver.
TEST(RecordedReceiver, RefusedRowsChangeNothingAndTheRightChunkStillApplies) {
    const Publication publication = publish(rich_file(200, 3));
    // Dropping the positions before capture gives a header that announces no video. The check
    // after the loop needs it.
    const Publication no_video = [] {
        TelemetryFile file = rich_file(200, 0);
        file.storage().write()->video_positions.reset();
        return publish(file);
    }();
    const RowsCase cases[] = {
        {"skips a row", [](RecordedRows& r) { r.start_row = 1; },
         "Invalid recorded row dimensions."},
        {"no rows",
         [](RecordedRows& r) {
             r = RecordedRows{};
             // Default rows lack the video list as well. It is added back empty, so that its
             // absence, a separate case below, is not a reason for this refusal.
             r.video.emplace();
         },
         "Invalid recorded row dimensions."},
        {"one id short", [](RecordedRows& r) { r.sample_ids.pop_back(); },
         "Invalid recorded row dimensions."},
        {"column one short",
         [](RecordedRows& r) { r.columns[6] = r.columns[6].copy_range(0, 127); },
         "Invalid recorded row dimensions."},
        {"column missing", [](RecordedRows& r) { r.columns.pop_back(); },
         "Invalid recorded row dimensions."},
        {"gap outside", [](RecordedRows& r) { r.gaps.push_back(128); },
         "Invalid recorded row dimensions."},
        {"video missing", [](RecordedRows& r) { r.video.reset(); },
         "Invalid recorded row dimensions."},
        {"NaN timestamp", [](RecordedRows& r) { r.timestamps[5] = std::nan(""); },
         "Recorded timestamps must be finite and ordered."},
        {"infinite timestamp", [](RecordedRows& r) { r.timestamps[127] = INFINITY; },
         "Recorded timestamps must be finite and ordered."},
        {"timestamp goes back", [](RecordedRows& r) { r.timestamps[9] = 0.0; },
         "Recorded timestamps must be finite and ordered."},
        {"distance goes back",
         [](RecordedRows& r) {
             r.columns[4] = ChannelValues::floats(std::vector<double>(128, 5.0));
             r.columns[4] = [] {
                 // Row 100 falls from 5.0 to 4.0 and the rest are equal, so this one backward step
                 // is what breaks the order.
                 std::vector<double> d(128, 5.0);
                 d[100] = 4.0;
                 return ChannelValues::floats(d);
             }();
         },
         "Recorded distance must be finite and ordered."},
        {"NaN distance",
         [](RecordedRows& r) {
             std::vector<double> d(128, 1.0);
             d[3] = std::nan("");
             r.columns[4] = ChannelValues::floats(d);
         },
         "Recorded distance must be finite and ordered."},
        {"integer distance",
         [](RecordedRows& r) {
             // 128 zeros match the row count, so the refusal is for the type and not for the
             // dimensions.
             r.columns[4] = ChannelValues::ints(std::vector<std::int64_t>(128));
         },
         "Recorded distance must be floating point."},
        {"late column changes type",
         [](RecordedRows& r) {
             // Column 6 is the last of the seven. A receiver that appended columns while checking
             // them would already have changed the six before it.
             r.columns[6] = ChannelValues::ints(std::vector<std::int64_t>(128));
         },
         "Recorded channel type changed."},
    };
    for (const RowsCase& c : cases) {
        auto receiver = RecordedReceiver::begin(publication.header);
        ASSERT_TRUE(receiver.has_value());
        RecordedRows rows = first_rows(publication);
        c.damage(rows);
        // Encoding the damaged rows sends them through the decoder like any other chunk. The error
        // may come from decoding or from the receiver's own checks; the test does not tell them
        // apart.
        EXPECT_EQ(receiver->apply_chunk(encode(rows)).error(), c.message) << c.name;
        const TelemetryFileState state = receiver->storage().read().state();
        EXPECT_EQ(state.sample_count(), 0u) << c.name;
        for (const TelemetryChannel& channel : *state.channels) {
            EXPECT_EQ(channel.values.size(), 0u) << c.name;
        }
        EXPECT_TRUE(receiver->apply_chunk(publication.chunks[0]).has_value()) << c.name;
    }

    auto receiver = RecordedReceiver::begin(no_video.header);
    ASSERT_TRUE(receiver.has_value());
    RecordedRows rows = first_rows(no_video);
    // 128 positions match the 128 rows, so the list has the right length and is refused because
    // the header announces no video.
    rows.video = std::vector<std::optional<double>>(128, 1.0);
    EXPECT_EQ(receiver->apply_chunk(encode(rows)).error(), "Invalid recorded row dimensions.");
}

// Rows announced past what the receiver reserves ahead: its columns grow as
// rows arrive. A refused chunk must leave them in their storage, and the
// columns that growth replaces are freed with the chunk that replaced them.
TEST(RecordedReceiver, GrowingColumnsAreLeftByRefusedChunksAndFreedWhenReplaced) {
    // 6,000 rows make 47 Rows chunks: 46 full ones and one of 112 rows.
    Publication publication = publish(rich_file(6'000, 0));
    // Changed after capture, so the chunks stay as they were. With 2^30 rows announced and 6,000
    // sent, this publication cannot be completed.
    publication.header.rows = std::uint64_t{1} << 30;
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value()) << receiver.error();
    int replacements = 0;
    for (const auto& chunk : publication.chunks) {
        auto decoded = read_recorded_chunk(chunk).value();
        auto* rows = std::get_if<RecordedRows>(&decoded);
        if (rows == nullptr) {
            break;  // the End chunk would find rows missing
        }
        // Weak pointers watch the current lists without owning them. A shared pointer kept here
        // would hold a replaced list in memory, and expired could not become true.
        std::weak_ptr<const std::vector<double>> times;
        std::weak_ptr<const std::vector<std::uint64_t>> ids;
        std::weak_ptr<const std::vector<std::uint32_t>> revisions;
        const void* times_storage = nullptr;
        const double* speed_storage = nullptr;
        {
            // The guard has a block of its own so that it is released before the receiver is given
            // a chunk to write.
            const StorageReadGuard guard = receiver->storage().read();
            times = guard->timestamps;
            ids = guard->sample_ids;
            revisions = guard->sample_revisions;
            times_storage = guard->timestamps.get();
            speed_storage = guard->channels->at(0).values.dense_floats().data();
        }

        RecordedRows damaged = *rows;
        // The bad value is in the last row, so a receiver that appended while checking would have
        // touched its columns before reaching it.
        damaged.timestamps.back() = std::nan("");
        ASSERT_FALSE(receiver->apply_chunk(encode(damaged)).has_value());
        {
            // Equal addresses show that the refused chunk did not replace the timestamps or move
            // the values of the first channel.
            const StorageReadGuard guard = receiver->storage().read();
            ASSERT_EQ(guard->timestamps.get(), times_storage) << rows->start_row;
            ASSERT_EQ(guard->channels->at(0).values.dense_floats().data(), speed_storage)
                << rows->start_row;
        }

        ASSERT_TRUE(receiver->apply_chunk(chunk).has_value()) << rows->start_row;
        // An unchanged address means that this chunk went into the storage already there, so there
        // is no replaced list to look for.
        if (receiver->storage().read()->timestamps.get() == times_storage) {
            continue;
        }
        ++replacements;
        // No guard is held any more, so the old lists must be gone once the replacing chunk is
        // applied. Ids and revisions are expected to be replaced by the same chunk as the
        // timestamps.
        EXPECT_TRUE(times.expired()) << rows->start_row;
        EXPECT_TRUE(ids.expired()) << rows->start_row;
        EXPECT_TRUE(revisions.expired()) << rows->start_row;
    }
    // Without this the test could pass with no replacement at all, as the expiry checks above
    // would then not run.
    EXPECT_GE(replacements, 3);
}

// No receiver takes part: read_recorded_chunk applies these limits itself, without knowing a
// header.
TEST(RecordedReceiver, OversizedRowChunksAreRefusedWhileDecoding) {
    RecordedRows rows;
    rows.timestamps.assign(129, 0.0);
    EXPECT_EQ(read_recorded_chunk(encode(rows)).error(), "Invalid recorded row dimensions.");
    RecordedRows wide;
    // 33 rows are well below 128, but with 128 columns they make 4,224 values. At that width a
    // chunk may carry 32 rows, which is 4,096 values.
    wide.timestamps.assign(33, 0.0);
    wide.columns.assign(128, ChannelValues::floats(std::vector<double>(33, 1.0)));
    EXPECT_EQ(read_recorded_chunk(encode(wide)).error(), "Invalid recorded row dimensions.");
    RecordedEvents events;
    events.events.assign(9, testing::test_event(1));
    EXPECT_EQ(read_recorded_chunk(encode(events)).error(), "Invalid recorded event count.");
}

// A list is read element by element, so one that states more elements than
// its chunk holds is refused where its bytes run out, whatever it states.
TEST(RecordedReceiver, ListsCutShortAreRefusedWhereTheirBytesRunOut) {
    // Writes the start of a Rows chunk whose time list states a chosen length but holds two
    // values. The reader takes both and runs out on the third, eight bytes short, so lengths of
    // 100 and 1,000 give the same text.
    const auto rows_stating = [](std::uint64_t rows) {
        return [rows](compact_binary::Writer& out) {
            out.variant(0);  // rows
            out.u64(0);      // the first row
            out.length(rows);
            out.f64(0.0);
            out.f64(1.0);
        };
    };
    struct Case {
        const char* name;
        std::function<void(compact_binary::Writer&)> write;
        std::string text;
    };
    const Case cases[] = {
        {"times within the rows a chunk carries", rows_stating(100),
         "unexpected end of input: 8 more bytes needed"},
        {"times beyond them", rows_stating(1000), "unexpected end of input: 8 more bytes needed"},
        {"events beyond the eight a chunk carries",
         [](compact_binary::Writer& out) {
             out.variant(1);  // events
             out.length(100);
             // One event is written of the 100 stated, so the input ends where the first byte of
             // the second event is due.
             compact_binary::write_telemetry_event(out, testing::test_event(1));
         },
         "unexpected end of input: 1 more bytes needed"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        compact_binary::Writer out(bytes);
        c.write(out);
        EXPECT_EQ(read_recorded_chunk(bytes).error(), c.text) << c.name;
    }
}

// The publication has seven chunks: indices 0 to 2 are Rows, 3 to 5 are Events and 6 is the End.
TEST(RecordedReceiver, ChunksRepeatedOutOfOrderOrDamagedKeepTheLastGoodState) {
    const Publication publication = publish(rich_file(300, 17));
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value());
    const auto& chunks = publication.chunks;
    ASSERT_TRUE(receiver->apply_chunk(chunks[0]).has_value());
    // The receiver now expects row 128. The repeated chunk starts at row 0 and chunk 2 at row 256,
    // so both fail on their start row.
    EXPECT_EQ(receiver->apply_chunk(chunks[0]).error(), "Invalid recorded row dimensions.");
    EXPECT_EQ(receiver->apply_chunk(chunks[2]).error(), "Invalid recorded row dimensions.");
    std::vector<std::uint8_t> trailing = chunks[1];
    trailing.push_back(0);
    EXPECT_EQ(receiver->apply_chunk(trailing).error(), "Trailing recorded chunk bytes.");
    std::vector<std::uint8_t> cut(chunks[1].begin(), chunks[1].end() - 3);
    EXPECT_FALSE(receiver->apply_chunk(cut).has_value());
    // One byte over 1 MiB. The fill value 2 is also the tag of an End chunk, yet the message is
    // about the size and not about trailing bytes.
    std::vector<std::uint8_t> huge(1048577, 2);
    EXPECT_EQ(receiver->apply_chunk(huge).error(), "Invalid recorded chunk boundary.");
    EXPECT_EQ(receiver->storage().read()->sample_count(), 128u);

    ASSERT_EQ(chunks.size(), 7u);
    // Chunks 1 to 4 bring the other 172 rows and 16 of the 17 events.
    for (std::size_t i = 1; i < 5; ++i) {
        ASSERT_TRUE(receiver->apply_chunk(chunks[i]).has_value()) << i;
    }
    // One event short of the header.
    EXPECT_EQ(receiver->apply_chunk(chunks.back()).error(), "Incomplete recorded publication.");
    RecordedEvents too_many;
    // One event is still due, so a chunk of two would make 18. It has to be refused whole, or
    // chunk 5 would no longer fit.
    too_many.events = {testing::test_event(40), testing::test_event(41)};
    EXPECT_EQ(receiver->apply_chunk(encode(too_many)).error(), "Invalid recorded event count.");
    ASSERT_TRUE(receiver->apply_chunk(chunks[5]).has_value());
    // The same End chunk that was refused above is accepted now that the counts match, so an early
    // End does not spoil the receiver.
    auto completed = receiver->apply_chunk(chunks.back());
    ASSERT_TRUE(completed.has_value() && completed->has_value());
    EXPECT_EQ(receiver->apply_chunk(chunks.back()).error(), "Invalid recorded chunk boundary.");
}

TEST(RecordedReceiver, DistanceOrderCarriesAcrossChunks) {
    const Publication publication = publish(rich_file(200, 0));
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value());
    ASSERT_TRUE(receiver->apply_chunk(publication.chunks[0]).has_value());
    RecordedRows second =
        std::get<RecordedRows>(read_recorded_chunk(publication.chunks[1]).value());
    // The second chunk holds rows 128 to 199, and the whole column of 72 distances is replaced to
    // keep its length equal to the row count.
    std::vector<double> d(second.timestamps.size(), 200.0);
    d[0] = 126.5;  // below the last distance of the first chunk (127)
    second.columns[4] = ChannelValues::floats(d);
    EXPECT_EQ(receiver->apply_chunk(encode(second)).error(),
              "Recorded distance must be finite and ordered.");
    d[0] = 127.0;  // equal distances are accepted
    second.columns[4] = ChannelValues::floats(d);
    EXPECT_TRUE(receiver->apply_chunk(encode(second)).has_value());
}

// A received file grows row by row, so of the rows where the car stood still
// the first holds their distance, whether or not the publication carries a
// configuration that binds the roles again.
TEST(RecordedReceiver, TheFirstRowOfASharedDistanceKeepsIt) {
    TelemetrySamples samples = samples_with({0.0, 0.1, 0.2, 0.3, 0.4});
    testing::replace_channel(samples, testing::float_channel("distance", {0.0, 1.0, 1.0, 1.0, 2.0},
                                                             CanonicalUnit::Distance));
    for (bool configured : {true, false}) {
        Publication publication = publish(build(samples));
        if (!configured) {
            publication.header.configuration.reset();
        }
        ASSERT_EQ(publication.header.configuration.has_value(), configured);
        std::optional<StorageHandle> completed = receive_all(publication);
        ASSERT_TRUE(completed.has_value()) << configured;
        const TelemetryFile file = TelemetryFile::from_storage(*completed);
        // Rows 1 to 3 share the distance 1.0, and row 1 stands for them whether the search runs
        // from the front or from the back.
        EXPECT_EQ(file.first_sample_at_distance(1.0, 1.0), 1u) << configured;
        EXPECT_EQ(file.last_sample_at_distance(0.5, 1.5), 1u) << configured;
        EXPECT_EQ(file.fractional_index_at_distance(1.0), 1.0) << configured;
        // Halfway from row 1 (1.0) to row 4 (2.0), the next row with a distance of its own: 1 +
        // 0.5 * 3 = 2.5. Counting from row 3 would give 3.5.
        EXPECT_EQ(file.fractional_index_at_distance(1.5), 2.5) << configured;
    }
}

// The counterpart of RowsCase for a header, which begin checks before any chunk arrives.
struct HeaderCase {
    const char* name;
    std::function<void(RecordedHeader&)> damage;
    const char* message;
};

TEST(RecordedReceiver, RefusesInconsistentHeaders) {
    const RecordedHeader good = publish(rich_file(5, 0)).header;
    const HeaderCase cases[] = {
        {"format", [](RecordedHeader& h) { h.format = "kelvanor_recorded_v2"; },
         "Unsupported recorded publication."},
        {"protocol", [](RecordedHeader& h) { h.stream.protocol.minor = 2; },
         "unsupported AKLN protocol identity kelvanor-akln 3.2"},
        {"fingerprint", [](RecordedHeader& h) { h.stream.schema_fingerprint[0] ^= 1; },
         "header schema fingerprint does not match its channel schema"},
        {"mapping",
         [](RecordedHeader& h) {
             (void)h.stream.mandatory_channel_names.set(LabeledChannel::Gear, named("missing"));
             // The fingerprint covers the mapping too, so it is computed again. A stale one is
             // itself a reason for refusal and could hide the missing channel.
             h.stream.schema_fingerprint =
                 schema_fingerprint(h.stream.mandatory_channel_names, h.stream.channels);
         },
         "Recorded mapping refers to a missing channel."},
        {"units without need",
         [](RecordedHeader& h) { h.configuration->requires_import_units = false; },
         "Invalid recorded source-unit metadata."},
        {"assignments disagree",
         [](RecordedHeader& h) {
             // The fingerprint is computed from the mapping and the channels alone, so a change to
             // the configuration needs no new one.
             h.configuration->assignments[LabeledChannel::Gear] =
                 LabeledChannelAssignment::explicit_choice(named("gear"));
         },
         "Recorded assignments disagree with semantic mappings."},
        {"unknown unit channel",
         [](RecordedHeader& h) { h.configuration->channel_units[0].first = named("nowhere"); },
         "Recorded source units refer to an unknown or duplicate channel."},
        {"duplicate unit channel",
         [](RecordedHeader& h) {
             // The copied entry names a known channel, so it is the repetition that is refused.
             h.configuration->channel_units.push_back(h.configuration->channel_units[0]);
         },
         "Recorded source units refer to an unknown or duplicate channel."},
    };
    for (const HeaderCase& c : cases) {
        RecordedHeader header = good;
        c.damage(header);
        auto receiver = RecordedReceiver::begin(header);
        ASSERT_FALSE(receiver.has_value()) << c.name;
        EXPECT_EQ(receiver.error(), c.message) << c.name;
    }
    // The configuration is optional: a header without one is accepted.
    RecordedHeader header = good;
    header.configuration.reset();
    EXPECT_TRUE(RecordedReceiver::begin(header).has_value());
}

// A reader copying the file while the receiver appends must always see every
// per-sample list at one common length.
TEST(RecordedReceiver, ReadersNeverSeeATornState) {
    // 3,000 rows and 40 events make 24 Rows chunks, 5 Events chunks and the End, so the reader has
    // 30 changes to run into.
    const Publication publication = publish(rich_file(3000, 40));
    auto receiver = RecordedReceiver::begin(publication.header);
    ASSERT_TRUE(receiver.has_value());
    const StorageHandle storage = receiver->storage();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // One read copies the whole state, so the lengths compared below belong to one moment.
            // Fetching the lists in separate reads could mix the lengths of two chunks.
            const TelemetryFileState state = storage.read().state();
            const std::uint64_t n = state.sample_count();
            bool whole = state.sample_ids->size() == n && state.sample_revisions->size() == n &&
                         state.video_positions->size() == n;
            for (const TelemetryChannel& channel : *state.channels) {
                whole = whole && channel.values.size() == n;
            }
            if (!whole) {
                ++torn;
            }
        }
    });
    for (const auto& chunk : publication.chunks) {
        ASSERT_TRUE(receiver->apply_chunk(chunk).has_value());
    }
    // Set after the last chunk, so the reader keeps looking during the whole transfer. The join
    // must come before torn is read for its final count.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(receiver->finished());
}

}  // namespace
}  // namespace kelvanor::telemetry
