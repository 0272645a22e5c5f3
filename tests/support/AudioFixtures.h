#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace ox::test {

// Sound files made on demand by sox, opusenc, ffmpeg or python3, once per fixture folder
// (OX_AUDIO_FIXTURE_DIR, else a folder under the temporary directory). A file is made under a
// temporary name and renamed, so processes running side by side never see half a file.
// Recipes use {out} for the file made and {wav} for a scratch WAV some encoders start from.
inline const std::map<std::string, std::string> &audioFixtureRecipes() {
    // A silent mono 16-bit WAV of any declared rate; the rate and the frame count follow.
    const std::string silentWav =
        "python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(1); w.setsampwidth(2); "
        "w.setframerate(int(sys.argv[2])); w.writeframes(bytes(2*int(sys.argv[3]))); w.close()\" {out}";
    static const std::map<std::string, std::string> recipes = {
        {"sine440.wav", "sox -D -r 44100 -c 1 -n -b 16 {out} synth 0.5 sine 440 vol 0.5"},
        {"sine440.flac", "sox -D -r 44100 -c 1 -n -b 16 {out} synth 0.5 sine 440 vol 0.5"},
        {"sine440.ogg", "sox -D -r 44100 -c 1 -n {out} synth 0.5 sine 440 vol 0.5"},
        {"sine440.mp3", "sox -D -r 44100 -c 1 -n {out} synth 0.5 sine 440 vol 0.5"},
        {"sine440.opus", "sox -D -r 48000 -c 1 -n -b 16 {wav} synth 0.5 sine 440 vol 0.5 && opusenc --quiet {wav} {out}"},
        {"sine440.m4a", "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -af volume=4 -c:a aac -y {out}"},
        {"stereo262144.wav", "sox -D -r 44100 -c 2 -n -b 16 {out} synth 262144s sine 440 vol 0.5"},
        {"stereo262145.wav", "sox -D -r 44100 -c 2 -n -b 16 {out} synth 262145s sine 440 vol 0.5"},
        {"mono22050.wav", "sox -D -r 22050 -c 1 -n -b 16 {out} synth 0.3 sine 440 vol 0.5"},
        {"mono22050long.wav", "sox -D -r 22050 -c 1 -n -b 16 {out} synth 524289s sine 440 vol 0.5"},
        {"short.wav", "sox -D -r 44100 -c 1 -n -b 16 {out} synth 0.15 sine 440 vol 0.5"},
        {"stereo.wav", "sox -D -r 44100 -c 2 -n -b 16 {out} synth 0.2 sine 440 sine 660 vol 0.5"},
        {"three.wav", "sox -D -r 44100 -c 3 -n -b 16 {out} synth 0.1 sine 440 vol 0.5"},
        {"empty.wav", "python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(1); "
                      "w.setsampwidth(2); w.setframerate(44100); w.close()\" {out}"},
        // Streamed (over 1 MiB of PCM), 490 Hz: 90 frames a period, so 8820 frames (the queued
        // 0.2 s), half seconds and the whole length are all whole periods.
        {"stream490.wav", "sox -D -r 44100 -c 2 -n -b 16 {out} synth 262170s sine 490 vol 0.5"},
        {"sine60.ogg", "sox -D -r 44100 -c 2 -n {out} synth 60 sine 440 vol 0.5"},
        {"notaudio.wav", "printf 'this is not a sound file' > {out}"},
        // Silent mono files declaring edge rates; the last is 2 MB of PCM at 2 GHz.
        {"rate1.wav", silentWav + " 1 200"},
        {"rate384000.wav", silentWav + " 384000 2000"},
        {"rate384001.wav", silentWav + " 384001 2000"},
        {"rate2g.wav", silentWav + " 2000000000 1000000"},
    };
    return recipes;
}

inline std::string audioFixtureDir() {
    const char *dir = std::getenv("OX_AUDIO_FIXTURE_DIR");
    std::filesystem::path path =
        dir && *dir ? std::filesystem::path(dir)
                    : std::filesystem::temp_directory_path() / ("ox-audio-fixtures-" + std::to_string(::getuid()));
    std::filesystem::create_directories(path);
    return path.string();
}

// Full path of the named fixture, made when missing; empty when it cannot be made.
inline std::string audioFixture(const std::string &name) {
    const std::string path = audioFixtureDir() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    auto recipe = audioFixtureRecipes().find(name);
    if (recipe == audioFixtureRecipes().end()) return {};
    const std::string stem = audioFixtureDir() + "/tmp-" + std::to_string(::getpid()) + "-";
    const std::string out = stem + name;
    const std::string wav = stem + "scratch.wav";
    std::string command = recipe->second;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{out}", out}, {"{wav}", wav}}) {
        for (size_t at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size())) {
            command.replace(at, key.size(), value);
        }
    }
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::filesystem::remove(wav);
    if (status != 0 || !std::filesystem::exists(out)) return {};
    std::filesystem::rename(out, path);
    return path;
}

} // namespace ox::test
