// Decoding a 60 s Ogg Vorbis file in 0.2 s chunks: our decoder's readFixedFrames against bare
// libsndfile sf_readf_short with the same chunks.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <vector>

#include "audio/openal/AudioDecoder.h"
#include "support/AudioFixtures.h"

namespace {

constexpr uint32_t CHUNK_FRAMES = 8820; // 0.2 s at 44.1 kHz

const std::string &longOgg() {
    static const std::string path = ox::test::audioFixture("sine60.ogg");
    return path;
}

void BM_AudioDecoderReadFixedFrames(benchmark::State &state) {
    std::vector<char> pcm(CHUNK_FRAMES * 4);
    int64_t frames = 0;
    for (auto _ : state) {
        ox::AudioDecoder decoder;
        if (!decoder.open(longOgg().c_str())) {
            state.SkipWithError("cannot open the 60 s Ogg");
            return;
        }
        while (decoder.readFixedFrames(CHUNK_FRAMES, pcm.data()) == CHUNK_FRAMES) frames += CHUNK_FRAMES;
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_AudioDecoderReadFixedFrames)->Unit(benchmark::kMillisecond);

void BM_Baseline_SndfileReadfShort(benchmark::State &state) {
    std::vector<short> pcm(CHUNK_FRAMES * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE *file = sf_open(longOgg().c_str(), SFM_READ, &info);
        if (!file) {
            state.SkipWithError("cannot open the 60 s Ogg");
            return;
        }
        while (sf_readf_short(file, pcm.data(), CHUNK_FRAMES) == CHUNK_FRAMES) frames += CHUNK_FRAMES;
        sf_close(file);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Baseline_SndfileReadfShort)->Unit(benchmark::kMillisecond);

} // namespace
