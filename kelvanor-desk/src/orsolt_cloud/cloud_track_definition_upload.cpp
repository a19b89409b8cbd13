/*
 * Uploads one track definition file to the cloud and then keeps a local copy of it in the managed
 * store. run_track_definition_upload checks and describes the file, creates an import, sends the
 * bytes and hands over to finalize_track_definition_upload, which waits for the resulting
 * definition, stores the file and returns a record of it. Failures travel back as plain text,
 * cancellation included. The cancel flag is shared by the steps and polled between them, while
 * progress climbs through the milestones below. Nothing here saves the returned record; that is
 * left to the caller.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_track_definition_upload.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>
#include <vector>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
namespace transfers = application::records::cloud_transfers;
using Failure = std::unexpected<std::string>;

// Milestones of a job that starts at 0: described by 100, files from 150 to 700, processed by
// 950; the track definition is named by 985 and its file stored by 1000.
constexpr std::uint16_t described_end = 100;
constexpr std::uint16_t files_start = 150;
constexpr std::uint16_t files_end = 700;
// Also the `start` handed to finalize_track_definition_upload, which waits from 950 to 985 and
// copies from 985 to 1000.
constexpr std::uint16_t processed_end = 950;
constexpr std::uint16_t definition_known = 985;
constexpr std::uint16_t stored = 1000;
// Cancellation is polled once per buffer, so this bounds how much is still copied after the flag
// is set. With full reads, a 600 KiB file takes 256, 256 and 88 KiB, then a read of 0 ends the
// loop.
constexpr std::size_t copy_buffer_bytes = 256 * 1024;
constexpr const char* preparing_import_text = "Preparing cloud import";
constexpr const char* fallback_extension_source = "track.ktrck";

// A null flag counts as not cancelled.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

Failure cancel_failure() {
    return Failure(std::string(upload_cancelled_message));
}

void tell(const CloudImportSinks& sinks, std::string text, std::uint16_t per_mille) {
    if (sinks.transfer.jobs) {
        sinks.transfer.jobs({.text = std::move(text), .per_mille = per_mille});
    }
}

// The failure of a file-system step, logged by its type only: the text may name the user's
// folders.
Failure file_failure(const std::error_code& error) {
    return Failure(io_error_text(error));
}

// Must be called before anything else that may change errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Closes its descriptor when it goes.
class UniqueDescriptor {
  public:
    // Takes the result of open as it is; a negative value stands for a failed open and is not
    // closed.
    explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~UniqueDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // Two owners of one number would close it twice, and the second close could hit a descriptor
    // opened since.
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

// Writes all of `bytes`, going on after an interruption; a write that takes nothing is a
// full disk.
std::expected<void, std::error_code> write_all(int descriptor, std::span<const char> bytes) {
    // A write may take only part of the span: if it takes 4 of 10 bytes, the next pass offers the
    // remaining 6. An empty span succeeds without a call.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return std::unexpected(last_error());
        }
        if (wrote == 0) {
            return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
}

// Copies `from` over `to` through a hidden staging file beside it, reporting bytes done. The
// staging file never outlives a failure; an earlier file at `to` stays until the copy is whole.
std::expected<std::uint64_t, std::string> store_copy(const fs::path& from, const fs::path& to,
                                                     const CancelFlag& cancel,
                                                     ByteProgressReporter& reporter) {
    const fs::path folder = to.parent_path();
    if (folder.empty()) {
        return Failure(std::string("The managed track directory is invalid."));
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return file_failure(error);
    }
    // Lies in the target's own folder, so that the rename stays within one file system; the random
    // part keeps parallel copies apart.
    const fs::path staging = folder / ("." + random_uuid_v4() + ".partial");
    // Removes the staging file, if there is one, and passes the reason on. The argument is
    // evaluated first, so last_error reads errno before the removal can change it.
    const auto fail = [&](std::expected<std::uint64_t, std::string> why) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return why;
    };
    const std::uint64_t total = fs::file_size(from, error);
    if (error) {
        return file_failure(error);
    }
    // Plain descriptors, so that a failed step is told by the system's own reason.
    const UniqueDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        return fail(file_failure(last_error()));
    }
    const UniqueDescriptor out(
        ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) {
        return fail(file_failure(last_error()));
    }
    // The last argument is true once all bytes are done. An empty file gets that here, since its
    // loop ends at the first read.
    reporter.report(0, total, total == 0);
    std::vector<char> buffer(copy_buffer_bytes);
    std::uint64_t done = 0;
    while (true) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(file_failure(last_error()));
        }
        if (got == 0) {
            break;
        }
        if (auto written =
                write_all(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got)));
            !written) {
            return fail(file_failure(written.error()));
        }
        done += static_cast<std::uint64_t>(got);
        reporter.report(done, total, done == total);
        if (cancelled(cancel)) {
            return fail(cancel_failure());
        }
    }
    // Comes before the rename, so that the data is written out before the final name points to it,
    // and a late write error still leaves the earlier copy in place.
    if (::fsync(out.get()) != 0) {
        return fail(file_failure(last_error()));
    }
    if (cancelled(cancel)) {
        return fail(cancel_failure());
    }
    // The rename replaces an earlier copy of the same definition in one step.
    fs::rename(staging, to, error);
    if (error) {
        return fail(file_failure(error));
    }
    // The staging name is gone by now, so a late cancel removes the finished copy itself instead
    // of going through `fail`.
    if (cancelled(cancel)) {
        fs::remove(to, error);
        return cancel_failure();
    }
    return done;
}

// The general label "selected file" has no extension to take, so "track.ktrck" stands in; a label
// such as "oval.ktrck" passes unchanged.
std::string extension_source(const fs::path& local_file) {
    const std::string label = file_label(local_file);
    return label == "selected file" ? fallback_extension_source : label;
}

}  // namespace

// Works on an import that already exists, and `local_file` must still be there, since the managed
// copy is made from it and not downloaded. `start` is the progress at which the wait begins.
std::expected<ManagedDownload, std::string> finalize_track_definition_upload(
    CloudSession& session, const std::string& import_id, const fs::path& local_file,
    const ManagedStore& store, const CancelFlag& cancel, std::uint16_t start,
    const CloudImportSinks& sinks, const CloudWaitPace& pace) {
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    tell(sinks, finalizing_track_upload_text, start);
    auto definition_id = wait_for_import_resource(session, import_id, cancel, start,
                                                  definition_known, sinks.transfer.jobs, pace);
    if (!definition_id) {
        return Failure(definition_id.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    auto definition =
        authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
            return api.get_track_definition(*definition_id);
        });
    if (!definition) {
        return Failure(definition.error());
    }
    // The user comes from this call and the team from the definition, so both answers are needed
    // before the key, and with it the path, can be made.
    auto me = authorised_cloud_call(session, cancel,
                                    [](const orsolt::api::ApiClient& api) { return api.me(); });
    if (!me) {
        return Failure(me.error());
    }
    const ManagedResourceKey key{.environment = store.environment,
                                 .user_id = me->user.id,
                                 .team_id = definition->organization.id,
                                 .kind = ManagedResourceKind::TrackDefinition,
                                 .resource_id = *definition_id};
    const auto path = managed_download_path(store.folder, key, extension_source(local_file));
    if (!path) {
        return Failure(std::string("The managed download path is invalid."));
    }
    ByteProgressReporter reporter(saving_track_definition_text, sinks.transfer.bytes,
                                  definition_known, stored);
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    std::uint64_t size = 0;
    // The file may already be the managed copy, and is then measured instead of copied. The
    // comparison is by spelling: "a/../t.ktrck" equals "t.ktrck", but links are not followed, so a
    // link to the copy counts as a different path.
    if (local_file.lexically_normal() == path->absolute.lexically_normal()) {
        std::error_code error;
        size = fs::file_size(local_file, error);
        if (error) {
            return file_failure(error);
        }
        reporter.report(size, size, true);
    } else {
        auto copied = store_copy(local_file, path->absolute, cancel, reporter);
        if (!copied) {
            return Failure(copied.error());
        }
        size = *copied;
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    ManagedDownload download;
    download.key = key;
    download.user_name = me->user.display_name;
    download.team_name = definition->organization.name;
    download.name = definition->name;
    download.track_name = definition->track.name;
    download.imported_at = format_rfc3339(std::chrono::system_clock::now());
    download.size_bytes = size;
    download.relative_path = path->relative;
    download.resource = *definition;
    return download;
}

// The local checks come before the import is created, so a file that fails them leaves no import
// behind in the cloud.
std::expected<ManagedDownload, std::string> run_track_definition_upload(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const TrackDefinitionUpload& upload, const ManagedStore& store, const CancelFlag& cancel,
    const CloudImportSinks& sinks, const ImportUploadPace& pace) {
    // A cancelled upload ends before anything reaches the cloud, a token renewal included.
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    if (auto fits = check_import_extension(upload_kind_track_definition, upload.track_file);
        !fits) {
        return Failure(fits.error());
    }
    // A name given by the caller wins over the one embedded in the file. With neither, the
    // progress text uses the file label and the descriptor keeps its own file name.
    const std::optional<std::string> display_name =
        upload.display_name ? upload.display_name : embedded_track_name(upload.track_file);
    UploadItem item{.path = upload.track_file,
                    .descriptor = {},
                    .completion_key = random_uuid_v4(),
                    .display_name = display_name};
    auto described =
        describe_upload_file("Checking " + display_name.value_or(file_label(upload.track_file)),
                             upload.track_file, cancel, 0, described_end, sinks.transfer.bytes);
    if (!described) {
        return Failure(described.error());
    }
    item.descriptor = std::move(*described);
    if (display_name) {
        item.descriptor.file_name =
            upload_file_name(*display_name, upload.track_file, item.descriptor.file_name);
    }
    // Asked again, since access may have been lost while the file was being described.
    if (auto lost = lost_session_access(session)) {
        return Failure(std::move(*lost));
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    if (sinks.status) {
        sinks.status(creating_track_definition_import_text);
    }
    // The chosen display name enters this request only through the descriptor's file name; for the
    // definition itself the cloud is asked to use the embedded name.
    const transfers::CreateTrackDefinitionImportRequest request{
        .target = {transfers::OrganizationTarget{.organization_id = upload.team_id}},
        .track = track_choice_for_file(upload.track_file),
        .definition_name = std::nullopt,
        .use_embedded_name = true,
        .file = file_descriptor_record(item.descriptor)};
    // Made outside the lambda, so that running the lambda more than once would send the same key
    // each time.
    const std::string creation_key = random_uuid_v4();
    auto created = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.create_track_definition_import(request, creation_key);
    });
    if (!created) {
        return Failure(created.error());
    }
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    tell(sinks, preparing_import_text, files_start);
    const ImportUploadPlan plan{.upload_start = files_start,
                                .upload_end = files_end,
                                .finish_end = processed_end,
                                .label = "Processing " + upload_item_label(item),
                                .outing = false,
                                .temporary_files = {}};
    auto uploaded = upload_import_files(session, upload_client, created->id, {item}, plan, cancel,
                                        sinks.transfer, pace);
    if (!uploaded) {
        return Failure(uploaded.error());
    }
    // Continues at 950, where the upload plan ended, so that progress does not step back.
    return finalize_track_definition_upload(session, created->id, upload.track_file, store, cancel,
                                            processed_end, sinks, pace.waits);
}

}  // namespace kelvanor::desk
