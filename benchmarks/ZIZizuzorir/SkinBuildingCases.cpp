/*
 * Lays out skin source trees in scratch folders and times the JSON skin reader, the code generator
 * and the renderer over them. A case hands TimeOverTree two functions: one writes the tree once,
 * before the timing, and the other runs in every iteration, returning an empty string or the
 * reason it failed. The helpers between them assemble the description as JSON text, and
 * state.range(0) sets how much of it there is or, for the declared size, which numbers it holds.
 */
#include "SkinBuildingCases.h"

#include "Programs/SkinTool/SkinGenerate.h"
#include "Programs/SkinTool/SkinRender.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace SkinBuildingCases
{
namespace
{
using namespace VX;
namespace fs = std::filesystem;

// A scratch folder removed when the case ends.
class Scratch
{
public:
    Scratch()
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array. When it
        // fails, mFolder stays empty, which callers test before using the folder.
        char name[] = "/tmp/skin-building-XXXXXX";
        if (mkdtemp(name))
            mFolder = name;
    }
    ~Scratch()
    {
        if (!mFolder.empty())
            fs::remove_all(mFolder);
    }
    // A copy would remove the folder while the other object still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& Folder() const { return mFolder; }

private:
    fs::path mFolder;
};

void Write(const fs::path& path, const std::string& text)
{
    // Makes the missing parent folders, so a case may write its files in any order.
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text has left its
    // buffer before the timed code opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Number(int64_t i)
{
    return std::to_string(i);
}

// Times `run` (0, or the reason it failed) over a tree that `write` lays out in a scratch folder.
void TimeOverTree(benchmark::State& state, const std::function<void(const fs::path&)>& write,
                  const std::function<std::string(const fs::path&)>& run)
{
    // Declared first so that the folder outlives the whole timing and goes on every return.
    Scratch scratch;
    if (scratch.Folder().empty())
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    write(scratch.Folder());
    // Nothing is paused here: whatever `run` makes and destroys within its call is part of the
    // measured time.
    for (auto _ : state)
        if (const std::string failure = run(scratch.Folder()); !failure.empty())
        {
            state.SkipWithError(failure.c_str());
            break;
        }
    // JsonVariants points the root at the scratch folder. It is reset here, after a failure too,
    // before that folder is removed.
    SkinUtils::SetSkinSourceRoot(StringW());
    state.counters["items"] = static_cast<double>(state.range(0));
}

// A control skin record of the class and skin holding `children`, a JSON array's elements.
std::string ControlSkin(const std::string& className, const std::string& skin, const std::string& children)
{
    // The arguments are pasted in unescaped, so they must hold no quotes or backslashes.
    // ControlSkin("App.Child", "K", "") gives {"class": "App.Child", "skin": "K", "subControls":
    // []}.
    return R"({"class": ")" + className + R"(", "skin": ")" + skin + R"(", "subControls": [)" + children + "]}";
}

// An application description of control skin records and one application skin "Standard".
std::string Description(const std::string& controls, const std::string& skinKeys)
{
    // `controls` may be empty, but `skinKeys` needs at least one member, because a comma already
    // stands before it.
    return R"({"version": 1, "name": "Generated", "controls": [)" + controls + R"(], "skins": [{"name": "Standard", )" +
           skinKeys + "}]}";
}

// Templates naming the class and its children, enough for the generator to fill in.
void WriteTemplates(const fs::path& root)
{
    const fs::path folder = root / "SharedComponents/SkeletonTemplates";
    Write(folder / "HeaderTemplate.h", "class $ClassName$ : public $BaseName$\n{\n$ChildrenDeclarations$"
                                       "$ChildrenNotificationDeclarations$};\n");
    Write(folder / "SourceTemplate.cpp", "$ClassName$\n$ChildrenDefinitions$$ChildrenNotifiations$"
                                         "$ChildrenNotificationMethods$");
}

std::string Generate(const fs::path& root)
{
    std::string report;
    return SkinTool::GenerateSkinCode(StringW(root.string().c_str()), report) == 0 ? std::string() : report;
}

std::string Render(const fs::path& root)
{
    std::string error;
    std::vector<std::string> leftOut, passedOver;
    // "top" is the name the rendered trees must give their outermost control. The picture goes
    // into the scratch folder, so it is removed along with the tree.
    return SkinTool::RenderSkinControl(StringW(root.string().c_str()), StringW(u"top"), (root / "top.png").string(),
                                       error, leftOut, passedOver) == 0
               ? std::string()
               : error;
}
}

void JsonVariants(benchmark::State& state)
{
    const int64_t count = state.range(0);
    TimeOverTree(
        state,
        [count](const fs::path& root) {
            const fs::path files = root / "AppSkins/Framework.Panel";
            Write(files / "Main.skn", R"({"lookList": []})");
            std::string subControls;
            for (int64_t i = 0; i < count; ++i)
            {
                Write(files / ("Main--v" + Number(i) + ".skn"), R"({"lookList": []})");
                std::string control = SkinToolTest::GeneratedSubControl("c" + Number(i), "Main");
                // Position 1 is just after the opening brace. The inserted key ends in a comma, so
                // it relies on the generated record having a member of its own to follow.
                control.insert(1, R"("storage": "external", )");
                subControls += (i ? "," : "") + control;
            }
            std::string suffixes;
            // x0 to x254 match none of the files written above; v0, added last, matches
            // "Main--v0.skn", so the count must be at least 1.
            for (int i = 0; i < 255; ++i)
                suffixes += "\"x" + std::to_string(i) + "\", ";
            Write(root / "Application.dsc",
                  Description("", R"("suffixes": [)" + suffixes + R"("v0"], "subControls": [)" + subControls + "]"));
        },
        [](const fs::path& root) {
            const StringW folder(root.string().c_str());
            // The descriptor read below is local to this function, so letting go of it is timed
            // with the reading.
            SkinUtils::SetSkinSourceRoot(folder);
            RCPtr<LApplicationDescriptor> application;
            std::string error;
            return JsonSkinReader::LoadApplicationDescriptor(application, folder, StringW(u"Application.dsc"),
                                                             &error) == 0
                       ? std::string()
                       : error;
        });
}

void GenerateClasses(benchmark::State& state)
{
    const int64_t count = state.range(0);
    TimeOverTree(
        state,
        [count](const fs::path& root) {
            WriteTemplates(root);
            std::string controls, children;
            for (int64_t i = 0; i < count; ++i)
            {
                const std::string className = "App.C" + Number(i);
                // The comma after every record is valid JSON only because App.Top always follows.
                // A count of 1000 gives App.C0 to App.C999 and App.Top, 1001 records.
                controls += ControlSkin(className, "K", "") + ",";
                children += (i ? "," : "") + SkinToolTest::GeneratedSubControl("c" + Number(i), "K", className);
            }
            Write(root / "Application.dsc",
                  Description(controls + ControlSkin("App.Top", "T", children),
                              R"("subControls": [)" + SkinToolTest::GeneratedSubControl("top", "T", "App.Top") + "]"));
        },
        Generate);
}

void GenerateChildren(benchmark::State& state)
{
    const int64_t count = state.range(0);
    TimeOverTree(
        state,
        [count](const fs::path& root) {
            WriteTemplates(root);
            std::string children;
            // Only this list grows: the description keeps two control records whatever the count.
            for (int64_t i = 0; i < count; ++i)
                children += (i ? "," : "") + SkinToolTest::GeneratedSubControl("c", "K", "App.Child");
            Write(root / "Application.dsc",
                  Description(ControlSkin("App.Child", "K", "") + "," + ControlSkin("App.Top", "T", children),
                              R"("subControls": [)" + SkinToolTest::GeneratedSubControl("top", "T", "App.Top") + "]"));
        },
        Generate);
}

void RenderFlat(benchmark::State& state)
{
    const int64_t count = state.range(0);
    // Two levels with a fan-out of `count`: 4000 gives one control holding 4000 leaves, 4001 in
    // all.
    TimeOverTree(
        state, [count](const fs::path& root) { SkinToolTest::WriteChainedSkins(root, 2, static_cast<int>(count)); },
        Render);
}

void RenderSkins(benchmark::State& state)
{
    const int64_t count = state.range(0);
    // The fan-out stays at 1, so the number of application skins is the only thing that grows.
    TimeOverTree(
        state, [count](const fs::path& root) { SkinToolTest::WriteChainedSkins(root, 2, 1, static_cast<int>(count)); },
        Render);
}

void RenderDeclared(benchmark::State& state)
{
    // Kept in 64 bits and written out as text, so 2147483647 reaches the description unchanged.
    const int64_t side = state.range(0);
    TimeOverTree(
        state,
        [side](const fs::path& root) {
            Write(root / "Application.dsc",
                  R"({"version": 1, "colorizers": [{"name": "C", "type": "linearGradient", "color": "#FF0000FF",
                      "gradientEndColor": "#0000FFFF", "gradientEndX": 1, "gradientEndY": 1}],
                  "parts": [{"name": "P", "width": )" +
                      Number(side) + R"(, "height": )" + Number(side) + R"(, "resize": "stretch", "colorizer": "C"}],
                  "looks": [{"name": "L", "clientPart": {"name": "P", "offsetLeft": 0, "offsetTop": 0,
                      "offsetRight": 0, "offsetBottom": 0}}],
                  "controls": [{"class": "Framework.Panel", "skin": "Main", "lookList": ["L"]}],
                  "skins": [{"name": "Standard", "subControls": [)" +
                      SkinToolTest::GeneratedSubControl("top", "Main") + "]}]}");
        },
        Render);
    // One render an item: its time is compared across the declared sizes.
    state.counters["items"] = 1;
}
}
