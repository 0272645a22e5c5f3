#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/Ptr.h"
#include "extensions/assets-manager/Manifest.h"
#include "base/FileUtils.h"

namespace {

namespace fs = std::filesystem;
using ox::extension::Manifest;

constexpr int ASSETS = 20000;

std::string md5Like(int i, int salt) {
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", i * 2654435761U, salt, i ^ 0x5bd1e995, i + salt);
    return text;
}

// A release of ASSETS files; every tenth asset's md5 changes with `salt`.
std::string manifestText(int salt) {
    std::string text = R"({"packageUrl":"http://127.0.0.1/pkg","remoteManifestUrl":"http://127.0.0.1/project.manifest",)"
                       R"("remoteVersionUrl":"http://127.0.0.1/version.manifest","version":"1.)" +
                       std::to_string(salt) + R"(","assets":{)";
    for (int i = 0; i < ASSETS; ++i) {
        if (i > 0) text += ',';
        text += "\"res/dir" + std::to_string(i % 97) + "/asset" + std::to_string(i) + ".png\":{\"md5\":\"" +
                md5Like(i, i % 10 == 0 ? salt : 0) + "\",\"size\":" + std::to_string(1000 + i) + "}";
    }
    return text + R"(},"searchPaths":[]})";
}

struct Files {
    fs::path dir = fs::temp_directory_path() / ("ox-manifest-bench-" + std::to_string(::getpid()));
    std::string oldFile = (dir / "project.manifest").string();
    std::string outFile = (dir / "out.manifest").string();
    std::string newText = manifestText(1);
    Files() {
        if (!ox::FileUtils::getInstance()) ox::createFileUtils();
        fs::create_directories(dir);
        std::ofstream(oldFile) << manifestText(0);
    }
    ~Files() { fs::remove_all(dir); }
};

Files &files() {
    static Files f;
    return f;
}

void BM_Manifest_LoadDiffMarkSave(benchmark::State &state) {
    Files &f = files();
    ox::IntrusivePtr<Manifest> remote = new Manifest(f.newText, "/staging/");
    for (auto _ : state) {
        ox::IntrusivePtr<Manifest> local = new Manifest(f.oldFile);
        auto diff = local->genDiff(remote.get());
        if (diff.size() != ASSETS / 10) state.SkipWithError("unexpected difference");
        for (const auto &[key, asset] : local->getAssets()) local->setAssetDownloadState(key, Manifest::DownloadState::DONE);
        local->saveToFile(f.outFile);
    }
    state.SetItemsProcessed(state.iterations() * ASSETS);
}
BENCHMARK(BM_Manifest_LoadDiffMarkSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same file read, parsed by rapidjson and written back with its pretty writer.
void BM_Baseline_RapidjsonParsePrettyWrite(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        std::ifstream in(f.oldFile, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        FILE *out = std::fopen(f.outFile.c_str(), "wb");
        if (out) {
            std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out);
            std::fclose(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * ASSETS);
}
BENCHMARK(BM_Baseline_RapidjsonParsePrettyWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
