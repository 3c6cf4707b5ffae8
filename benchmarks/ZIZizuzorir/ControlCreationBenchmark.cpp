// The cost of making the controls of a generated description through the control factory, as
// `tolvar-skin render` makes them: one control holding N - 1 leaves ("flat"), and a tree of two
// uses of a control skin per level ("binary"), for about 1k, 4k and 16k controls. The table
// gives the time per control, which stays about flat when creation grows as N or N log N.
#include "GoogleBenchmarkRun.h"
#include "PerCountReporter.h"
#include "Programs/SkinTool/SkinRender.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
using namespace VX;

struct Shape
{
    const char* name;
    int levels, fanOut;
};

int ControlCount(const Shape& shape)
{
    int count = 0;
    for (int level = 0, uses = 1; level < shape.levels; ++level, uses *= shape.fanOut)
        count += uses;
    return count;
}

void CreateControls(benchmark::State& state, const Shape& shape, const std::filesystem::path& scratch)
{
    const std::filesystem::path folder = scratch / (std::string(shape.name) + std::to_string(ControlCount(shape)));
    SkinToolTest::WriteChainedSkins(folder, shape.levels, shape.fanOut);
    const StringW source(folder.string().c_str());
    SkinUtils::SetSkinSourceRoot(source);
    RCPtr<LControlFactory> factory = LControlFactory::Create(source);
    if (factory->LoadApplicationDescriptor(source, kLcidEnglish) < 0)
    {
        state.SkipWithError(("no description: " + factory->GetLoadError()).c_str());
        return;
    }
    factory->SetCurrentSkinIndex(0);
    LHeadlessEnvironment environment(factory);
    if (environment.Start() < 0)
    {
        state.SkipWithError("the control types could not be registered");
        return;
    }
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer);
    SetMainRenderer(renderer);
    RCPtr<LRootWindow> window = environment.OpenLayoutWindow(renderer);
    for (auto _ : state)
    {
        RCPtr<LControl> control = factory->CreateControl(StringW(u"top"), window, nullptr);
        if (!control)
        {
            state.SkipWithError("no control made");
            break;
        }
        // Only the making is timed.
        state.PauseTiming();
        control->Close();
        control = nullptr;
        state.ResumeTiming();
    }
    state.counters["controls"] = ControlCount(shape);
    environment.CloseLayoutWindow();
    SetMainRenderer(nullptr);
    SkinUtils::SetSkinSourceRoot(StringW());
}

}

int main(int argc, char** argv)
{
    std::string json;
    int exitCode = 0;
    if (!StartGoogleBenchmark(argc, argv, json, exitCode))
        return exitCode;
    char scratchTemplate[] = "/tmp/control-creation-XXXXXX";
    if (!mkdtemp(scratchTemplate))
        return 1;
    const std::filesystem::path scratch(scratchTemplate);
    static const Shape kShapes[] = {{"flat", 2, 1023}, {"flat", 2, 4095}, {"flat", 2, 16383},
                                    {"binary", 10, 2}, {"binary", 12, 2}, {"binary", 14, 2}};
    for (const Shape& shape : kShapes)
        benchmark::RegisterBenchmark(
            (std::string(shape.name) + "/" + std::to_string(ControlCount(shape))).c_str(),
            [&shape, &scratch](benchmark::State& state) { CreateControls(state, shape, scratch); })
            ->Unit(benchmark::kMillisecond);
    PerCountReporter reporter("shape", "controls", "control");
    const int result = RunGoogleBenchmarks(reporter, json, "control_creation_benchmark");
    std::filesystem::remove_all(scratch);
    return result;
}
