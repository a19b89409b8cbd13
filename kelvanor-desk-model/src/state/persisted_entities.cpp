/*
 * Declares how window placement, layout and audio state are saved, mostly as record specs that
 * pair each member with a stored key and a value kind. Window bounds are the exception:
 * WindowBoundsKind reads, writes and describes them by hand, as an object whose single key is the
 * window state. WindowPositionTracker joins those bounds with a display number.
 */
#include "kelvanor-desk-model/state/persisted_entities.hpp"

#include <array>

#include "kelvanor-application/records/external_enums.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;

// Ordered as WindowState: read casts the index to the enum, and write and the schema take their
// keys from here. Renaming an entry makes bounds saved under the old name unreadable.
constexpr std::array<std::string_view, 3> window_state_names{"Windowed", "Maximized", "Fullscreen"};

template <class R>
application::RecordHead skipping_head(std::string_view name, std::string_view identity) {
    // Shared by the records here so that keys they do not know are skipped on reading.
    return {.name = name, .identity = identity, .unknown_keys = application::UnknownKeys::skip};
}

}  // namespace

const application::RecordSpec<WindowOrigin>& WindowOrigin::spec() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The other specs here work the same way.
    static const auto spec = application::declare_record<WindowOrigin>(
        skipping_head<WindowOrigin>("Point", "kui::Point"),
        {field<&WindowOrigin::x, kinds::ShortestF32>("x"),
         field<&WindowOrigin::y, kinds::ShortestF32>("y")});
    return spec;
}

const application::RecordSpec<WindowSize>& WindowSize::spec() {
    static const auto spec = application::declare_record<WindowSize>(
        skipping_head<WindowSize>("Size", "kui::Size"),
        {field<&WindowSize::width, kinds::ShortestF32>("width"),
         field<&WindowSize::height, kinds::ShortestF32>("height")});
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

// Read as an external enum of three newtype variants: a bare state name holds no rectangle.
application::ReadResult WindowBoundsKind::read(Json& value, Value& out,
                                               const application::ReadContext& context) {
    // For {"Maximized": {...}} the index is 1 and the content is the inner object, which is then
    // read as the bounds.
    auto variant = application::read_external_variant(value, window_state_names);
    if (!variant)
        return std::unexpected(std::move(variant.error()));
    // A bare "Maximized" names a known state but brings no content, so it is refused with its own
    // error text.
    if (variant->content == nullptr)
        return std::unexpected(application::bare_variant_text(application::VariantForm::newtype));
    // Set before the rectangle is read, so a failure there leaves out with the new state; callers
    // should use it only on success.
    out.state = static_cast<WindowState>(variant->index);
    return application::Record<WindowRestoreBounds>::read(*variant->content, out.bounds, context);
}

Json WindowBoundsKind::write(const Value& value) {
    Json out = Json::object();
    // Writes the form that read accepts, with the state's name as the only key.
    out[std::string(window_state_names[static_cast<std::size_t>(value.state)])] =
        application::Record<WindowRestoreBounds>::write(value.bounds);
    return out;
}

application::SchemaType WindowBoundsKind::schema_type() {
    return {"WindowBounds", "kui::WindowBounds", false, [](application::SchemaGenerator& g) {
                Json alternatives = Json::array();
                // One alternative for each state, each an object that requires its own name and
                // allows no other key. An object can therefore match at most one of them, as oneOf
                // demands.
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

bool LayoutState::set_side_panel_sizes(float first_rems, float second_rems) {
    const std::array<float, 2> sizes{first_rems, second_rems};
    // Returns whether anything changed, so a caller can skip work for equal sizes. The floats are
    // compared exactly, without a tolerance: 12.0 against 12.001 counts as a change.
    if (side_panel_sizes_rems == sizes)
        return false;
    side_panel_sizes_rems = sizes;
    return true;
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
        skipping_head<AudioState>("AudioState", "kelvanor_desk::video_panel::AudioState"),
        {field<&AudioState::muted, kinds::Bool>("muted"),
         field<&AudioState::volume, kinds::ShortestF32>("volume")});
    return spec;
}

}  // namespace kelvanor::desk
