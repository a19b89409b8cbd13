/*
 * Turns the state of an upload, download or export into the text and elements of a notification
 * card. The string functions tidy the item's name, choose the wording by kind and outcome, and map
 * raw error text to a readable sentence. The two render functions put these together as a row of
 * icon, text column and optional action. Nothing is kept between calls except the constant failure
 * table, so a card changes by being rendered again with new values.
 */
#include "kelvanor-desk/shell/operation_notification.hpp"

#include "kelvanor-desk-model/util/ascii_lower.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/progress/progress.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

// The words are fitted into titles: `progress` and `past` start one, as in "Uploaded lap 3", while
// `verb` stands inside one, as in "Could not upload lap 3". The views point to string literals, so
// copies of the struct stay valid.
struct KindWords {
    std::string_view progress;
    std::string_view past;
    std::string_view verb;
    std::string_view icon;
};

KindWords words(OperationKind kind) {
    switch (kind) {
        case OperationKind::Upload:
            return {"Uploading", "Uploaded", "upload", "icons/figma-cloud-upload.svg"};
        case OperationKind::Download:
            return {"Downloading", "Downloaded", "download", "icons/cloud-download.svg"};
        case OperationKind::Export:
            return {"Exporting", "Exported", "export", "icons/figma-download.svg"};
    }
    // Reached only by a value outside the enumerators, which then reads as an upload.
    return {"Uploading", "Uploaded", "upload", "icons/figma-cloud-upload.svg"};
}

// The result is a view into the caller's text and is valid only as long as that text is. Text made
// up only of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One rule of the failure table: any of its words, and when `also` is not empty, any of those
// too.
struct FailureRule {
    // Entries of both lists must be in lower case, because they are sought in text that has been
    // lowered first.
    std::vector<std::string_view> any;
    std::vector<std::string_view> also;
    std::string_view sentence;
};

// The order of the rules matters, since the first match wins. "ffmpeg: No such file or directory
// (os error 2)" meets the FFmpeg rule through "os error 2"; if the general "no such file" rule
// stood earlier, the advice about FFmpeg would be lost. The table is built on the first call and
// shared by later ones.
const std::vector<FailureRule>& failure_rules() {
    static const std::vector<FailureRule> rules = {
        {{"ffmpeg"},
         {"not found", "os error 2"},
         "Kelvanor could not find FFmpeg. Reinstall Kelvanor or add FFmpeg to PATH, then try "
         "again."},
        {{"storage_quota_exceeded", "storage quota exceeded"},
         {},
         "This upload does not fit in your team's available Orsolt Cloud storage. Delete stored "
         "files or cancel uploads in progress to free space, then try again."},
        {{"no space left", "disk full"},
         {},
         "There is not enough free disk space to complete the operation."},
        {{"permission denied", "access is denied"},
         {},
         "Kelvanor does not have permission to access a required file or folder."},
        {{"no such file", "cannot find the file", "could not find file"},
         {},
         "A required file could not be found. It may have been moved or deleted."},
        {{"timed out", "timeout"},
         {},
         "The operation timed out. Check your connection and try again."},
        {{"dns", "failed to lookup address", "name or service not known"},
         {},
         "Kelvanor could not reach the service. Check your internet connection and DNS settings, "
         "then try again."},
        {{"connection reset", "connection refused", "error sending request", "request failed"},
         {},
         "The connection was interrupted. Check your connection and try again."},
        {{"429", "too many requests"},
         {},
         "The service is receiving too many requests. Wait a moment and try again."},
        {{"500", "502", "503", "504", "service unavailable"},
         {},
         "The service is temporarily unavailable. Please try again shortly."},
        {{"checksum", "sha256", "verification failed"},
         {},
         "The transferred file could not be verified. Please try the operation again."},
    };
    return rules;
}

// A word matches anywhere in the text, also inside a longer word. An empty list matches nothing,
// which is why callers must test for an empty `also` separately.
bool contains_any(const std::string& text, const std::vector<std::string_view>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

kui::AnyElement text_line(std::string text, design::TypeRole role,
                          std::optional<kui::Hsla> color = std::nullopt) {
    auto line = kui::div();
    if (color)
        line.text_color(*color);
    line.child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(design::apply_type_spec(std::move(line), role));
}

kui::AnyElement icon(std::string_view path, const char* color) {
    return kui::into_any(orsolt::ui::Icon(kui::SharedString(std::string(path)))
                             .with_color(design::design_color(color)));
}

kui::AnyElement content_row(std::string id, kui::AnyElement glyph, kui::AnyElement column,
                            std::optional<kui::AnyElement> action) {
    auto row = kui::div();
    // The gap is 8 design pixels expressed in rems, so it scales with the root font size.
    row.id(kui::ElementId(kui::SharedString(std::move(id))))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(8.F / design::design_px_per_rem));
    row.child(std::move(glyph)).child(std::move(column));
    if (action)
        row.child(std::move(*action));
    return kui::into_any(std::move(row));
}

kui::Div text_column() {
    auto column = kui::div();
    // Growing lets the column take the spare width of the row, which puts an action at the far
    // end.
    column.flex().flex_col().flex_grow().gap(kui::rems(2.F / design::design_px_per_rem));
    return column;
}

}  // namespace

// Gives an owned copy that is not empty, so titles have something to name: "  lap 3 " becomes "lap
// 3", and a blank name becomes "item".
std::string operation_item_name(std::string_view item) {
    const std::string_view name = trimmed(item);
    return name.empty() ? std::string("item") : std::string(name);
}

std::string operation_progress_title(OperationKind kind, std::string_view item) {
    return fmt::format("{} {}", words(kind).progress, operation_item_name(item));
}

std::string operation_status_line(std::string_view status, const std::optional<std::string>& detail,
                                  bool cleaning_up) {
    // Cleaning up replaces the status but keeps the detail: with the detail "12 MB" the line reads
    // "Cleaning up...  12 MB". A blank detail is dropped, so no trailing spaces are added for it.
    std::string line = cleaning_up ? std::string("Cleaning up...") : std::string(status);
    if (detail && !trimmed(*detail).empty())
        line = fmt::format("{}  {}", line, *detail);
    return line;
}

std::string operation_result_title(OperationKind kind, std::string_view item,
                                   OperationOutcome outcome) {
    const KindWords w = words(kind);
    const std::string name = operation_item_name(item);
    switch (outcome) {
        case OperationOutcome::Succeeded:
            return fmt::format("{} {}", w.past, name);
        case OperationOutcome::Failed:
            return fmt::format("Could not {} {}", w.verb, name);
        case OperationOutcome::Cancelled:
            return fmt::format("Cancelled {} of {}", w.verb, name);
    }
    // No named outcome gets here; any other value shows the bare item name.
    return name;
}

// NaN is tested first because std::clamp would hand it back: its comparisons with both limits are
// false. Otherwise -5 becomes 0 and 130 becomes 100.
float operation_percent(float progress) {
    return std::isnan(progress) ? 0.F : std::clamp(progress, 0.F, 100.F);
}

// Blank text gives a general sentence, text that meets a rule gives that rule's sentence, and
// anything else is shown as it came, trimmed and ending in one full stop. The result is therefore
// not empty.
std::string describe_operation_failure(std::string_view text) {
    const std::string_view kept = trimmed(text);
    if (kept.empty())
        return "The operation failed for an unknown reason. Please try again.";
    // The lowered copy serves only the matching; unmatched text is shown from `kept`, with its
    // capitals intact.
    const std::string lower = ascii_lower(kept);
    for (const FailureRule& rule : failure_rules()) {
        if (contains_any(lower, rule.any) && (rule.also.empty() || contains_any(lower, rule.also)))
            return std::string(rule.sentence);
    }
    std::string sentence(kept);
    // Dots at the end are removed before one is added, so "Bad header..." and "Bad header" both
    // give "Bad header.".
    while (!sentence.empty() && sentence.back() == '.')
        sentence.pop_back();
    return sentence + ".";
}

kui::AnyElement render_operation_progress(const OperationProgress& operation,
                                          std::optional<kui::AnyElement> action) {
    // Limited once here, so the text, the accessible value and the bar all show the same percent.
    const float percent = operation_percent(operation.progress);
    const kui::Hsla secondary = design::design_color("muted");
    auto column = text_column();
    column.child(
        text_line(operation_progress_title(operation.kind, operation.item), design::TypeRole::T1));
    // The percent is rounded to a whole number: 42.6 shows as 43%, and 99.6 already shows as 100%
    // while the operation is still running.
    column.child(text_line(fmt::format("{}  {:.0f}%",
                                       operation_status_line(operation.status, operation.detail,
                                                             operation.cleaning_up),
                                       percent),
                           design::TypeRole::L2, secondary));
    // Assistive technology reads the bar as a progress bar with its percent.
    column.child(kui::div()
                     .role(kui::AccessRole::progress_bar)
                     .aria_label(kui::SharedString("Progress"))
                     .aria_text_value(kui::SharedString(fmt::format("{:.0f}%", percent)))
                     .child(orsolt::ui::Progress::make(
                                kui::ElementId(kui::SharedString("operation-progress")))
                                .value(percent)));
    return content_row(operation.id, icon(words(operation.kind).icon, "information"),
                       kui::into_any(std::move(column)), std::move(action));
}

kui::AnyElement render_operation_result(std::string id, OperationKind kind, std::string_view item,
                                        OperationOutcome outcome, std::string_view detail,
                                        std::optional<kui::AnyElement> action) {
    struct Look {
        kui::SharedString icon;
        const char* color;
    };
    // Any outcome other than success or failure, cancellation included, gets the neutral
    // information look.
    const Look look = outcome == OperationOutcome::Succeeded
                          ? Look{IconName::path(IconName::circle_check), "success"}
                      : outcome == OperationOutcome::Failed
                          ? Look{IconName::path(IconName::circle_x), "danger"}
                          : Look{IconName::path(IconName::info), "information"};
    // Only a failure's detail goes through the rule table; for other outcomes it is shown as the
    // caller wrote it.
    const std::string line = outcome == OperationOutcome::Failed
                                 ? describe_operation_failure(detail)
                                 : std::string(detail);
    auto column = text_column();
    column.child(text_line(operation_result_title(kind, item, outcome), design::TypeRole::T1));
    // A blank detail leaves the card with its title alone. A failure has a second line even
    // without a detail, since its description is not blank.
    if (!trimmed(line).empty())
        column.child(text_line(line, design::TypeRole::L2, design::design_color("muted")));
    return content_row(std::move(id), icon(look.icon, look.color), kui::into_any(std::move(column)),
                       std::move(action));
}

}  // namespace kelvanor::desk
