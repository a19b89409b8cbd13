/*
 * Makes clips with the ffmpeg program whose frames carry their own number as bars, and reads those
 * numbers back from BGRA pixels. Drawing and reading share counter_bits and the bar order, so they
 * must change together. frame_numbers_of has ffmpeg decode a whole clip to a raw file and runs
 * each picture through read_frame_number.
 */
#include "support/test_videos.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelvanor::media::testing {

TempFolder::TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            fmt::format("kelvanor-media-test-{}-{:08x}", ::getpid(), random());
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int run_program(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    // std::system gives a wait status, not an exit code; a shell ended by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path make_counter_video(const std::filesystem::path& folder,
                                         const std::string& name, const CounterVideo& video) {
    const auto path = folder / name;
    // Bit k of the frame number N lights the k-th of the bars.
    const std::string bars = fmt::format(
        "geq=lum='255*mod(floor(N/pow(2\\,floor(X*{}/W)))\\,2)':cb=128:cr=128", counter_bits);
    std::string command = fmt::format(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "\"color=c=black:size={}x{}:rate={}:duration={},format=yuv420p,{}\"",
        video.width, video.height, video.frame_rate, video.seconds, bars);
    if (video.with_sound) {
        command += fmt::format(" -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration={}\"",
                               video.seconds);
    }
    // Equal -g and -keyint_min with scene cuts off space keyframes evenly: an interval of 25 puts
    // them at frames 0, 25, 50.
    command += fmt::format(
        " -c:v libx264 -preset ultrafast -crf 10 -pix_fmt yuv420p -g {} -keyint_min {} "
        "-sc_threshold 0",
        video.keyframe_interval, video.keyframe_interval);
    if (video.with_sound) {
        command += " -c:a aac -b:a 96k";
    }
    if (video.index_at_front) {
        command += " -movflags +faststart";
    }
    // Without the redirect ffmpeg would read key commands from the test's standard input.
    command += fmt::format(" \"{}\" </dev/null", path.string());
    EXPECT_EQ(run_program(command), 0) << command;
    return path;
}

int read_frame_number(const BgraImage& image) {
    int number = 0;
    const std::uint32_t y = image.height / 2;
    for (int bit = 0; bit < counter_bits; ++bit) {
        // Samples the middle of each bar: at width 320 a bar is 20 pixels wide, so bit 0 reads x =
        // 10 and bit 15 x = 310.
        const auto x = static_cast<std::uint32_t>((2 * bit + 1) * image.width / (2 * counter_bits));
        const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
        if (image.pixels[at + 1] > 128) {  // green carries the luma of a grey picture
            number |= 1 << bit;
        }
    }
    return number;
}

}  // namespace kelvanor::media::testing

namespace kelvanor::media::testing {

std::vector<int> frame_numbers_of(const std::filesystem::path& video, int width, int height) {
    const auto raw = video.parent_path() / (video.filename().string() + ".bgra");
    const int code = run_program(fmt::format(
        "ffmpeg -hide_banner -loglevel error -y -i \"{}\" -f rawvideo -pix_fmt bgra \"{}\" "
        "</dev/null",
        video.string(), raw.string()));
    EXPECT_EQ(code, 0);
    std::ifstream file(raw, std::ios::binary);
    BgraImage image{0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::vector<int> numbers;
    // A read short of a full picture ends the loop, so a partial tail adds no number.
    while (file.read(reinterpret_cast<char*>(image.pixels.data()),
                     static_cast<std::streamsize>(image.pixels.size()))) {
        numbers.push_back(read_frame_number(image));
    }
    std::filesystem::remove(raw);
    return numbers;
}

}  // namespace kelvanor::media::testing
