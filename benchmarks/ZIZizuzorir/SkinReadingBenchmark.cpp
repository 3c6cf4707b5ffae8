// The cost of reading skin descriptions, each at three sizes, and of letting go of what was read:
//   - json_controls: an application description of one skin holding N controls of one control
//     skin (the JSON reader's cost per control);
//   - json_keys: an application description with one object of N keys (the JSON document
//     reader's cost per key, up to the 10,000 keys an object may hold);
//   - json_files: N controls each of a control skin file of its own, in one folder of a skin
//     source tree (the cost per control of finding and reading skin files);
//   - xml_controls: an XML skins document of one skin holding N SubControls;
//   - xml_looks: an XML skins document of N looks, each of its own client offsets, which the
//     skin model registers and lets go of (the look registry's cost per look);
//   - json_colorizers, xml_colorizers: N named colorizers of distinct colours, registered and let
//     go of (the colorizer registry's cost per colorizer);
//   - the cases of SkinBuildingCases.h, over skin source trees on disk: json_variants (skin files
//     chosen among variants by suffixes), generate_classes and generate_children (the code
//     generator), render_flat and render_skins (controls made, drawn and let go of), and
//     render_declared (a 10 × 10 control whose gradient part declares N × N pixels; its time per
//     render stays level from N = 10, the size it is drawn at and the reference of the same run,
//     to 16384 and 2^31 - 1, where a part filled at its declared size took seconds and gigabytes).
// Only the reading is timed, and for the looks and colorizers their release as well.
// After Google Benchmark's own lines it prints each case's time per item (control, key or
// look), which stays level when reading grows as N or N log N; `--json FILE` also writes that
// table.
#include "GoogleBenchmarkRun.h"
#include "PerCountReporter.h"
#include "SkinBuildingCases.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace VX;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Times the reads of a description (`read` gives 0, or E_FAIL and the reason), letting go of
// what each read within the timing when `timeRelease`, else outside it.
template <class Read>
void TimeJsonReads(benchmark::State& state, Read read, bool timeRelease = false)
{
    for (auto _ : state)
    {
        RCPtr<LApplicationDescriptor> application;
        std::string error;
        if (read(application, error) != 0)
        {
            state.SkipWithError(("not read: " + error).c_str());
            break;
        }
        if (!timeRelease)
            state.PauseTiming();
        application = nullptr;
        if (!timeRelease)
            state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(state.range(0));
}

// Reads the description from the program's resources ("::"), so that only the text is read.
void ReadJson(benchmark::State& state, const std::string& text, bool timeRelease = false)
{
    const std::vector<uint8_t> bytes = Bytes(text);
    TimeJsonReads(
        state,
        [&](RCPtr<LApplicationDescriptor>& application, std::string& error) {
            return JsonSkinReader::ReadApplicationDescriptor(application, bytes, StringW(u"::"), &error);
        },
        timeRelease);
}

// A colour of its own for each index: 0xRRGGBB of the index, opaque.
std::string OpaqueColour(int64_t i)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(i & 0xFFFFFF));
    return text;
}

void JsonColorizers(benchmark::State& state)
{
    std::string text = R"({"colorizers": [)";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) + R"(", "color": "#)" +
                OpaqueColour(i) + R"(FF", "type": "solid"})";
    ReadJson(state, text + R"(], "skins": [{"name": "Standard", "subControls": []}]})", true);
}

void JsonControls(benchmark::State& state)
{
    std::string text = R"({"controls": [{"class": "Framework.Panel", "skin": "Leaf"}],
        "skins": [{"name": "Standard", "subControls": [)";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += (i ? "," : "") + SkinToolTest::GeneratedSubControl("c" + std::to_string(i), "Leaf");
    ReadJson(state, text + "]}]}");
}

void JsonKeys(benchmark::State& state)
{
    std::string text = R"({"notes": {)";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    ReadJson(state, text + R"(}, "skins": [{"name": "Standard", "subControls": []}]})");
}

void JsonFiles(benchmark::State& state)
{
    char scratch[] = "/tmp/skin-reading-XXXXXX";
    if (!mkdtemp(scratch))
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::filesystem::path folder(scratch);
    SkinToolTest::WriteExternalSkins(folder, static_cast<int>(state.range(0)));
    const StringW root(folder.string().c_str());
    SkinUtils::SetSkinSourceRoot(root);
    TimeJsonReads(state, [&](RCPtr<LApplicationDescriptor>& application, std::string& error) {
        return JsonSkinReader::LoadApplicationDescriptor(application, root, StringW(u"Application.dsc"), &error);
    });
    SkinUtils::SetSkinSourceRoot(StringW());
    std::filesystem::remove_all(folder);
}

// `timeRelease`: what was read is let go of within the timing.
void ReadXml(benchmark::State& state, const std::string& text, bool timeRelease)
{
    const std::vector<uint8_t> bytes = Bytes(text);
    for (auto _ : state)
    {
        auto reader = std::make_unique<XmlSkinStorageBackend>(StringW(u"Benchmark"));
        reader->SetSource(StringW(u"::"));
        if (reader->ReadSkinsDocument(bytes) != 0)
        {
            state.SkipWithError(("not read: " + reader->GetLastError()).c_str());
            break;
        }
        if (!timeRelease)
            state.PauseTiming();
        reader = nullptr;
        if (!timeRelease)
            state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(state.range(0));
}

void XmlControls(benchmark::State& state)
{
    std::string text = "<Root><Skins><Skin Name='Standard'><SubControl Class='Framework.Panel' Name='top'>"
                       "<Skin Name='Top'/>";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "<SubControl Class='Framework.Panel' Name='c" + std::to_string(i) +
                "' XSizeAbs='10' YSizeAbs='10'><Skin Name='Leaf'/></SubControl>";
    ReadXml(state, text + "</SubControl></Skin></Skins></Root>", false);
}

void XmlLooks(benchmark::State& state)
{
    std::string text = "<Root><Colorizers><Colorizer Name='Black' ColorType='Solid' Color='FF000000'/></Colorizers>"
                       "<Parts><Part Name='Fill' Width='1' Height='1' ResizeType='Stretch' ColorizerName='Black'/>"
                       "</Parts><Looks>";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "<Look Name='L" + std::to_string(i) + "'><ClientPart Name='Fill' OffsetLeft='" + std::to_string(i) +
                "' OffsetTop='0' OffsetRight='0' OffsetBottom='0'/></Look>";
    ReadXml(state, text + "</Looks></Root>", true);
}

void XmlColorizers(benchmark::State& state)
{
    std::string text = "<Root><Colorizers>";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "<Colorizer Name='C" + std::to_string(i) + "' ColorType='Solid' Color='FF" + OpaqueColour(i) + "'/>";
    ReadXml(state, text + "</Colorizers></Root>", true);
}
}

int main(int argc, char** argv)
{
    std::string json;
    int exitCode = 0;
    if (!StartGoogleBenchmark(argc, argv, json, exitCode))
        return exitCode;
    const struct
    {
        const char* name;
        void (*run)(benchmark::State&);
        int64_t sizes[3];
    } cases[] = {
        {"json_controls", &JsonControls, {1000, 4000, 16000}},
        {"json_keys", &JsonKeys, {1000, 3000, 10000}},
        {"json_files", &JsonFiles, {250, 1000, 4000}},
        {"xml_controls", &XmlControls, {1000, 4000, 16000}},
        {"xml_looks", &XmlLooks, {5000, 20000, 80000}},
        {"json_colorizers", &JsonColorizers, {5000, 10000, 20000}},
        {"xml_colorizers", &XmlColorizers, {5000, 10000, 20000}},
        {"json_variants", &SkinBuildingCases::JsonVariants, {250, 1000, 4000}},
        {"generate_classes", &SkinBuildingCases::GenerateClasses, {1000, 4000, 16000}},
        {"generate_children", &SkinBuildingCases::GenerateChildren, {2000, 8000, 16000}},
        {"render_flat", &SkinBuildingCases::RenderFlat, {4000, 8000, 16000}},
        {"render_skins", &SkinBuildingCases::RenderSkins, {1000, 4000, 16000}},
        {"render_declared", &SkinBuildingCases::RenderDeclared, {10, 16384, 2147483647}},
    };
    for (const auto& c : cases)
        benchmark::RegisterBenchmark(c.name, c.run)
            ->ArgName("items")
            ->Arg(c.sizes[0])
            ->Arg(c.sizes[1])
            ->Arg(c.sizes[2])
            ->Unit(benchmark::kMillisecond);
    PerCountReporter reporter("case", "items", "item");
    return RunGoogleBenchmarks(reporter, json, "skin_reading_benchmark");
}
