#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/Ptr.h"
#include "extensions/assets-manager/Manifest.h"
#include "base/FileUtils.h"
#include "support/PeakMemory.h"

namespace {

namespace fs = std::filesystem;
using ox::extension::Manifest;

std::string md5Like(int i, int salt) {
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", i * 2654435761U, salt, i ^ 0x5bd1e995, i + salt);
    return text;
}

// A release of `assets` files; every tenth asset's md5 changes with `salt`.
std::string manifestText(int assets, int salt) {
    std::string text = R"({"packageUrl":"http://127.0.0.1/pkg","remoteManifestUrl":"http://127.0.0.1/project.manifest",)"
                       R"("remoteVersionUrl":"http://127.0.0.1/version.manifest","version":"1.)" +
                       std::to_string(salt) + R"(","assets":{)";
    for (int i = 0; i < assets; ++i) {
        if (i > 0) text += ',';
        text += "\"res/dir" + std::to_string(i % 97) + "/asset" + std::to_string(i) + ".png\":{\"md5\":\"" +
                md5Like(i, i % 10 == 0 ? salt : 0) + "\",\"size\":" + std::to_string(1000 + i) + "}";
    }
    return text + R"(},"searchPaths":[]})";
}

// The two releases of one size, as files.
struct Files {
    fs::path dir;
    std::string oldFile, newFile, outFile;
    double textBytes{0};
    explicit Files(int assets)
        : dir(fs::temp_directory_path() /
              ("ox-manifest-bench-" + std::to_string(::getpid()) + "-" + std::to_string(assets))),
          oldFile((dir / "project.manifest").string()), newFile((dir / "remote.manifest").string()),
          outFile((dir / "out.manifest").string()) {
        if (!ox::FileUtils::getInstance()) ox::createFileUtils();
        fs::create_directories(dir);
        std::ofstream(oldFile) << manifestText(assets, 0);
        std::ofstream(newFile) << manifestText(assets, 1);
        textBytes = static_cast<double>(fs::file_size(oldFile));
    }
    ~Files() { fs::remove_all(dir); }
};

Files &files(int assets) {
    static std::map<int, Files> made;
    return made.try_emplace(assets, assets).first->second;
}

// The memory figures of a run: the peak over the resident memory before it, per byte of one
// manifest's text.
void reportMemory(benchmark::State &state, const ox::test::PeakMemory &memory, const Files &f) {
    const double peak = memory.growth();
    state.counters["peakMiB"] = peak / (1 << 20);
    state.counters["peakPerTextByte"] = peak / f.textBytes;
}

// What an update does with its manifests: load the local and the remote one, compare them, mark
// every changed asset and store the result.
void BM_Manifest_LoadDiffMarkSave(benchmark::State &state) {
    const int assets = static_cast<int>(state.range(0));
    Files &f = files(assets);
    const ox::test::PeakMemory memory;
    for (auto _ : state) {
        ox::IntrusivePtr<Manifest> local = new Manifest(f.oldFile);
        ox::IntrusivePtr<Manifest> remote = new Manifest(f.newFile);
        auto diff = local->genDiff(remote.get());
        if (diff.size() != static_cast<size_t>(assets / 10)) state.SkipWithError("unexpected difference");
        for (const auto &entry : diff) remote->setAssetDownloadState(entry.first, Manifest::DownloadState::DONE);
        remote->saveToFile(f.outFile);
    }
    reportMemory(state, memory, f);
    state.SetItemsProcessed(state.iterations() * assets);
}
BENCHMARK(BM_Manifest_LoadDiffMarkSave)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Manifest_LoadDiffMarkSave)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same two files read and parsed by rapidjson, and one written back with its pretty
// writer.
void BM_Baseline_RapidjsonParsePrettyWrite(benchmark::State &state) {
    const int assets = static_cast<int>(state.range(0));
    Files &f = files(assets);
    const ox::test::PeakMemory memory;
    auto read = [](const std::string &path, std::string &text, rapidjson::Document &doc) {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        doc.Parse(text.data(), text.size());
    };
    for (auto _ : state) {
        std::string oldText, newText;
        rapidjson::Document oldDoc, newDoc;
        read(f.oldFile, oldText, oldDoc);
        read(f.newFile, newText, newDoc);
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        newDoc.Accept(writer);
        FILE *out = std::fopen(f.outFile.c_str(), "wb");
        if (out) {
            std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out);
            std::fclose(out);
        }
    }
    reportMemory(state, memory, f);
    state.SetItemsProcessed(state.iterations() * assets);
}
BENCHMARK(BM_Baseline_RapidjsonParsePrettyWrite)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_RapidjsonParsePrettyWrite)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
