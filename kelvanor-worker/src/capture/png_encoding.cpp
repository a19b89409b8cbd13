#include "png_encoding.hpp"

#include <png.h>

#include <csetjmp>

namespace kelvanor::worker {
namespace {

// What libpng's callbacks report back; libpng leaves through longjmp on
// errors, so the callbacks only record the text.
struct EncoderState {
    analysis::ContentSink* sink = nullptr;
    std::string failure;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<EncoderState*>(png_get_io_ptr(png));
    auto written =
        state->sink->write(std::string_view(reinterpret_cast<const char*>(data), length));
    if (!written) {
        state->failure = written.error();
        png_error(png, "sink");
    }
}

void flush_bytes(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<EncoderState*>(png_get_error_ptr(png));
    if (state->failure.empty()) {
        state->failure = message;
    }
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Kept apart so that nothing with a destructor lives across setjmp.
bool encode(png_structp png, png_infop info, const std::uint8_t* rgba, std::uint32_t width,
            std::uint32_t height) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        png_write_row(png, const_cast<png_bytep>(rgba + row * stride));
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

std::expected<void, std::string> encode_view_png(analysis::ContentSink& sink,
                                                 const std::vector<std::uint8_t>& rgba,
                                                 std::uint32_t width, std::uint32_t height) {
    EncoderState state{&sink, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (png == nullptr) {
        return std::unexpected("The PNG encoder could not be created.");
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected("The PNG encoder could not be created.");
    }
    png_set_write_fn(png, &state, write_bytes, flush_bytes);
    const bool encoded = encode(png, info, rgba.data(), width, height);
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        return std::unexpected(state.failure.empty() ? "PNG encoding failed." : state.failure);
    }
    return {};
}

}  // namespace kelvanor::worker
