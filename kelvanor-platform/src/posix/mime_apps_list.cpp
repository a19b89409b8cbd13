/*
 * Edits the text of a MIME association list in memory, adding this program's entries or taking
 * them out, and leaves reading and writing the file to the caller. parse cuts the text into Line
 * records, the edits work on their entries and set flags, and render puts the text together again.
 * Lines that no edit touched come out as they were read, so comments, other groups and other
 * programs' lines survive. The flags carry the result of an edit, since the text of a changed line
 * still holds what was read.
 */
#include "mime_apps_list.hpp"

#include <algorithm>

namespace kelvanor::platform {
namespace {

// The brackets belong to the name, because parse compares the whole trimmed header.
constexpr std::string_view defaults_group = "[Default Applications]";
constexpr std::string_view added_group = "[Added Associations]";
// Every entry this program writes is named so.
constexpr std::string_view our_entry_prefix = "kelvanor";

struct Line {
    std::string text;  // as read; written again unless the line changed
    // Empty before the first header. A header line carries its own group, so a group without
    // entries can still be found.
    std::string group;
    std::string type;  // empty: not an association line
    std::vector<std::string> entries;
    bool changed = false;
    bool dropped = false;
};

std::string trimmed(std::string_view text) {
    // The carriage return is trimmed too, so files with Windows line ends parse alike.
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// Empty parts are skipped and order is kept: "a; b;;c" gives a, b and c.
std::vector<std::string> entry_list(std::string_view value) {
    std::vector<std::string> entries;
    while (!value.empty()) {
        const auto semicolon = value.find(';');
        if (std::string entry = trimmed(value.substr(0, semicolon)); !entry.empty()) {
            entries.push_back(std::move(entry));
        }
        value =
            semicolon == std::string_view::npos ? std::string_view{} : value.substr(semicolon + 1);
    }
    return entries;
}

// A blank line as read; a line made here always holds an association.
bool blank(const Line& line) {
    return !line.changed && trimmed(line.text).empty();
}

bool association_group(std::string_view group) {
    return group == defaults_group || group == added_group;
}

std::vector<Line> parse(std::string_view text) {
    std::vector<Line> lines;
    std::string group;
    // A final newline makes no extra line: "a\nb\n" gives two. A last line without one gains it in
    // render.
    while (!text.empty()) {
        const auto feed = text.find('\n');
        Line line;
        line.text = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        const std::string content = trimmed(line.text);
        if (content.starts_with('[')) {
            group = content;
        } else if (association_group(group) && !content.starts_with('#') &&
                   content.find('=') != std::string::npos) {
            // The first equals sign splits the line. With nothing before it the type stays empty,
            // and the line is passed through like any other text.
            line.type = trimmed(content.substr(0, content.find('=')));
            line.entries = entry_list(std::string_view(content).substr(content.find('=') + 1));
        }
        line.group = group;
        lines.push_back(std::move(line));
    }
    return lines;
}

// A line whose entries all went is dropped.
std::string render(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) {
        if (line.dropped) {
            continue;
        }
        // The text still ends in a carriage return if it was read with one; rebuilt lines end in a
        // plain newline.
        if (!line.changed) {
            out += line.text + "\n";
        } else if (!line.entries.empty()) {
            out += line.type + "=";
            for (const std::string& entry : line.entries) {
                out += entry + ";";
            }
            out += "\n";
        }
    }
    return out;
}

Line association(std::string group, std::string type, std::string entry) {
    Line line;
    line.group = std::move(group);
    line.type = std::move(type);
    line.entries = {std::move(entry)};
    // Makes render build the line from type and entries, as its text is empty.
    line.changed = true;
    return line;
}

// New lines go after the last line of their group, or into a group added at the end.
void add_to_group(std::vector<Line>& lines, std::string_view group, std::vector<Line> added) {
    if (added.empty()) {
        return;
    }
    // Searching from the back finds the last line of the group, even if its header occurs twice.
    // The base() of that reverse iterator points just behind the line, which is where an insertion
    // has to go.
    auto last = std::find_if(lines.rbegin(), lines.rend(),
                             [&](const Line& line) { return line.group == group; });
    if (last == lines.rend()) {
        if (!lines.empty() && !blank(lines.back())) {
            // An empty line to set the new group apart; it renders as a bare newline.
            lines.push_back(Line{});
        }
        Line header;
        header.text = header.group = group;
        lines.push_back(std::move(header));
        lines.insert(lines.end(), added.begin(), added.end());
        return;
    }
    // Blank lines at the end of the group stay after the new lines.
    auto at = last.base();
    // For a header, "a=x;" and two blank lines, the position moves back by two, to just behind
    // "a=x;".
    while (at != lines.begin() && at[-1].group == group && blank(at[-1])) {
        --at;
    }
    lines.insert(at, added.begin(), added.end());
}

bool named(const std::vector<std::string>& list, std::string_view entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

void remove_entries(Line& line, const std::vector<std::string>& entries) {
    const auto before = line.entries.size();
    std::erase_if(line.entries, [&](const std::string& entry) { return named(entries, entry); });
    // An earlier change must stay marked, even when nothing is removed this time.
    line.changed = line.changed || line.entries.size() != before;
}

// Takes a claimed type's default line over, unless another program is its default.
void claim(Line& line, const std::string& entry) {
    // The first entry is the default. "other.desktop;kelvanor.desktop" is left as it is, since the
    // user's default is another program.
    if (!line.entries.empty() && !line.entries.front().starts_with(our_entry_prefix)) {
        return;
    }
    if (line.entries.size() == 1 && line.entries.front() == entry) {
        return;
    }
    // The new entry goes first, older ones with our prefix go, and the rest keep their order:
    // claiming with "kelvanor.desktop" turns "kelvanor-old.desktop;other.desktop" into
    // "kelvanor.desktop;other.desktop".
    std::vector<std::string> claimed{entry};
    for (const std::string& other : line.entries) {
        if (!other.starts_with(our_entry_prefix)) {
            claimed.push_back(other);
        }
    }
    line.entries = std::move(claimed);
    line.changed = true;
}

// The pointer leads into ours and is valid only as long as that is; null means the type is not
// claimed.
const std::string* claimed_entry(const OurMimeApps& ours, const std::string& type) {
    for (const auto& [claimed_type, entry] : ours.claimed) {
        if (claimed_type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// A group whose every line was ours goes with its header and the blank lines before it, as a
// registration added it; a group that was empty before stays.
void drop_groups_emptied(std::vector<Line>& lines) {
    for (std::size_t header = 0; header < lines.size(); ++header) {
        if (!association_group(trimmed(lines[header].text))) {
            continue;
        }
        bool emptied = false;
        bool kept = false;
        std::size_t end = header + 1;
        for (; end < lines.size() && !trimmed(lines[end].text).starts_with('['); ++end) {
            const Line& line = lines[end];
            emptied = emptied || (line.changed && line.entries.empty());
            // Comments count as kept, and so does a line that lost only some of its entries;
            // either one saves the group.
            kept = kept || (!trimmed(line.text).empty() && !(line.changed && line.entries.empty()));
        }
        // A group that merely has no lines was not emptied by us, so it stays.
        if (!emptied || kept) {
            continue;
        }
        for (std::size_t i = header; i < end; ++i) {
            lines[i].dropped = true;
        }
        // Walks back over the blank lines before the header and stops at the start of the list,
        // before the unsigned index could wrap.
        for (std::size_t i = header; i > 0 && trimmed(lines[i - 1].text).empty(); --i) {
            lines[i - 1].dropped = true;
        }
    }
}

}  // namespace

// Existing lines are updated first while the types met are noted; only types not met get new
// lines. That way a type already listed does not get a second line in the same group.
std::string mime_apps_with_ours(std::string_view existing, const OurMimeApps& ours) {
    std::vector<Line> lines = parse(existing);
    std::vector<std::string> defaults_seen;
    std::vector<std::string> offers_seen;
    const std::vector<std::string> offering{ours.offering_entry};
    for (Line& line : lines) {
        if (line.type.empty()) {
            continue;
        }
        const bool offered = named(ours.offered, line.type);
        if (line.group == defaults_group) {
            if (const std::string* entry = claimed_entry(ours, line.type)) {
                claim(line, *entry);
                // Noted even when claim left another program's default alone; otherwise a
                // competing line for the type would be added below.
                defaults_seen.push_back(line.type);
            } else if (offered && !line.entries.empty() &&
                       line.entries.front() == ours.offering_entry) {
                remove_entries(line, offering);  // left by an older registration
            }
        } else if (line.group == added_group && offered) {
            if (!named(line.entries, ours.offering_entry)) {
                // Appended at the end, so the programs already listed keep their precedence.
                line.entries.push_back(ours.offering_entry);
                line.changed = true;
            }
            offers_seen.push_back(line.type);
        }
    }
    std::vector<Line> new_defaults;
    for (const auto& [type, entry] : ours.claimed) {
        if (!named(defaults_seen, type)) {
            new_defaults.push_back(association(std::string(defaults_group), type, entry));
        }
    }
    std::vector<Line> new_offers;
    for (const std::string& type : ours.offered) {
        if (!named(offers_seen, type)) {
            new_offers.push_back(association(std::string(added_group), type, ours.offering_entry));
        }
    }
    // If both groups are new, this order puts the defaults before the added associations.
    add_to_group(lines, defaults_group, std::move(new_defaults));
    add_to_group(lines, added_group, std::move(new_offers));
    return render(lines);
}

// Removes entries by their exact names, not by prefix, from both association groups. No value
// means that only headers and blank lines would be left, which is also the answer for an empty
// text.
std::optional<std::string> mime_apps_without(std::string_view existing,
                                             const std::vector<std::string>& entries) {
    std::vector<Line> lines = parse(existing);
    for (Line& line : lines) {
        if (!line.type.empty()) {
            remove_entries(line, entries);
        }
    }
    // Has to follow the removals, as it tells an emptied group by lines that changed and have no
    // entries left.
    drop_groups_emptied(lines);
    const bool only_headers = std::all_of(lines.begin(), lines.end(), [](const Line& line) {
        const std::string content = trimmed(line.text);
        // An emptied line still holds its old text, so the flags are asked before the content. A
        // comment or a line of another group is enough to keep the list.
        return line.dropped || (line.changed && line.entries.empty()) || content.empty() ||
               content.starts_with('[');
    });
    if (only_headers) {
        return std::nullopt;
    }
    return render(lines);
}

}  // namespace kelvanor::platform
