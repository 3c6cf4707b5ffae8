#include "Programs/SkinTool/SkinRender.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/PngWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderContextInfo.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"

#include <cmath>
#include <vector>

namespace SkinTool
{
using namespace VX;

namespace
{
// The surface's pixels as straight 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadPixels(const LGDIRendererOffscreenSurface& surface, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            Gdiplus::Color color;
            surface.GetBitmap()->GetPixel(x, y, &color);
            pixels[size_t(y) * size_t(width) + size_t(x)] = color.GetValue();
        }
    return pixels;
}

// Draws the window's tree into an offscreen context of the renderer and reads it back.
HRESULT Draw(const RCPtr<LGDIRenderer>& renderer, const RCPtr<LRootWindow>& window, int32_t width, int32_t height,
             std::vector<uint32_t>& pixels)
{
    RCPtr<LRenderContextInfo> context;
    if (renderer->InitRenderContextInfo({0, 0, width, height}, nullptr, /*offscreen*/ true, context) < 0 || !context)
        return E_FAIL;
    RectList region;
    region.AddRect(EdgeRect{0, 0, width, height});
    renderer->RenderStart(context);
    window->Paint(region);
    renderer->RenderFinish(context);
    auto* gdiContext = dynamic_cast<LGDIRenderContextInfo*>(context.Get());
    if (!gdiContext || !gdiContext->mFrontSurface)
        return E_FAIL;
    pixels = ReadPixels(*gdiContext->mFrontSurface, width, height);
    return S_OK;
}
}

HRESULT RenderSkinControl(const StringW& source, const StringW& controlName, const std::string& pngPath,
                          std::string& error)
{
    if (!(source == u"::"))
        SkinUtils::SetSkinSourceRoot(source);
    RCPtr<LControlFactory> factory = LControlFactory::Create(source);
    if (factory->LoadApplicationDescriptor(source, kLcidEnglish) < 0)
    {
        error = "no skin description could be loaded: " + factory->GetLoadError();
        return E_FAIL;
    }
    if (factory->GetCurrentSkinIndex() < 0)
        factory->SetCurrentSkinIndex(0);
    LHeadlessEnvironment environment(factory);
    if (environment.Start() < 0)
    {
        error = "the control types could not be registered";
        return E_FAIL;
    }
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer);
    SetMainRenderer(renderer);
    // The window the control is laid out in while it is made.
    RCPtr<LRootWindow> window = environment.OpenLayoutWindow(renderer);
    HRESULT result = E_FAIL;
    RCPtr<LControl> control = factory->CreateControl(controlName, window, nullptr);
    if (!control)
        error = "the current skin has no top-level control of that name, or its type is not registered";
    else
    {
        const RectT<double> rect = control->GetRect();
        const auto width = static_cast<int32_t>(std::ceil(rect.width)),
                   height = static_cast<int32_t>(std::ceil(rect.height));
        std::vector<uint32_t> pixels;
        if (width <= 0 || height <= 0)
            error = "the control has no size of its own";
        else if (window->SetWindowRect({0, 0, width, height}), window->SetRootControl(control),
                 Draw(renderer, window, width, height, pixels) < 0)
            error = "the control could not be drawn";
        else if (!Platform::Imaging::WriteArgbPng(pngPath, pixels.data(), width, height))
            error = "the PNG file could not be written";
        else
            result = S_OK;
    }
    environment.CloseLayoutWindow();
    SetMainRenderer(nullptr);
    return result;
}
}
