/*
 * Normalizes workspace names and makes them unique within a list. unique_workspace_name normalizes
 * the wanted name first, or takes the default when nothing is left, then asks workspace_name_taken
 * about it and about numbered variants until one is free. Comparison goes through lower_case_name,
 * while the returned name keeps its case.
 */
#include "kelvanor-desk-model/state/workspace_names.hpp"

#include <QList>
#include <QString>

#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::optional<std::string> normalize_workspace_name(std::string_view text) {
    std::string joined;
    std::size_t characters = 0;
    bool pending_space = false;
    for (const char32_t c : qt_text(text).toUcs4()) {
        if (telemetry::utf8::is_white_space(c)) {
            // White space is only remembered here and written as one space before the next other
            // character, so leading and trailing runs vanish: "  a  b " becomes "a b".
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space) {
            if (characters == max_workspace_name_characters)
                break;
            joined.push_back(' ');
            ++characters;
            pending_space = false;
        }
        if (characters == max_workspace_name_characters)
            break;
        telemetry::utf8::append_code_point(joined, c);
        ++characters;
    }
    if (joined.empty())
        return std::nullopt;
    // The cut keeps the first 80 characters as they stand, a space at the end included.
    return joined;
}

std::string lower_case_name(std::string_view name) {
    return qt_text(name).toLower().toStdString();
}

bool workspace_name_taken(const std::vector<WorkspaceEntry>& entries, std::string_view name,
                          std::optional<std::string_view> except) {
    const std::string lower = lower_case_name(name);
    for (const WorkspaceEntry& entry : entries) {
        // Skipping this id lets a workspace keep its own name or change only its case.
        if (except && entry.id == *except)
            continue;
        if (lower_case_name(entry.name) == lower)
            return true;
    }
    return false;
}

std::string unique_workspace_name(std::string_view name, const std::vector<WorkspaceEntry>& entries,
                                  std::optional<std::string_view> except) {
    const std::string base =
        normalize_workspace_name(name).value_or(std::string(default_workspace_name));
    if (!workspace_name_taken(entries, base, except))
        return base;
    // With "Race" and "race 2" taken, "Race" becomes "Race 3". The list is finite, so some number
    // is free.
    for (std::size_t number = 2;; ++number) {
        std::string numbered = base + " " + std::to_string(number);
        if (!workspace_name_taken(entries, numbered, except))
            return numbered;
    }
}

}  // namespace kelvanor::desk
