/*
 * Holds the steps of a cloud import that deal with files: describing the videos, pairing
 * descriptions with paths, uploading, and completing the import. Files go up one after another;
 * each is checked again against its description, sent in parts and verified by a cloud job before
 * the next begins. The first failure ends the run with its text, and a cancel seen here is
 * reported the same way. Progress is counted in thousandths, and each step is given its own slice
 * of the range.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_import_files.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"
#include "telemetry-lib/util/utf8.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using Failure = std::unexpected<std::string>;

// The flag is optional: without one, the work counts as not cancelled.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

bool is_named(const std::optional<std::string>& name) {
    return name && !telemetry::utf8::is_blank(*name);
}

// The file as it is now must be the file that was described.
std::optional<std::string> check_unchanged(const UploadItem& item, const std::string& label,
                                           std::uint16_t from, std::uint16_t to,
                                           const CancelFlag& cancel,
                                           const std::function<void(ByteProgress)>& bytes) {
    auto now = describe_upload_file("Checking " + label, item.path, cancel, from, to, bytes);
    if (!now) {
        return now.error();
    }
    // The hash catches an edit that leaves the size as it was.
    if (now->size_bytes != item.descriptor.size_bytes || now->sha256 != item.descriptor.sha256) {
        return "The local source file " + label + " changed after the upload was started.";
    }
    return std::nullopt;
}

// Deletes what it can and returns the files that could not be removed. A file that is already
// missing counts as removed, so it is not reported.
std::vector<std::filesystem::path> remove_temporary_files(
    const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> kept;
    for (const auto& file : files) {
        std::error_code error;
        if (!std::filesystem::remove(file, error) && error &&
            error != std::errc::no_such_file_or_directory) {
            kept.push_back(file);
        }
    }
    return kept;
}

std::optional<std::string> upload_one(CloudSession& session,
                                      const orsolt::api::HttpClient& upload_client,
                                      const std::string& import_id, const UploadItem& item,
                                      std::pair<std::uint16_t, std::uint16_t> slice,
                                      const ImportUploadPlan& plan, const CancelFlag& cancel,
                                      const ImportUploadSinks& sinks,
                                      const ImportUploadPace& pace) {
    if (cancelled(cancel)) {
        return std::string(upload_cancelled_message);
    }
    const std::string label = upload_item_label(item);
    const auto [s, e] = slice;
    const auto span = static_cast<std::uint32_t>(e - s);
    // The check takes the first tenth of the slice, the upload runs to eight tenths and the
    // verification fills the rest. For a slice of 200 to 400 that gives 200 to 220, 220 to 360 and
    // 360 to 400.
    const auto checked = static_cast<std::uint16_t>(s + span / 10);
    const auto uploaded = static_cast<std::uint16_t>(s + span * 800 / 1000);
    // Comes before any part is sent, so a file edited since it was described is not uploaded under
    // its old size and hash.
    if (auto changed = check_unchanged(item, label, s, checked, cancel, sinks.bytes)) {
        return changed;
    }
    auto stored = upload_file_in_parts(session, upload_client, import_id, item, cancel, checked,
                                       uploaded, sinks.bytes, pace.parts);
    if (!stored) {
        return stored.error();
    }
    const bool fixed = plan.outing && is_named(item.display_name);
    auto verified = wait_for_cloud_job(session, stored->verification_job, "Verifying " + label,
                                       cancel, fixed, uploaded, e, sinks.jobs, pace.waits);
    if (!verified) {
        return "Asset verification failed: " + verified.error();
    }
    return std::nullopt;
}

}  // namespace

// Gives file `k` of `n` its share of the upload range. Neighbouring slices meet without a gap: 150
// to 700 in three gives 150 to 333, 333 to 516 and 516 to 700. Bounds above 1000 are capped, an
// end before the start gives an empty slice, an `n` of zero counts as one, and a `k` past the end
// gets the last slice.
std::pair<std::uint16_t, std::uint16_t> import_file_slice(std::uint16_t upload_start,
                                                          std::uint16_t upload_end, std::size_t k,
                                                          std::size_t n) {
    const std::uint64_t count = std::max<std::size_t>(n, 1);
    const std::uint64_t lo = std::min<std::uint16_t>(upload_start, 1000);
    const std::uint64_t hi = std::max<std::uint64_t>(lo, std::min<std::uint16_t>(upload_end, 1000));
    const std::uint64_t at = std::min<std::uint64_t>(k, count - 1);
    return {static_cast<std::uint16_t>(lo + (hi - lo) * at / count),
            static_cast<std::uint16_t>(lo + (hi - lo) * (at + 1) / count)};
}

// The milestones are percentages of what is left above `base`. A base of 200 leaves 800, which
// puts them at 280, 320, 760 and 960; a base of 1000 or more puts them all at 1000.
ImportMilestones import_milestones(std::uint16_t base) {
    const std::uint32_t start = std::min<std::uint16_t>(base, 1000);
    const std::uint32_t span = 1000 - start;
    const auto at = [&](std::uint32_t percent) {
        return static_cast<std::uint16_t>(start + span * percent / 100);
    };
    return {.start = static_cast<std::uint16_t>(start),
            .described = at(10),
            .files_start = at(15),
            .files_end = at(70),
            .processed = at(95)};
}

std::expected<std::vector<FileDescriptor>, std::string> describe_import_videos(
    const std::filesystem::path& data_file, const std::vector<std::filesystem::path>& videos,
    std::size_t file_count, std::uint16_t range_start, std::uint16_t range_end,
    const CancelFlag& cancel, const std::function<void(ByteProgress)>& bytes) {
    // Tested before any video is read, so a wrong data file fails at once rather than after long
    // hashing. Without videos the data file's extension does not matter.
    if (!videos.empty() && !path_extension_is(data_file, "vbo")) {
        return std::unexpected(std::string(videos_need_vbo_message));
    }
    std::vector<FileDescriptor> descriptors;
    descriptors.reserve(videos.size());
    for (std::size_t i = 0; i < videos.size(); ++i) {
        if (!path_extension_is(videos[i], "mp4")) {
            return std::unexpected(std::string(video_needs_mp4_message));
        }
        // Video `i` takes slot `i + 1`, which leaves slot 0 for the data file, so `file_count` has
        // to include it: with a count of 3, two videos take the second and third slices.
        const auto range = import_file_slice(range_start, range_end, i + 1, file_count);
        auto described = describe_upload_file("Checking " + file_label(videos[i]), videos[i],
                                              cancel, range.first, range.second, bytes);
        if (!described) {
            return std::unexpected(described.error());
        }
        // Kept in the order of `videos`, since paths and descriptors are later paired by position.
        descriptors.push_back(std::move(*described));
    }
    return descriptors;
}

void import_items_for_laps(std::vector<std::filesystem::path> paths,
                           std::vector<FileDescriptor> descriptors,
                           std::vector<UploadItem>& items) {
    // Pairs by position and appends to the items already there; a path or descriptor without a
    // partner is left out.
    const std::size_t pairs = std::min(paths.size(), descriptors.size());
    items.reserve(items.size() + pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        // Each item's completion is retried under its own key, so the cloud never takes one
        // file's completion for another's.
        items.push_back({.path = std::move(paths[i]),
                         .descriptor = std::move(descriptors[i]),
                         .completion_key = random_uuid_v4(),
                         .display_name = std::nullopt});
    }
}

std::expected<std::vector<std::filesystem::path>, std::string> upload_import_files(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& import_id, const std::vector<UploadItem>& items,
    const ImportUploadPlan& plan, const CancelFlag& cancel, const ImportUploadSinks& sinks,
    const ImportUploadPace& pace) {
    // With no items the loop is skipped and the import goes straight to completion.
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto slice = import_file_slice(plan.upload_start, plan.upload_end, k, items.size());
        if (auto failed = upload_one(session, upload_client, import_id, items[k], slice, plan,
                                     cancel, sinks, pace)) {
            return Failure(std::move(*failed));
        }
    }
    // Each upload tests the flag before it starts; this test catches a cancel that came during the
    // last file, before the import is completed.
    if (cancelled(cancel)) {
        return Failure(std::string(upload_cancelled_message));
    }
    // Made once, outside the callback, so a repeated call sends the same key.
    const std::string completion_key = random_uuid_v4();
    auto completed = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.complete_import(import_id, completion_key);
    });
    if (!completed) {
        return Failure(completed.error());
    }
    // The temporary files go only once the cloud has accepted the completion; after an earlier
    // failure they stay on disk. Removal does not wait for processing, so a failure there finds
    // them already deleted.
    auto kept = remove_temporary_files(plan.temporary_files);
    // The test for an empty list has to come before `front()`, which is undefined on an empty
    // vector.
    const bool fixed = plan.outing && !items.empty() && is_named(items.front().display_name);
    auto processed = wait_for_cloud_job(session, completed->job, plan.label, cancel, fixed,
                                        plan.upload_end, plan.finish_end, sinks.jobs, pace.waits);
    if (!processed) {
        return Failure(processed.error());
    }
    // Success hands back the temporary files that could not be deleted, which is an empty list in
    // the usual case.
    return kept;
}

}  // namespace kelvanor::desk
