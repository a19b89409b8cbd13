/*
 * Builds small archives on disk and feeds them to the receivers for prepared imports, frozen live
 * imports and configured sources. A test writes frames, turns the writer's receipt into the one
 * the receiver expects, opens the archive against that receipt and calls the receiver until it
 * gives a result or an error. Some mismatches are refused on opening and others only while frames
 * arrive, so the tests check the two stages separately. Prepared archives need samples first, then
 * laps, optimal and global optimal data, and End last.
 */
#include <gtest/gtest.h>

#include "native_import/native_import_fixture.hpp"
#include "telemetry-lib/native_import/configured_source_receiver.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::file_bytes;
using testing::header_for;
using testing::named;
using testing::put_bytes;
using testing::rich_file;
using testing::ScratchFolder;
using testing::test_identity;
using testing::write_archive;

using Frames = std::vector<std::pair<NativeArchiveFrameKind, std::vector<std::uint8_t>>>;

// The lap, optimal and global optimal frames of an outing without laps.
Frames derived_frames_without_laps() {
    Frames frames;
    // An empty lap list is still encoded into messages, because a prepared import without lap
    // frames is refused as incomplete.
    std::vector<std::vector<std::uint8_t>> messages = encode_native_lap_transfer({}).value();
    for (auto& message : messages) {
        frames.emplace_back(NativeArchiveFrameKind::Laps, std::move(message));
    }
    for (NativeArchiveFrameKind kind :
         {NativeArchiveFrameKind::Optimal, NativeArchiveFrameKind::GlobalOptimal}) {
        // Each kind gets an encoder of its own, since the loop below drains it: next_chunk returns
        // an empty optional once nothing is left. Optimal has to come before GlobalOptimal to
        // match the order the receiver accepts.
        auto encoder = OptimalEncoder::create(std::nullopt, {}).value();
        while (auto chunk = encoder.next_chunk().value()) {
            frames.emplace_back(kind, std::move(*chunk));
        }
    }
    return frames;
}

// Only the given frames (no samples), then End.
NativeArchiveReceipt write_frames_only(const std::filesystem::path& path, const TelemetryFile& file,
                                       const Frames& frames) {
    auto writer = testing::writer_at(path, header_for(file)).value();
    for (const auto& [kind, payload] : frames) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(writer.write_frame(kind, payload).has_value());
    }
    // The End frame has to be written before finish, which otherwise reports an incomplete archive
    // and makes value() throw.
    EXPECT_TRUE(writer.write_frame(NativeArchiveFrameKind::End, {}).has_value());
    return writer.finish().value();
}

PreparedImportReceipt prepared_receipt(const NativeArchiveReceipt& receipt) {
    // Zero laps and no confirmed prefix, which describes a sealed recording without laps. Tests
    // that need other values change the returned receipt.
    return {receipt.bytes, receipt.sha256, 0, std::nullopt};
}

std::expected<PreparedImportReceiver, std::string> open_prepared(
    const std::filesystem::path& path, const PreparedImportReceipt& receipt) {
    return validate_prepared_import_receipt(NativeArchiveReader::open(path).value(), test_identity,
                                            nullptr, receipt, {});
}

// Calls until a result or an error; the error text, or "" with the result.
template <typename Receive>
auto drive(Receive receive)
    -> std::pair<std::string, std::remove_cvref_t<decltype(receive().value())>> {
    // Receivers work in steps: an error ends the loop, an empty optional means call again, and a
    // filled one is the result. The return type is taken from the callable without running it, so
    // the same helper serves the different receivers. On error the second member is empty and must
    // not be dereferenced.
    while (true) {
        auto step = receive();
        if (!step) {
            return {step.error(), std::nullopt};
        }
        if (*step) {
            return {"", std::move(*step)};
        }
    }
}

TEST(PreparedImport, ArchiveWithoutLapsArrivesWhole) {
    ScratchFolder folder;
    const TelemetryFile source = rich_file(300, 17);
    const auto path = folder.file("prepared.knimport");
    NativeArchiveReceipt written = write_archive(path, source, derived_frames_without_laps());
    // The digest is turned to upper case to show that the comparison with the archive's own digest
    // ignores the case of its hex letters.
    for (char& c : written.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto receiver = open_prepared(path, prepared_receipt(written));
    ASSERT_TRUE(receiver.has_value()) << receiver.error();
    auto [error, import] = drive([&] { return receiver->receive_frozen_import(); });
    ASSERT_EQ(error, "");
    ASSERT_TRUE(import.has_value());
    EXPECT_TRUE(import->laps.empty());
    EXPECT_FALSE(import->optimal.lap.has_value());
    EXPECT_FALSE(import->global_optimal.lap.has_value());
    EXPECT_EQ(*import->file->state_copy().channels, *source.state_copy().channels);
    // The import is handed over once; after that the receiver refuses further calls.
    EXPECT_EQ(receiver->receive_frozen_import().error(),
              "Prepared import receiver is no longer usable.");
}

TEST(PreparedImport, ReceiptsOutsideTheirBoundsAreRefused) {
    ScratchFolder folder;
    const auto path = folder.file("prepared.knimport");
    const NativeArchiveReceipt written =
        write_archive(path, rich_file(20, 0), derived_frames_without_laps());
    const PreparedImportReceipt good = prepared_receipt(written);
    // Each copy differs from the good receipt in one field, so that field must be the reason for
    // the refusal. In turn they have too few bytes, a digest one character short, one lap more
    // than 128, a character that is not a hex digit, and a size of 97 MiB plus one byte.
    std::vector<PreparedImportReceipt> bad(5, good);
    bad[0].bytes = 17;
    bad[1].sha256.pop_back();
    bad[2].laps = 129;
    bad[3].sha256[10] = 'g';
    bad[4].bytes = 101711873;
    for (const auto& receipt : bad) {
        EXPECT_EQ(open_prepared(path, receipt).error(), "Invalid prepared import receipt.");
    }
    // The receipt itself is good this time; the list of 129 laps passed beside it is what gets
    // refused, with the same text.
    std::vector<LapPtr> many(129);
    EXPECT_EQ(validate_prepared_import_receipt(NativeArchiveReader::open(path).value(),
                                               test_identity, nullptr, good, many)
                  .error(),
              "Invalid prepared import receipt.");
    SourceIdentity other = test_identity;
    // This makes a different identity as long as byte 15 of test_identity is not zero.
    other[15] = 0;
    EXPECT_EQ(validate_prepared_import_receipt(NativeArchiveReader::open(path).value(), other,
                                               nullptr, good, {})
                  .error(),
              "Prepared import source identity changed.");
}

TEST(PreparedImport, DerivedFramesOutOfOrderAreRefused) {
    ScratchFolder folder;
    const TelemetryFile source = rich_file(20, 0);
    const Frames derived = derived_frames_without_laps();
    const struct {
        const char* name;
        NativeArchiveFrameKind first;
        const char* message;
    } cases[] = {
        {"laps first", NativeArchiveFrameKind::Laps, "Laps precede completed samples."},
        {"optimal first", NativeArchiveFrameKind::Optimal, "Optimal data precedes completed laps."},
        {"global first", NativeArchiveFrameKind::GlobalOptimal,
         "Global optimal data is out of order."},
    };
    for (const auto& c : cases) {
        const auto path = folder.file(std::string(c.name) + ".knimport");
        // One byte is enough as a payload, because the order is refused before the content
        // matters. No samples are written, so each of these kinds arrives too early as the first
        // frame.
        const std::vector<std::uint8_t> payload = {0};
        const auto receipt = write_frames_only(path, source, {{c.first, payload}});
        auto receiver = open_prepared(path, prepared_receipt(receipt));
        ASSERT_TRUE(receiver.has_value());
        EXPECT_EQ(drive([&] { return receiver->receive_frozen_import(); }).first, c.message)
            << c.name;
    }
    const auto path = folder.file("no-laps.knimport");
    // Samples and End without derived frames: the order is right, but the laps never come.
    const auto receipt = write_archive(path, source);
    auto receiver = open_prepared(path, prepared_receipt(receipt));
    ASSERT_TRUE(receiver.has_value());
    EXPECT_EQ(drive([&] { return receiver->receive_frozen_import(); }).first,
              "Prepared laps are incomplete.");
}

TEST(PreparedImport, OneChangedByteIsFoundAtTheEndAtTheLatest) {
    ScratchFolder folder;
    const auto path = folder.file("prepared.knimport");
    const auto receipt = write_archive(path, rich_file(200, 3), derived_frames_without_laps());
    auto bytes = file_bytes(path);
    // The receipt still describes the archive as it was before the change, and the size stays the
    // same. Opening therefore succeeds and the damage shows up during receiving; the test accepts
    // whichever error text reports it.
    bytes[bytes.size() - 30] ^= 0x01;  // inside the last optimal frame's payload
    put_bytes(path, bytes);
    auto receiver = open_prepared(path, prepared_receipt(receipt));
    ASSERT_TRUE(receiver.has_value());
    EXPECT_FALSE(drive([&] { return receiver->receive_frozen_import(); }).first.empty());

    // Writing to the same path again replaces the damaged archive, so the wrong lap count is the
    // only fault left. The archive holds no laps and the receipt claims 2, which is noticed while
    // receiving, not on opening.
    PreparedImportReceipt wrong_count =
        prepared_receipt(write_archive(path, rich_file(200, 3), derived_frames_without_laps()));
    wrong_count.laps = 2;
    auto counted = open_prepared(path, wrong_count);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(drive([&] { return counted->receive_frozen_import(); }).first,
              "Prepared lap count changed.");
}

TEST(FrozenLiveImport, ConfirmationMustAgreeAndFitTheSamples) {
    ScratchFolder folder;
    const auto path = folder.file("live.knimport");
    PreparedImportReceipt receipt =
        prepared_receipt(write_archive(path, rich_file(40, 0), derived_frames_without_laps()));
    // The receipt is captured by reference, so each change to its confirmed_prefix below applies
    // to the next call.
    auto open = [&](bool confirmed, std::uint64_t count) {
        return open_frozen_live_import(NativeArchiveReader::open(path).value(), test_identity,
                                       nullptr, receipt, confirmed, count);
    };
    receipt.confirmed_prefix = 30;
    // The flag and the count must both agree with the receipt: 29 differs from 30, and an
    // unconfirmed import differs from a receipt that has a prefix.
    EXPECT_EQ(open(true, 29).error(), "Frozen live confirmation differs from the native boundary.");
    EXPECT_EQ(open(false, 0).error(), "Frozen live confirmation differs from the native boundary.");
    auto receiver = open(true, 30);
    ASSERT_TRUE(receiver.has_value());
    auto [error, import] = drive([&] { return receiver->receive_frozen_live_import(); });
    ASSERT_EQ(error, "");
    // The confirmed prefix becomes the input boundary of the received file, which is thus still
    // live.
    EXPECT_EQ(import->file->storage().read()->input_boundary, 30u);

    // The two sides agree on 41, so opening succeeds. The archive has 40 samples, and that is
    // known only once they have been received.
    receipt.confirmed_prefix = 41;
    auto beyond = open(true, 41);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_EQ(drive([&] { return beyond->receive_frozen_live_import(); }).first,
              "Frozen confirmation exceeds the received sample count.");

    // Without a prefix in the receipt a confirmation is refused, while an unconfirmed import
    // arrives sealed, with no input boundary.
    receipt.confirmed_prefix.reset();
    EXPECT_EQ(open(true, 5).error(), "Frozen live confirmation differs from the native boundary.");
    auto sealed = open(false, 0);
    ASSERT_TRUE(sealed.has_value());
    auto result = drive([&] { return sealed->receive_frozen_live_import(); });
    ASSERT_EQ(result.first, "");
    EXPECT_FALSE(result.second->file->storage().read()->input_boundary.has_value());
}

// A frozen context keeps the first retention it is given for as long as its file lives, which
// each of its laps holds; a second one is let go at once.
TEST(FrozenLiveImport, KeepsTheFirstRetentionWhileItsFileLives) {
    ScratchFolder folder;
    const auto path = folder.file("live.knimport");
    const PreparedImportReceipt receipt =
        prepared_receipt(write_archive(path, rich_file(40, 0), derived_frames_without_laps()));
    // Declared outside the block so that the import outlives its receiver, which then cannot be
    // what keeps the file or the retention alive.
    std::optional<FrozenLiveImport> import;
    {
        auto receiver = open_frozen_live_import(NativeArchiveReader::open(path).value(),
                                                test_identity, nullptr, receipt, false, 0);
        ASSERT_TRUE(receiver.has_value());
        auto received = drive([&] { return receiver->receive_frozen_live_import(); });
        ASSERT_EQ(received.first, "");
        import = std::move(received.second);
    }
    auto handle = [] { return std::make_shared<const bool>(true); };
    FrozenRetention first{.first = handle(), .second = handle()};
    FrozenRetention later{.first = handle(), .second = handle()};
    // Weak pointers watch the handles without owning them. They are taken before the moves below,
    // which leave the import as the sole possible owner.
    const std::weak_ptr<const void> kept[] = {first.first, first.second};
    const std::weak_ptr<const void> ignored[] = {later.first, later.second};
    import->set_retention(std::move(first));
    import->set_retention(std::move(later));
    // Both handles of the second retention must already be gone while the import is still alive.
    for (const auto& handle : ignored) {
        EXPECT_TRUE(handle.expired());
    }
    // This handle plays the part of a lap that holds the file. Once the import is reset it keeps
    // the file alive, and the first retention with it; letting it go releases both handles.
    FileHandle held_by_a_lap = import->file;
    import.reset();
    for (const auto& handle : kept) {
        EXPECT_FALSE(handle.expired());
    }
    held_by_a_lap.reset();
    for (const auto& handle : kept) {
        EXPECT_TRUE(handle.expired());
    }
}

std::expected<ConfiguredSourceReceiver, std::string> open_configured(
    const std::filesystem::path& path, const TelemetryFile& native,
    const NativeArchiveReceipt& receipt) {
    return open_configured_source(NativeArchiveReader::open(path).value(), test_identity, native,
                                  receipt);
}

TEST(ConfiguredSource, ArrivesRebasedOnTheNativeRecording) {
    ScratchFolder folder;
    const TelemetryFile native = rich_file(150, 2);
    TelemetryFile configured = rich_file(150, 2);
    // The archived copy loses its video names and positions, so the values found after the import
    // can only come from the native recording.
    configured.storage().write()->video_files = share_value(std::vector<std::string>{});
    configured.storage().write()->video_positions.reset();
    const auto path = folder.file("configured.knimport");
    NativeArchiveReceipt receipt = write_archive(path, configured);
    for (char& c : receipt.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto receiver = open_configured(path, native, receipt);
    ASSERT_TRUE(receiver.has_value()) << receiver.error();
    auto [error, file] = drive([&] { return receiver->receive_configured_source(); });
    ASSERT_EQ(error, "");
    const TelemetryFileState state = file->state_copy();
    EXPECT_EQ(*state.video_files, std::vector<std::string>{"onboard.mp4"});
    EXPECT_EQ(*state.video_positions, *native.state_copy().video_positions);
    // The result takes over native data but gets its own storage, so it is not the native
    // recording under another handle.
    EXPECT_FALSE(file->storage() == native.storage());
    EXPECT_EQ(receiver->receive_configured_source().error(),
              "Configured-source receiver is no longer usable.");
}

TEST(ConfiguredSource, RefusesBadReceiptsDerivedDataAndMissingSamples) {
    ScratchFolder folder;
    const TelemetryFile native = rich_file(20, 0);
    const auto path = folder.file("configured.knimport");
    NativeArchiveReceipt receipt = write_archive(path, native);
    NativeArchiveReceipt large = receipt;
    // The limit is 65 MiB, or 68157440 bytes: one byte more is refused and the limit itself is
    // accepted. That second receipt does not give the archive's real size, so opening alone does
    // not prove that the two match.
    large.bytes = 68157441;
    EXPECT_EQ(open_configured(path, native, large).error(), "Invalid configured-source receipt.");
    large.bytes = 68157440;
    EXPECT_TRUE(open_configured(path, native, large).has_value());

    const std::vector<std::uint8_t> payload = {0};
    // A lap frame is refused here for its kind, whereas a prepared import would refuse it for its
    // position.
    receipt = write_frames_only(path, native, {{NativeArchiveFrameKind::Laps, payload}});
    auto derived = open_configured(path, native, receipt);
    ASSERT_TRUE(derived.has_value());
    EXPECT_EQ(drive([&] { return derived->receive_configured_source(); }).first,
              "Unexpected derived data in a configured-source archive.");

    // An archive with nothing but End opens normally and fails on receiving, when the end comes
    // before any samples.
    receipt = write_frames_only(path, native, {});
    auto empty = open_configured(path, native, receipt);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(drive([&] { return empty->receive_configured_source(); }).first,
              "Configured source has no complete samples.");
}

TEST(ConfiguredSource, SamplesThatNoLongerMatchAreRefused) {
    const TelemetryFile native = rich_file(20, 0);
    TelemetryFile swapped = TelemetryFile::from_state(native.state_copy());
    {
        // The inner block ends the write guard's life before rebase_configured_samples looks at
        // the file.
        auto guard = swapped.storage().write();
        auto& channels = guard->channels_for_change();
        // Swapping two channels keeps their number and their values, so the refusal shows that
        // channel order counts.
        std::swap(channels[5], channels[6]);
    }
    EXPECT_EQ(rebase_configured_samples(swapped, native).error(),
              "Configured samples no longer match the native recording.");
    // One sample more than the native recording, 21 against 20, is refused as well.
    EXPECT_EQ(rebase_configured_samples(rich_file(21, 0), native).error(),
              "Configured samples no longer match the native recording.");
    // A file built separately with the same content is accepted: the match depends on the data,
    // not on shared storage.
    EXPECT_TRUE(rebase_configured_samples(rich_file(20, 0), native).has_value());
}

}  // namespace
}  // namespace kelvanor::telemetry
