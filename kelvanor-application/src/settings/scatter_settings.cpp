/*
 * Validates scatter settings, copies and compares them field by field by name, and manages the ids
 * in a persisted scatter widget. A table of rules maps each JSON member name to a copy and an
 * equality function, and both by-name operations go through it. Renewing ids fills a map from each
 * new id to the one it replaced, and restoring reads that same map to bring the earlier ids back.
 */
#include "kelvanor-application/settings/scatter_settings.hpp"

#include <cmath>
#include <cstring>

namespace kelvanor::application {

namespace {

constexpr std::size_t max_y_axes = 4;
constexpr float min_opacity = 0.02f;
constexpr float max_opacity = 1.0f;
constexpr float min_point_radius = 0.5f;
constexpr float max_point_radius = 3.25f;
constexpr float min_current_radius = 1.5f;
constexpr float max_current_radius = 6.5f;

// Both numbers must be finite even when their side is automatic. The order matters only if both
// sides are manual: 2 to 2 is refused then, but accepted once either side is automatic.
bool bounds_valid(double low, double high, bool low_auto, bool high_auto) {
    return std::isfinite(low) && std::isfinite(high) && (low_auto || high_auto || low < high);
}

bool within(float value, float low, float high) {
    return value >= low && value <= high;  // false for NaN
}

// Every field by its JSON member name: how to copy it and compare it.
struct FieldRule {
    std::string_view name;
    void (*copy)(ScatterSettings& target, const ScatterSettings& source);
    bool (*equal)(const ScatterSettings& a, const ScatterSettings& b);
};

// The stringized member is the lookup key, so SCATTER_FIELD(x_min) answers to "x_min", and
// renaming a member also changes the name callers must pass. The lambdas capture nothing, which is
// what lets them convert to the function pointers in FieldRule.
#define SCATTER_FIELD(member)                                                                   \
    FieldRule {                                                                                 \
#member, [](ScatterSettings & t,                                                        \
                    const ScatterSettings&                                                      \
                        s) { t.member = s.member; }, [](const ScatterSettings& a,               \
                                                        const ScatterSettings&                  \
                                                            b) { return a.member == b.member; } \
    }

// Order counts: the same axes in a different sequence are unequal.
bool axes_equal(const std::vector<AxisSettings>& a, const std::vector<AxisSettings>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].serialize() != b[i].serialize()) {
            return false;
        }
    }
    return true;
}

// A member without a rule here cannot be reached by name: copying skips it and comparing reports a
// difference. The two axis rules are written out because they compare serialized forms instead of
// using ==.
const FieldRule field_rules[] = {
    SCATTER_FIELD(name),
    SCATTER_FIELD(x_min),
    SCATTER_FIELD(x_max),
    SCATTER_FIELD(x_min_auto),
    SCATTER_FIELD(x_max_auto),
    SCATTER_FIELD(y_min),
    SCATTER_FIELD(y_max),
    SCATTER_FIELD(y_min_auto),
    SCATTER_FIELD(y_max_auto),
    SCATTER_FIELD(aspect_ratio),
    SCATTER_FIELD(show_grid),
    SCATTER_FIELD(point_opacity),
    SCATTER_FIELD(point_radius),
    SCATTER_FIELD(current_radius),
    SCATTER_FIELD(axis_values),
    SCATTER_FIELD(laps),
    SCATTER_FIELD(color_by),
    FieldRule{"x_axis", [](ScatterSettings& t, const ScatterSettings& s) { t.x_axis = s.x_axis; },
              [](const ScatterSettings& a, const ScatterSettings& b) {
                  return a.x_axis.serialize() == b.x_axis.serialize();
              }},
    FieldRule{"y_axes", [](ScatterSettings& t, const ScatterSettings& s) { t.y_axes = s.y_axes; },
              [](const ScatterSettings& a, const ScatterSettings& b) {
                  return axes_equal(a.y_axes, b.y_axes);
              }},
};

#undef SCATTER_FIELD

// Returns null for an unknown name; the two callers treat that differently.
const FieldRule* find_rule(std::string_view name) {
    for (const FieldRule& rule : field_rules) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

// Leaves a non-nil id that is not in the set untouched. A nil id is replaced even when the set is
// empty.
void renew_until_unused(Uuid& id, const std::unordered_set<Uuid, UuidHash>& used) {
    while (id.is_nil() || used.contains(id)) {
        id = Uuid::random_v4();
    }
}

}  // namespace

std::expected<void, ApplicationError> ScatterSettings::validate() const {
    if (auto label = validate_widget_label(name); !label) {
        return label;
    }
    if (!bounds_valid(x_min, x_max, x_min_auto, x_max_auto) ||
        !bounds_valid(y_min, y_max, y_min_auto, y_max_auto)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Manual bounds must be finite and increasing."));
    }
    // The limits themselves are allowed: a point radius of 3.25 passes and 3.3 is refused.
    if (!within(point_opacity, min_opacity, max_opacity) ||
        !within(point_radius, min_point_radius, max_point_radius) ||
        !within(current_radius, min_current_radius, max_current_radius)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Point styling is outside the native control range."));
    }
    if (auto axis = x_axis.validate(); !axis) {
        return axis;
    }
    // Checked apart from the axis's own validation, because logarithmic is a setting of the shared
    // axis type that a scatter does not accept for X.
    if (x_axis.logarithmic) {
        return std::unexpected(
            ApplicationError::invalid_arguments("The X axis of a scatter is not logarithmic."));
    }
    // An empty list passes; only the upper count is limited here.
    if (y_axes.size() > max_y_axes) {
        return std::unexpected(
            ApplicationError::invalid_arguments("A scatter has at most four Y axes."));
    }
    for (const AxisSettings& axis : y_axes) {
        if (auto checked = axis.validate(); !checked) {
            return checked;
        }
    }
    return {};
}

void ScatterSettings::copy_fields(const ScatterSettings& source,
                                  std::span<const std::string> names) {
    for (const std::string& name : names) {
        // Unknown names are skipped without an error, and the fields not named keep their values.
        if (const FieldRule* rule = find_rule(name)) {
            rule->copy(*this, source);
        }
    }
}

bool ScatterSettings::fields_equal(const ScatterSettings& other,
                                   std::span<const std::string> names) const {
    for (const std::string& name : names) {
        const FieldRule* rule = find_rule(name);
        // An unknown name makes the result false, since equality cannot be shown for it. An empty
        // list of names gives true.
        if (rule == nullptr || !rule->equal(*this, other)) {
            return false;
        }
    }
    return true;
}

std::size_t UuidHash::operator()(const Uuid& id) const {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    // The second half is multiplied before the xor; with a plain xor, every id whose halves are
    // equal would hash to zero.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
}

void PersistedScatterWidget::ensure_unique_ids(std::unordered_set<Uuid, UuidHash>& used) {
    renew_until_unused(id, used);
    renew_until_unused(x_channel.id, used);
    for (PersistedScatterAxis& axis : y_axes) {
        if (axis.channel.id.is_nil() || used.contains(axis.channel.id)) {
            renew_until_unused(axis.channel.id, used);
            used.insert(axis.channel.id);
        }
    }
}

void PersistedScatterWidget::renew_ids(std::map<Uuid, Uuid>& renewals) {
    auto renew = [&](Uuid& identity) {
        const Uuid fresh = Uuid::random_v4();
        // Keyed by the new id, because that is what a later restore finds in the widget. If A
        // becomes F, the map holds F to A. Entries already in the map stay, so several widgets can
        // share one.
        renewals[fresh] = identity;
        identity = fresh;
    };
    renew(id);
    renew(x_channel.id);
    for (PersistedScatterAxis& axis : y_axes) {
        renew(axis.channel.id);
    }
}

void PersistedScatterWidget::restore_ids(const std::map<Uuid, Uuid>& renewals) {
    auto restore = [&](Uuid& identity) {
        // An id without an entry is kept, so ids that were not renewed through this map pass
        // through unchanged.
        if (auto found = renewals.find(identity); found != renewals.end()) {
            identity = found->second;
        }
    };
    restore(id);
    restore(x_channel.id);
    for (PersistedScatterAxis& axis : y_axes) {
        restore(axis.channel.id);
    }
}

}  // namespace kelvanor::application
