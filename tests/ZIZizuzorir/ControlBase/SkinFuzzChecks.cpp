#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"

#include "Programs/SkinTool/SkinDump.h"
#include "Programs/SkinTool/SkinRender.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "tests/support/FuzzRequire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace SkinFuzz
{
using namespace VX;
using TestSupport::Require;
namespace fs = std::filesystem;

namespace
{
// What making controls needs that no description changes: the factory with the framework's
// control types registered, the headless environment around it and the renderer. Made once
// per process; each description then only replaces the factory's description and the
// environment's skin settings, so that nothing of one input is left for the next and a
// finding reproduces from its one input.
struct ControlMaking
{
    ControlMaking() : factory(LControlFactory::Create(StringW(u"::"))), environment(factory)
    {
        Require(environment.Start() == 0);
    }

    RCPtr<LControlFactory> factory;
    LHeadlessEnvironment environment;
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer};
};

// Never destroyed: the environment stays the controls' environment until the process ends.
ControlMaking& Making()
{
    static ControlMaking* making = new ControlMaking;
    return *making;
}
}

void StartControlMaking()
{
    Making();
}

namespace
{
// The most pixels a side of a control that is drawn: enough to draw every part of a skin.
constexpr double kMaxDrawnSide = 256;

// Draws the window's control as `tolvar-skin render` does, when it has a size of its own within
// the bound.
void Draw(const RCPtr<LGDIRenderer>& renderer, const RCPtr<LRootWindow>& window, const LControl& control)
{
    const RectT<double> rect = control.GetRect();
    const double width = std::ceil(rect.width), height = std::ceil(rect.height);
    if (!(width >= 1 && height >= 1 && width <= kMaxDrawnSide && height <= kMaxDrawnSide))
        return;
    window->SetWindowRect({0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
    std::vector<uint32_t> pixels;
    Require(SkinTool::DrawOffscreen(renderer, window, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    pixels) == 0);
}
}

namespace
{
// Every colour part the description registered, declaring the largest size a description may
// give it, drawn by its resize type into 8 × 8 pixels: a part costs what it is drawn at, never
// what it declares (the fuzz options' memory limit ends a run whose part allocates that), and
// its drawing holds no bitmap larger than what it drew.
void DrawEveryPartAtItsLargest(const RCPtr<LGDIRenderer>& renderer)
{
    constexpr int32_t kDrawn = 8;
    RCPtr<LRenderContextInfo> context;
    Require(renderer->InitRenderContextInfo({0, 0, kDrawn, kDrawn}, nullptr, /*offscreen*/ true, context) == 0);
    StringArrayT names;
    LVisualPartDescriptor::GetNames(names, /*includeAnonymous*/ true);
    renderer->RenderStart(context);
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        RCPtr<LVisualPartDescriptor> declared = LVisualPartDescriptor::FindByName(*names.GetAt(i), false);
        if (!declared || declared->GetImage().HasImage() || !declared->GetColorizer())
            continue;
        RCPtr<LVisualPart> part(new LVisualPart(declared->GetName(), nullptr, declared->GetResizeType(),
                                                declared->GetColorizer(), {INT32_MAX, INT32_MAX},
                                                declared->GetAlphaModifier(), nullptr));
        part->Draw(*renderer, {float(kDrawn), float(kDrawn)});
        const RCPtr<LBitmap>& drawn = part->GetDrawnBitmap({kDrawn, kDrawn});
        Require(!drawn || (drawn->GetRect().width <= kDrawn && drawn->GetRect().height <= kDrawn));
    }
    renderer->RenderFinish(context);
}
}

void CreateEveryControl(const RCPtr<LApplicationDescriptor>& application, bool draw)
{
    ControlMaking& making = Making();
    Require(making.factory->SetApplicationDescriptor(application) == 0);
    Require(making.factory->SetCurrentSkinIndex(0) == 0);
    making.environment.TakeSkinSettings();
    SetMainRenderer(making.renderer);
    for (const RCPtr<LAppSkin>& skin : application->GetSkins())
        for (const RCPtr<LControlDescriptor>& descriptor : skin->GetControlDescriptors())
        {
            if (!descriptor)
                continue;
            // Each control in a layout window of its own, which lets go of it when closed.
            RCPtr<LRootWindow> window = making.environment.OpenLayoutWindow(making.renderer);
            try
            {
                if (RCPtr<LControl> control = making.factory->CreateControl(descriptor->GetControlName(), window, skin))
                {
                    window->SetRootControl(control);
                    if (draw)
                        Draw(making.renderer, window, *control);
                }
            }
            catch (const std::runtime_error&)
            {
                // A class without a registered type.
            }
            making.environment.CloseLayoutWindow();
        }
    if (draw)
        DrawEveryPartAtItsLargest(making.renderer);
    SetMainRenderer(nullptr);
    // The description goes with its input.
    making.factory->SetApplicationDescriptor(nullptr);
    making.environment.TakeSkinSettings();
}

namespace
{
// The description without the skin editor's skin.
RCPtr<LApplicationDescriptor> WithoutEditorSkin(const LApplicationDescriptor& application)
{
    RCPtrArray<LAppSkin> skins;
    for (const RCPtr<LAppSkin>& skin : application.GetSkins())
        if (!skin || !skin->GetName().IsEditorSkin())
            skins.Add(skin);
    RCPtr<LApplicationDescriptor> copy;
    LApplicationDescriptor::Create(copy, application.GetName(), skins);
    copy->SetLocales(application.GetLocales(), application.GetLanguage());
    return copy;
}

// Every line of the string-id header is one the generator writes: nothing of an id began a
// line of its own or ended its literal early.
void RequireHeaderLines(const std::string& header)
{
    size_t start = 0;
    while (start < header.size())
    {
        const size_t end = std::min(header.find('\n', start), header.size());
        const std::string line = header.substr(start, end - start);
        const bool constant =
            line.rfind("StringID SID_", 0) == 0 && line.size() >= 3 && line.compare(line.size() - 3, 3, "\");") == 0;
        Require(line.empty() || constant || line.rfind("//", 0) == 0 || line.rfind("#", 0) == 0 ||
                line.rfind("using ", 0) == 0);
        start = end + 1;
    }
}
}

void SaveAndReadBack(const RCPtr<LApplicationDescriptor>& application, bool compare)
{
    const char* machineRoot = std::getenv("TOLVAR_ROOT");
    // One folder per process: the processes of a fork-mode run share the machine root.
    const fs::path root = fs::path(machineRoot ? machineRoot : fs::temp_directory_path().string()) /
                          ("skin-fuzz-save-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const StringW rootFolder(root.string().c_str());
    HRESULT saved = JsonSkinWriter::SaveApplicationFiles(application, rootFolder, StringW(u"Application.dsc"), true);
    Require(saved == 0 || saved == E_FAIL);
    if (saved == 0)
    {
        std::ifstream file(root / "AppSkins/Application.dsc", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const StringW resources(u"::");
        RCPtr<LApplicationDescriptor> again;
        std::string error;
        if (JsonSkinReader::ReadApplicationDescriptor(again, bytes, resources, &error) != 0)
            std::fprintf(stderr, "the saved description does not read back: %s\n", error.c_str());
        Require(bool(again));
        Require(!compare || SkinTool::DumpApplicationDescriptor(*again, 2, resources) ==
                                SkinTool::DumpApplicationDescriptor(*WithoutEditorSkin(*application), 2, resources));
    }
    fs::remove_all(root);
    std::string header;
    if (JsonSkinStore::MakeStringTablesHeader(*application, header) == 0)
        RequireHeaderLines(header);
}
}
