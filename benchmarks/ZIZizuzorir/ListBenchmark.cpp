// Times the lists at the skin editor's sizes: the checked list box and the tree view of the
// control fixtures' skin (tests/ZIZizuzorir/Controls/ChoiceFixture), made and laid out without
// a desktop with the GDI+ renderer measuring their texts, filled with 1,000, 10,000 and 100,000
// items and scrolled through row by row:
//   - fill/list: the item texts set at once (SetItemTexts) on an empty list;
//   - fill/tree: one top-level item after another added at the end (InsertItem);
//   - scroll/list, scroll/tree: the scroll offset moved down one row at a time from the top to
//     the last row.
// After Google Benchmark's own lines it prints each case's time per item, which stays level
// while the work grows with the items; `--json FILE` also writes that table.
#include "GoogleBenchmarkRun.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace VX;

constexpr uint16_t kLcidEnglish = 9;

// The fixture skin's top-level control of that name, in a layout window of its own.
class Stage
{
public:
    explicit Stage(const char16_t* controlName)
    {
        const StringW folder(TestSupport::SourcePath("tests/ZIZizuzorir/Controls/ChoiceFixture").c_str());
        SkinUtils::SetSkinSourceRoot(folder);
        RCPtr<LControlFactory> factory = LControlFactory::Create(folder);
        if (factory->LoadApplicationDescriptor(folder, kLcidEnglish) < 0)
            return;
        factory->SetCurrentSkinIndex(0);
        mEnvironment = std::make_unique<LHeadlessEnvironment>(factory);
        if (mEnvironment->Start() < 0)
            return;
        SetMainRenderer(mRenderer);
        RCPtr<LRootWindow> window = mEnvironment->OpenLayoutWindow(mRenderer);
        RCPtr<LControl> control = factory->CreateControl(StringW(controlName), window, nullptr);
        mList = RCPtr<LListBox>(dynamic_cast<LListBox*>(control.Get()));
        if (mList)
            window->SetRootControl(control);
    }
    ~Stage()
    {
        mList = nullptr;
        if (mEnvironment)
            mEnvironment->CloseLayoutWindow();
        mEnvironment.reset();
        SetMainRenderer(nullptr);
        SkinUtils::SetSkinSourceRoot(StringW());
    }

    // Null when the fixture could not be loaded.
    const RCPtr<LListBox>& List() const { return mList; }

private:
    RCPtr<LGDIRenderer> mRenderer{new LGDIRenderer};
    std::unique_ptr<LHeadlessEnvironment> mEnvironment;
    RCPtr<LListBox> mList;
};

StringArrayT Texts(int64_t count)
{
    StringArrayT texts;
    for (int64_t i = 0; i < count; ++i)
        texts.Add(StringW::Format(u"Item %d of the list", static_cast<int>(i)));
    return texts;
}

void FillAtOnce(LListBox& list, const StringArrayT& texts)
{
    list.SetItemTexts(texts);
}

void FillOneByOne(LListBox& list, const StringArrayT& texts)
{
    for (uint32_t i = 0; i < texts.GetCount(); ++i)
        list.InsertItem(list.GetItemCount(), LListBox::CreateTextItem(*texts.GetAt(i)));
}

void ScrollThrough(LListBox& list)
{
    const int32_t rows = std::max(1, list.GetFullyVisibleRowCount());
    for (int32_t top = 0; top + rows <= list.GetItemCount(); ++top)
        list.SetScrollOffset({0, double(top) * list.GetRowHeight()});
}

using Filler = void (*)(LListBox&, const StringArrayT&);

void Fill(benchmark::State& state, const char16_t* controlName, Filler fill)
{
    Stage stage(controlName);
    if (!stage.List())
    {
        state.SkipWithError("the fixture skin's list could not be made");
        return;
    }
    const StringArrayT texts = Texts(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        stage.List()->RemoveAllItems();
        state.ResumeTiming();
        fill(*stage.List(), texts);
    }
    state.counters["items"] = double(state.range(0));
}

void Scroll(benchmark::State& state, const char16_t* controlName, Filler fill)
{
    Stage stage(controlName);
    if (!stage.List())
    {
        state.SkipWithError("the fixture skin's list could not be made");
        return;
    }
    fill(*stage.List(), Texts(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        stage.List()->SetScrollOffset({0, 0});
        state.ResumeTiming();
        ScrollThrough(*stage.List());
    }
    state.counters["items"] = double(state.range(0));
}

// Prints the usual console lines, then each case's time per item.
class PerItemReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double items = run.counters.at("items").value;
            const double ms = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            mRows.push_back(
                {{"case", run.benchmark_name()}, {"items", items}, {"ms", ms}, {"us_per_item", ms * 1000.0 / items}});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %10s %12s %12s\n", "case", "items", "ms", "us per item");
        for (const BenchmarkRow& row : mRows)
            std::printf("%-28s %10.0f %12.2f %12.3f\n", std::get<std::string>(row[0].second).c_str(),
                        std::get<double>(row[1].second), std::get<double>(row[2].second),
                        std::get<double>(row[3].second));
    }

    const std::vector<BenchmarkRow>& Rows() const { return mRows; }

private:
    std::vector<BenchmarkRow> mRows;
};

void RegisterAll()
{
    struct Case
    {
        const char* name;
        void (*run)(benchmark::State&, const char16_t*, Filler);
        const char16_t* control;
        Filler fill;
    };
    static const Case cases[] = {
        {"fill/list", Fill, u"checks", FillAtOnce},
        {"fill/tree", Fill, u"tree", FillOneByOne},
        {"scroll/list", Scroll, u"checks", FillAtOnce},
        {"scroll/tree", Scroll, u"tree", FillOneByOne},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { c.run(state, c.control, c.fill); })
            ->ArgName("items")
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
}
}

int main(int argc, char** argv)
{
    std::string json;
    int exitCode = 0;
    if (!StartGoogleBenchmark(argc, argv, json, exitCode))
        return exitCode;
    RegisterAll();
    PerItemReporter reporter;
    return RunGoogleBenchmarks(reporter, json, "list_benchmark");
}
