/*
 * Runs the assistant's operations on library scripts: read, create, edit, delete and reload. A
 * call first passes the access check, then has its arguments decoded into a typed record, and then
 * either reads from the library or becomes a WriteRequest. The changes meet in write, which hands
 * the request to write_file and, once the file has changed, asks for a library refresh and a
 * redraw. Scripts are identified by the SHA-256 of their bytes, so a caller can tie an edit or
 * delete to the text it last read.
 */
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "kelvanor-application/scripts/library_writes.hpp"
#include "kelvanor-application/scripts/scripts_feature.hpp"
#include "kelvanor-application/scripts/text_edits.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;
namespace script_records = records::scripts;

// Tests cancellation before access, so a job that is both cancelled and locked out reports the
// cancellation. A change uses it at two points: when run_script_operation starts, and again from
// write_file, because either state can change in between.
std::expected<void, ApplicationError> check_may_run(const ScriptsFeatureContext& context,
                                                    const std::atomic<bool>& cancelled) {
    if (cancelled.load()) {
        return std::unexpected(job_cancelled_error());
    }
    if (!context.tracker->assistant_admitted() || context.tracker->analysis_block_reason()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled."));
    }
    return {};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The script's bytes, which must be UTF-8 text: a reply carries them as text, and edits
// apply to text.
std::expected<std::vector<std::uint8_t>, ApplicationError> read_current(
    const ScriptsFeatureContext& context, std::string_view path) {
    auto file = resolve_library_script_path(context.library_root, path);
    if (!file) {
        return std::unexpected(file.error());
    }
    auto bytes = read_script_file(*file);
    // A failed read skips the text check and leaves through the return below with its own error.
    if (bytes && !telemetry::utf8::is_valid(std::string_view(
                     reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        return std::unexpected(script_not_utf8());
    }
    return bytes;
}

// One change in the form that create, edit and delete share. The two optionals tell them apart: a
// create has text but no expected revision, an edit has both, and a delete has a revision but no
// text.
struct WriteRequest {
    std::string operation;
    std::string path;
    std::optional<std::string> expected_revision;
    std::optional<std::vector<std::uint8_t>> text;
};

// Writes through the history when there is one, which records the change as the assistant's,
// labelled with what was done to which file ("edit lib/x.luau"). The job may have been
// cancelled or switched off while it waited for the history's lock, so it is checked again
// under that lock, just before the write.
std::expected<void, ApplicationError> write_file(const ScriptsFeatureContext& context,
                                                 const std::atomic<bool>& cancelled,
                                                 WriteRequest request) {
    // Captures by reference, so it may be called only while this function is still running.
    const auto may_write = [&] { return check_may_run(context, cancelled); };
    if (context.history) {
        // Stays null for a delete. An empty script is a different case: its text is present with
        // zero bytes, so it gets a pointer to an empty string.
        std::shared_ptr<const std::string> source;
        if (request.text) {
            source =
                std::make_shared<const std::string>(request.text->begin(), request.text->end());
        }
        auto written = context.history->write_script(
            context.library_root, request.path, request.expected_revision, std::move(source), true,
            request.operation + " " + request.path, recovery_origin_assistant, may_write);
        if (!written) {
            return std::unexpected(written.error());
        }
        return {};
    }
    // Without a history there is no history lock to wait for, but the job's state can still have
    // changed since the operation began, for example while an edit read and patched the file.
    if (auto allowed = may_write(); !allowed) {
        return std::unexpected(allowed.error());
    }
    auto written =
        write_library_script(context.library_root, request.path,
                             std::move(request.expected_revision), std::move(request.text));
    if (!written) {
        return std::unexpected(written.error());
    }
    return {};
}

// Carries out a request and builds the reply. A failed write returns before any refresh or redraw
// is requested. The extra object holds members particular to one operation, such as an edit's
// replacement count.
Outcome write(const ScriptsFeatureContext& context, const std::atomic<bool>& cancelled,
              WriteRequest request, Json extra = Json::object()) {
    // The revision and the path are taken now because the request is moved into write_file below.
    // A request without text has no revision, which the reply later shows as a null revision with
    // deleted set to true.
    const std::optional<std::string> revision =
        request.text ? std::optional(sha256_hex(*request.text)) : std::nullopt;
    const std::string path = request.path;
    if (auto written = write_file(context, cancelled, std::move(request)); !written) {
        return std::unexpected(written.error());
    }
    // Both callbacks are optional. The refresh is requested and not waited for, hence the
    // "pending" in the reply.
    if (context.request_library_refresh) {
        context.request_library_refresh();
    }
    if (context.request_redraw) {
        context.request_redraw();
    }
    Json reply = Json::object();
    reply["path"] = path;
    reply["revision"] = revision ? Json(*revision) : Json(nullptr);
    reply["deleted"] = !revision.has_value();
    reply["library_refresh"] = "pending";
    // Added last, so a member of extra replaces a standard one of the same name.
    for (auto& [key, value] : extra.items()) {
        reply[key] = value;
    }
    return reply;
}

// Revision and source are made from the same bytes, so they match each other even if the file
// changes right after the read. The caller gives this revision back as expected_revision in a
// later edit or delete.
Outcome read_script(const ScriptsFeatureContext& context, Json arguments) {
    auto read = decode_operation_arguments<Record<script_records::Read>>(std::move(arguments));
    if (!read) {
        return std::unexpected(read.error());
    }
    auto bytes = read_current(context, read->path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    Json reply = Json::object();
    reply["path"] = read->path;
    reply["revision"] = sha256_hex(*bytes);
    reply["source"] = std::string(bytes->begin(), bytes->end());
    return reply;
}

// A complete source goes straight to write with the caller's revision. Replacements are first
// applied in memory to the current text, and the resulting whole file then takes the same way.
Outcome edit_script(const ScriptsFeatureContext& context, Json arguments,
                    const std::atomic<bool>& cancelled) {
    auto edit = decode_operation_arguments<Record<script_records::Edit>>(std::move(arguments));
    if (!edit) {
        return std::unexpected(edit.error());
    }
    // Equal flags mean that both are given or neither is, and both cases are refused. Past this
    // check a missing source guarantees that edits is set, which the loop below relies on when it
    // dereferences it.
    if (edit->source.has_value() == edit->edits.has_value()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Give either source (the complete file) or edits (exact text replacements), not "
            "both."));
    }
    if (edit->source) {
        return write(context, cancelled,
                     {"edit", edit->path, edit->expected_revision, bytes_of(*edit->source)});
    }
    auto current = read_current(context, edit->path);
    if (!current) {
        return std::unexpected(current.error());
    }
    // The replacements were chosen against the text with the expected revision, so they are
    // applied to no other. The file can change again after this check, which is why the same
    // revision also travels with the write request.
    if (sha256_hex(*current) != edit->expected_revision) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The script changed on disk. Read it again and patch the current revision."));
    }
    std::vector<TextEdit> edits;
    for (const auto& e : *edit->edits) {
        edits.push_back({e.old_text, e.new_text, e.replace_all});
    }
    const std::string text(current->begin(), current->end());
    auto edited = apply_text_edits(text, edits);
    if (!edited) {
        return std::unexpected(edited.error());
    }
    // Edits that leave the text as it was are answered without a write, so no refresh or redraw is
    // requested and the revision stays the one the caller gave.
    if (edited->text == text) {
        Json reply = Json::object();
        reply["path"] = edit->path;
        reply["revision"] = edit->expected_revision;
        reply["deleted"] = false;
        reply["unchanged"] = true;
        reply["replacements"] = edited->replacements;
        return reply;
    }
    Json extra = Json::object();
    extra["previous_revision"] = edit->expected_revision;
    extra["replacements"] = edited->replacements;
    return write(context, cancelled,
                 {"edit", edit->path, edit->expected_revision, bytes_of(edited->text)},
                 std::move(extra));
}

}  // namespace

// The access check comes before the name is looked at, so a cancelled job gets that error even for
// an unknown operation. Names are matched exactly.
Outcome run_script_operation(std::string_view operation, Json arguments,
                             const ScriptsFeatureContext& context,
                             const std::atomic<bool>& cancelled) {
    if (auto allowed = check_may_run(context, cancelled); !allowed) {
        return std::unexpected(allowed.error());
    }
    if (operation == "reload") {
        // Decoded only for its errors: reload has no arguments to use, so the decoded value is
        // dropped.
        if (auto empty =
                decode_operation_arguments<Record<script_records::Empty>>(std::move(arguments));
            !empty) {
            return std::unexpected(empty.error());
        }
        if (context.request_library_refresh) {
            context.request_library_refresh();
        }
        return Json{{"state", "queued"}};
    }
    if (operation == "read") {
        return read_script(context, std::move(arguments));
    }
    if (operation == "create") {
        auto create =
            decode_operation_arguments<Record<script_records::Create>>(std::move(arguments));
        if (!create) {
            return std::unexpected(create.error());
        }
        return write(context, cancelled,
                     {"create", create->path, std::nullopt, bytes_of(create->source)});
    }
    if (operation == "delete") {
        auto remove =
            decode_operation_arguments<Record<script_records::Delete>>(std::move(arguments));
        if (!remove) {
            return std::unexpected(remove.error());
        }
        return write(context, cancelled,
                     {"delete", remove->path, remove->expected_revision, std::nullopt});
    }
    if (operation == "edit") {
        return edit_script(context, std::move(arguments), cancelled);
    }
    return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown script operation."));
}

}  // namespace kelvanor::application
