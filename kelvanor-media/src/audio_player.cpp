/*
 * Steers an audio worker by publishing whole snapshots of the wanted state: a change copies the
 * current snapshot, edits the copy and stores it in the control object shared with the worker.
 * Generation numbers mark which snapshot a source or seek came from, and interrupt numbers mark
 * changes made with the interrupt flag. The remaining functions turn a speed into ffmpeg filter
 * text and nudge the tempo against drift.
 */
#include "kelvanor-media/audio_player.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvanor-media/audio_output.hpp"
#include "kelvanor-media/codec_library.hpp"

namespace kelvanor::media {

// NaN or infinity gives silence, since std::clamp cannot bring a NaN into range.
float audio_volume(double volume) {
    return std::isfinite(volume) ? static_cast<float>(std::clamp(volume, 0.0, 1.0)) : 0.0F;
}

float audio_speed(double speed) {
    return std::isfinite(speed) ? static_cast<float>(std::clamp(speed, 0.01, 100.0)) : 1.0F;
}

std::expected<AudioPlayer, std::string> AudioPlayer::create(
    double volume, double speed, std::shared_ptr<std::atomic<bool>> audible) {
    auto control = std::make_shared<AudioControl>();
    auto first = std::make_shared<AudioControlState>();
    first->volume = audio_volume(volume);
    first->speed = audio_speed(speed);
    // Stored before the worker starts, so the control has a snapshot from the outset; publish
    // dereferences it unchecked.
    control->current.store(first);
    auto codecs = codec_entry_points();
    if (!codecs) {
        return std::unexpected(codecs.error());
    }
    if (auto started = (*codecs)->start_audio_worker(control, first, std::move(audible));
        !started) {
        return std::unexpected(started.error());
    }
    return AudioPlayer(std::move(control));
}

// Raises the stop flag without waiting for the worker; a moved-from player has no control and
// skips it.
AudioPlayer::~AudioPlayer() {
    if (control_)
        control_->stop->store(true);
}

template <class Change>
void AudioPlayer::publish(bool interrupt, Change change) {
    // Load, copy and store are separate steps, so calls that publish must not overlap, or one
    // change would overwrite the other.
    auto next = std::make_shared<AudioControlState>(*control_->current.load());
    ++next->generation;
    if (interrupt)
        ++next->interrupt_generation;
    // Runs after the generation is raised, so load, unload and seek record the new number.
    change(*next);
    const std::uint64_t interrupts = next->interrupt_generation;
    control_->current.store(std::move(next));
    // Stored after the snapshot, so a reader that sees the new interrupt number also finds a
    // snapshot at least that recent.
    control_->latest_interrupt.store(interrupts);
}

void AudioPlayer::load(const std::filesystem::path& path, std::int64_t start_us) {
    publish(true, [&](AudioControlState& s) {
        s.source = std::make_shared<const std::filesystem::path>(path);
        s.start_us = start_us;
        s.source_generation = s.generation;
        // A pending seek was meant for the former source and must not carry over.
        s.seek.reset();
    });
}

void AudioPlayer::unload(bool interrupt) {
    publish(interrupt, [](AudioControlState& s) {
        s.source.reset();
        s.seek.reset();
        s.source_generation = s.generation;
    });
}

void AudioPlayer::seek(bool interrupt, std::int64_t position_us) {
    publish(interrupt, [&](AudioControlState& s) { s.seek.emplace(s.generation, position_us); });
}

void AudioPlayer::set_volume(bool interrupt, double volume) {
    publish(interrupt, [&](AudioControlState& s) { s.volume = audio_volume(volume); });
}

void AudioPlayer::set_speed(bool interrupt, double speed) {
    publish(interrupt, [&](AudioControlState& s) { s.speed = audio_speed(speed); });
}

// Splits the speed into stages between 0.5 and 2.0 whose product is the speed: 5.0 becomes two
// stages of 2.0 and a last one of 1.25. That last stage carries the name tempo0, and its factor is
// returned as the base.
TempoChain audio_tempo_chain(float speed) {
    float s = std::max(speed, 0.01F);
    std::string stages;
    while (s < 0.5F) {
        stages += "atempo=0.5,";
        s *= 2.0F;
    }
    while (s > 2.0F) {
        stages += "atempo=2.0,";
        s /= 2.0F;
    }
    const float base = std::clamp(s, 0.5F, 2.0F);
    stages += fmt::format("atempo@tempo0=tempo={:.6f}", base);
    return {stages, base};
}

std::string audio_filter_description(std::uint32_t sample_rate, float speed) {
    return fmt::format(
        "aformat=sample_fmts=flt:sample_rates={}:channel_layouts=stereo,asetpts=PTS-STARTPTS,{}",
        sample_rate, audio_tempo_chain(speed).stages);
}

// Adds 0.15 % of tempo per millisecond of drift, at most 3 % either way: 10 ms gives a factor of
// 1.015, and 20 ms reaches the limit. At a base of 2.0 the final clamp leaves no room to speed up.
float drift_corrected_tempo(std::int64_t drift_us, float tempo_base) {
    const float correction = std::max(static_cast<float>(drift_us) / 1000.0F * 0.0015F, -0.03F);
    const float factor = correction > 0.03F ? 1.03F : 1.0F + correction;
    const float base = std::clamp(tempo_base, 0.5F, 2.0F);
    return std::clamp(base * factor, 0.5F, 2.0F);
}

}  // namespace kelvanor::media
