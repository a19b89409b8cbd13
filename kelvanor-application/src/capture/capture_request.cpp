/*
 * Checks a capture request against the published snapshot and finds or creates the slot it belongs
 * to. check_capture_request decodes the arguments, lets check_target test window, target, snapshot
 * and destination, then records the revision of each capture context and compares it with the live
 * one. capture_key turns the checked request into text, and admit_capture_key looks such a key up
 * in the admissions table. Nothing here locks that table, so the caller must hold its lock during
 * the call, as CaptureFeature::admit does.
 */
#include "kelvanor-application/capture/capture_request.hpp"

#include <filesystem>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/value_kinds.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t retry_after_ms = 250;

ApplicationError refusal(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

// Each level of the document is tested for its type before it is read, so a malformed document
// means "not listed" instead of an exception.
bool lists_window(const Json& windows, const std::string& id) {
    if (!windows.is_object() || !windows.contains("windows") || !windows["windows"].is_array())
        return false;
    for (const Json& window : windows["windows"])
        if (window.is_object() && window.contains("id") && window["id"].is_string() &&
            window["id"].get<std::string>() == id)
            return true;
    return false;
}

bool is_capturable_item(const Json& item, const std::string& id) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() ||
        item["id"].get<std::string>() != id)
        return false;
    // Axes and traces are drawn inside their plot: the plot is what can be captured.
    if (item.contains("kind") && item["kind"].is_string()) {
        const std::string kind = item["kind"].get<std::string>();
        return kind != "trace" && kind != "axis";
    }
    // An item without a kind, or with a kind that is not a string, counts as capturable.
    return true;
}

// A page matches by its ID alone, while an item must also pass is_capturable_item. Malformed pages
// are skipped and the search goes on.
bool names_page_or_item(const Json& workspace, const std::string& id) {
    if (!workspace.is_object() || !workspace.contains("pages") || !workspace["pages"].is_array())
        return false;
    for (const Json& page : workspace["pages"]) {
        if (!page.is_object())
            continue;
        if (page.contains("id") && page["id"].is_string() && page["id"].get<std::string>() == id)
            return true;
        if (page.contains("items") && page["items"].is_array())
            for (const Json& item : page["items"])
                if (is_capturable_item(item, id))
                    return true;
    }
    return false;
}

bool is_new_zip_path(const std::string& destination) {
    const std::filesystem::path path(destination);
    if (!path.is_absolute())
        return false;
    const std::string extension = path.extension().string();
    // The extension includes its dot, so ".zip" has four characters. "view.ZIP" passes after
    // lowering, while "view.zip.tmp" has the extension ".tmp" and fails. Whether the file already
    // exists is not tested here.
    if (extension.size() != 4)
        return false;
    std::string lower;
    for (const char c : extension.substr(1))
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "zip";
}

// The destination as its components, each with its length so no name can pass for two. Repeated
// separators and "." name nothing; ".." stays, since "x/.." is not the folder holding x when x
// is a symbolic link. Two spellings of one file only make two jobs: an export never replaces a
// file, so the later one is refused.
std::string destination_key(const std::string& destination) {
    std::string key;
    for (const std::filesystem::path& component : std::filesystem::path(destination)) {
        const std::string name = component.string();
        if (name.empty() || name == ".")
            continue;
        // "/tmp//a/./b.zip" becomes "1:/3:tmp1:a5:b.zip", the same key as for "/tmp/a/b.zip".
        key += std::to_string(name.size()) + ':' + name;
    }
    return key;
}

// The first failed test decides the answer, so a closed window is reported before a bad path. The
// target is looked up only after the window is known to be the main one.
std::expected<CheckedCapture, ApplicationError> check_target(Capture arguments,
                                                             const PublishedSnapshot& snapshot,
                                                             const Uuid& main_window) {
    if (!lists_window(snapshot.document("windows"), arguments.window.to_string()))
        return std::unexpected(
            refusal(ErrorCode::not_found, "Choose an open window returned by windows.inspect."));
    if (arguments.target) {
        if (arguments.window != main_window)
            return std::unexpected(refusal(
                ErrorCode::unavailable,
                "Named page, plot and widget targets belong to the main workspace window."));
        if (!names_page_or_item(snapshot.document("workspace"), arguments.target->to_string()))
            return std::unexpected(
                refusal(ErrorCode::not_found,
                        "Choose a page, plot or widget from workspace.inspect. Axes and traces "
                        "belong to their plot's capture."));
    }
    // Optional stricter check: without expected_snapshot the client accepts whichever snapshot is
    // published now.
    if (arguments.expected_snapshot && *arguments.expected_snapshot != snapshot.snapshot_id)
        return std::unexpected(
            refusal(ErrorCode::conflict, "Published context changed since inspection."));
    if (!is_new_zip_path(arguments.destination))
        return std::unexpected(refusal(ErrorCode::invalid_arguments,
                                       "Choose an absolute path for a new .zip export."));
    // The revisions are still unset here; check_capture_request fills them in.
    return CheckedCapture{.arguments = std::move(arguments), .revisions = {}};
}

}  // namespace

const RecordSpec<Capture>& Capture::spec() {
    namespace kinds = application::kinds;
    // Built on the first call and kept, so the returned reference stays valid.
    static const auto spec = declare_record<Capture>(
        {.name = "Capture", .identity = "kelvanor_desk::application::capture::Capture"},
        {field<&Capture::window, kinds::UuidText>(
             "window", {.description = "Session-stable window ID from windows.inspect."}),
         // Optional, not defaulted: the positional form carries every position.
         field<&Capture::target, kinds::Optional<kinds::UuidText>>(
             "target", {.description = "Optional visible page, plot, widget row or widget ID from "
                                       "workspace.inspect.\nCrops the exact rendered container, "
                                       "including its axes and legends."}),
         field<&Capture::destination, kinds::PathText>(
             "destination",
             {.description = "Absolute new ZIP path; contains view.png and reproducibility "
                             "metadata."}),
         field<&Capture::expected_snapshot, kinds::Optional<kinds::UuidText>>(
             "expected_snapshot",
             {.description = "Refuse a different published context when a prior inspection "
                             "matters."})});
    return spec;
}

std::expected<CheckedCapture, ApplicationError> check_capture_request(
    Json arguments, const PublishedSnapshot& snapshot, const Uuid& main_window,
    const std::function<std::uint64_t(std::size_t context)>& live_revision) {
    auto decoded = decode_operation_arguments<Record<Capture>>(std::move(arguments));
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    auto checked = check_target(std::move(*decoded), snapshot, main_window);
    if (!checked)
        return checked;
    for (std::size_t i = 0; i < capture_contexts.size(); ++i) {
        const Json& document = snapshot.document(capture_contexts[i]);
        // A missing, non-integer or negative revision is answered with busy, so the client can
        // retry. The sign is tested before the unsigned read below, which would turn -1 into a
        // huge number.
        if (!document.is_object() || !document.contains("revision") ||
            !document["revision"].is_number_integer() ||
            document["revision"].get<std::int64_t>() < 0)
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "View context is awaiting publication.", retry_after_ms));
        checked->revisions[i] = document["revision"].get<std::uint64_t>();
    }
    // A second pass, so that a context still awaiting publication gives busy even when another one
    // has already moved. A published revision 7 with a live revision 8 gives conflict.
    for (std::size_t i = 0; i < capture_contexts.size(); ++i)
        if (live_revision(i) != checked->revisions[i])
            return std::unexpected(refusal(ErrorCode::conflict,
                                           "The requested view changed before capture. Inspect "
                                           "the current context and retry."));
    return checked;
}

// Requests share a job only when all these parts agree. The client is not among them;
// CaptureFeature::admit puts it in front. An absent UUID is written as "-", which no UUID text can
// equal.
std::string capture_key(const CheckedCapture& request, const Uuid& snapshot_id) {
    const Capture& a = request.arguments;
    std::string key = snapshot_id.to_string() + '\n' + a.window.to_string() + '\n' +
                      (a.target ? a.target->to_string() : std::string("-")) + '\n' +
                      destination_key(a.destination) + '\n';
    // The comma keeps neighbouring numbers apart: 1 and 23 give "1,23,", while 12 and 3 give
    // "12,3,".
    for (const std::uint64_t revision : request.revisions)
        key += std::to_string(revision) + ',';
    key += '\n';
    key += a.expected_snapshot ? a.expected_snapshot->to_string() : std::string("-");
    return key;
}

std::expected<std::pair<std::shared_ptr<CaptureSlot>, bool>, ApplicationError> admit_capture_key(
    CaptureAdmissions& table, const std::string& key, const JobActivity& jobs) {
    // Pruning comes first, so a key whose job has ended is not joined and its entry does not count
    // towards the limit.
    prune_capture_admissions(table, jobs);
    // A known key is answered before the limit is tested, so joining still works when the table is
    // full. False tells the caller that it joined a slot made by another request.
    if (auto found = table.find(key); found != table.end())
        return std::pair{found->second, false};
    if (table.size() > capture_admission_limit)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Capture admission is full. Wait before retrying.", retry_after_ms));
    // The caller that receives true has to settle this slot. Pruning keeps unsettled entries, so
    // one left open would stay in the table and its joiners would go on waiting.
    auto slot = std::make_shared<CaptureSlot>();
    table.emplace(key, slot);
    return std::pair{std::move(slot), true};
}

}  // namespace kelvanor::application
