/*
 * Defines the JSON form and the schema of the window position, the panel layout and the audio
 * state. Plain records list their fields in a static spec that is built on first use.
 * WindowBoundsKind is coded by hand because its value is an object whose single key names the
 * window state. The types nest: the position tracker holds optional bounds, and those hold a
 * rectangle made of an origin and a size.
 */
#include "kelvanor-desk/state/persisted_entities.hpp"

#include <array>

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;

// The index of a name is the numeric value of its WindowState, in read and in write, so the order
// here must match the enumerators. Reordering either one changes the state that a saved value
// restores.
constexpr std::array<std::string_view, 3> window_state_names{"Windowed", "Maximized", "Fullscreen"};

template <class R>
application::RecordHead skipping_head(std::string_view name, std::string_view identity) {
    // Unknown keys are skipped in each record of this group, so saved values with extra keys still
    // read.
    return {.name = name, .identity = identity, .unknown_keys = application::UnknownKeys::skip};
}

}  // namespace

const application::RecordSpec<WindowOrigin>& WindowOrigin::spec() {
    static const auto spec = application::declare_record<WindowOrigin>(
        skipping_head<WindowOrigin>("Point", "kui::Point"),
        {field<&WindowOrigin::x, kinds::F64>("x"), field<&WindowOrigin::y, kinds::F64>("y")});
    return spec;
}

const application::RecordSpec<WindowSize>& WindowSize::spec() {
    static const auto spec =
        application::declare_record<WindowSize>(skipping_head<WindowSize>("Size", "kui::Size"),
                                                {field<&WindowSize::width, kinds::F64>("width"),
                                                 field<&WindowSize::height, kinds::F64>("height")});
    return spec;
}

const application::RecordSpec<WindowRestoreBounds>& WindowRestoreBounds::spec() {
    using S = WindowRestoreBounds;
    static const auto spec = application::declare_record<S>(
        skipping_head<S>("Bounds", "kui::Bounds"),
        {field<&S::origin, application::Record<WindowOrigin>>("origin"),
         field<&S::size, application::Record<WindowSize>>("size")});
    return spec;
}

application::ReadResult WindowBoundsKind::read(const Json& value, Value& out,
                                               const application::ReadContext& context) {
    // The single key carries the state, so an empty object or one with two keys is refused before
    // begin() is used.
    if (!value.is_object() || value.size() != 1)
        return std::unexpected(application::invalid_type_text(value, "enum WindowBounds"));
    const std::string name = value.begin().key();
    const Json& rect = value.begin().value();
    for (std::size_t i = 0; i < window_state_names.size(); ++i) {
        if (window_state_names[i] == name) {
            // For {"Maximized": {...}} the loop stops at index 1 and the inner object is read as
            // the rectangle. The state is set before the rectangle is read, so out may be half
            // filled after a failure and counts only on success.
            out.state = static_cast<WindowState>(i);
            return application::Record<WindowRestoreBounds>::read(rect, out.bounds, context);
        }
    }
    return std::unexpected("unknown variant `" + name +
                           "`, expected one of `Windowed`, `Maximized`, `Fullscreen`");
}

Json WindowBoundsKind::write(const Value& value) {
    Json out = Json::object();
    // Needs a state from 0 to 2, since it indexes the name array. The result has one key, which is
    // the shape that read accepts.
    out[std::string(window_state_names[static_cast<std::size_t>(value.state)])] =
        application::Record<WindowRestoreBounds>::write(value.bounds);
    return out;
}

application::SchemaType WindowBoundsKind::schema_type() {
    return {"WindowBounds", "kui::WindowBounds", false, [](application::SchemaGenerator& g) {
                Json alternatives = Json::array();
                // Gives each state its own alternative, with that state's key required and no
                // other allowed. An object can then match only one of them, in line with the
                // one-key test in read.
                for (const auto name : window_state_names) {
                    Json properties = Json::object();
                    properties[std::string(name)] = g.request_subschema(
                        application::Record<WindowRestoreBounds>::schema_type());
                    alternatives.push_back(Json{{"type", "object"},
                                                {"properties", std::move(properties)},
                                                {"required", Json::array({std::string(name)})},
                                                {"additionalProperties", false}});
                }
                return Json{{"oneOf", std::move(alternatives)}};
            }};
}

const application::RecordSpec<WindowPositionTracker>& WindowPositionTracker::spec() {
    using S = WindowPositionTracker;
    static const auto spec = application::declare_record<S>(
        skipping_head<S>("WindowPositionTracker", "kelvanor_desk::WindowPositionTracker"),
        {field<&S::bounds, kinds::Optional<WindowBoundsKind>>("bounds"),
         field<&S::display, kinds::Optional<kinds::U64>>("display")});
    return spec;
}

const application::RecordSpec<LayoutState>& LayoutState::spec() {
    static const auto spec = application::declare_record<LayoutState>(
        skipping_head<LayoutState>("LayoutState", "kelvanor_desk::root::LayoutState"),
        {field<&LayoutState::video_panel_popped_out, kinds::Bool>("video_panel_popped_out",
                                                                  {.defaulted = true})});
    return spec;
}

const application::RecordSpec<AudioState>& AudioState::spec() {
    static const auto spec = application::declare_record<AudioState>(
        skipping_head<AudioState>("AudioState", "kelvanor_desk::video::AudioState"),
        {field<&AudioState::muted, kinds::Bool>("muted"),
         field<&AudioState::volume, kinds::F32>("volume")});
    return spec;
}

}  // namespace kelvanor::desk
