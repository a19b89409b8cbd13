#include "orsolt-ui/history/edit_history.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace orsolt::ui {

namespace {

// Moves the newest entry of `from`, and every entry below it of the same version up to the first
// of another version, into a list in the order they leave the stack, and appends that list to
// `to`. An entry of that version lying below another version's (an edit made within the interval
// of an undone one) is a group of its own.
std::optional<std::vector<EditChange>> pop_group(std::vector<EditChange>& from,
                                                 std::vector<EditChange>& to) {
    if (from.empty())
        return std::nullopt;
    std::vector<EditChange> group;
    const std::uint64_t version = from.back().version;
    while (!from.empty() && from.back().version == version) {
        group.push_back(std::move(from.back()));
        from.pop_back();
    }
    for (const EditChange& c : group)
        to.push_back(c);
    return group;
}

// The same change, whichever group it was recorded in.
bool same_change(const EditChange& a, const EditChange& b) {
    return a.old_text == b.old_text && a.new_text == b.new_text && a.old_range == b.old_range &&
           a.new_range == b.new_range;
}

}  // namespace

EditHistory::EditHistory(kui::Instant created_at) : last_changed_at(created_at) {}

void EditHistory::push(EditChange change, kui::Instant now) {
    if (ignore)
        return;
    if (!group_with_previous) {
        if (!group_interval || now - last_changed_at > *group_interval)
            ++version;
    }
    last_changed_at = now;
    if (!undos.empty() && undos.size() >= max_undos)
        undos.erase(undos.begin());
    if (unique) {
        const auto recorded_before = [&](const EditChange& c) { return same_change(c, change); };
        std::erase_if(undos, recorded_before);
        std::erase_if(redos, recorded_before);
    }
    change.version = version;
    undos.push_back(std::move(change));
}

std::optional<std::vector<EditChange>> EditHistory::undo() {
    return pop_group(undos, redos);
}

std::optional<std::vector<EditChange>> EditHistory::redo() {
    return pop_group(redos, undos);
}

void EditHistory::clear() {
    undos.clear();
    redos.clear();
}

void EditHistory::reset(kui::App& app) {
    if (undos.empty() && redos.empty())
        return;
    auto old = std::make_shared<EditHistory>(std::move(*this));
    *this = EditHistory(app.clock().now());
    app.background().run([old = std::move(old)]() mutable { old.reset(); });
}

}  // namespace orsolt::ui
