/*
 * Loads a skin description, makes one top-level control of it and writes its picture as a PNG
 * file. RenderSkinControl prepares the factory, the headless environment and the main renderer,
 * then hands over to DrawControl, which makes, measures and checks the control; DrawOffscreen
 * paints the window that holds it and reads the pixels back. The main renderer and the part lists
 * of LVisualPart are shared state outside these functions: the renderer is set before the control
 * is made and cleared afterwards, also when an exception was caught. Each refusal returns E_FAIL
 * with its reason in `error`, before the PNG is begun.
 */
#include "Programs/SkinTool/SkinRender.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/ImageDecoders.h"
#include "Platform/Imaging/PngWriter.h"
#include "Programs/SkinTool/QuotedText.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderContextInfo.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"

#include <cmath>
#include <new>
#include <set>
#include <vector>

namespace SkinTool
{
using namespace VX;

namespace
{
// The surface's pixels as straight 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadPixels(const LGDIRendererOffscreenSurface& surface, int32_t width, int32_t height)
{
    // Both factors are widened before they are multiplied, so that the product is not computed in
    // 32 bits.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            Gdiplus::Color color;
            surface.GetBitmap()->GetPixel(x, y, &color);
            // Rows follow each other without padding: with a width of 100, the pixel x = 5, y = 2
            // lands at index 205.
            pixels[size_t(y) * size_t(width) + size_t(x)] = color.GetValue();
        }
    return pixels;
}

// The first control of the tree (the control, then its sub-controls depth first) whose class
// the factory cannot make; null when it can make them all.
const LControlDescriptor* FindUnmadeClass(const LControlFactory& factory, const LControlDescriptor& top)
{
    // Holds the classes already found makeable, so that a class used by many controls is looked up
    // once.
    std::set<StringW> known;
    auto makeable = [&](const LControlDescriptor& control) {
        if (known.count(control.GetClassName()) > 0)
            return true;
        try
        {
            LControlFactory::CreateFunction function;
            // The lookup reports an unknown class by throwing; the function it hands out is
            // dropped, as only its existence matters and no control is made here.
            factory.GetControlCreateFunction(control.GetClassName(), function);
        }
        catch (const std::exception&)
        {
            return false;
        }
        known.insert(control.GetClassName());
        return true;
    };
    if (!makeable(top))
        return &top;
    // The walk below visits sub-controls only, hence the separate check of `top` above. It has no
    // early stop, so `!unmade` keeps the first find and spares further lookups. The result points
    // into the descriptor tree, which the caller must keep alive while using it.
    const LControlDescriptor* unmade = nullptr;
    ForEachSubControl(top, [&](const LControlDescriptor&, const LControlDescriptor& control, uint32_t) {
        if (!unmade && !makeable(control))
            unmade = &control;
    });
    return unmade;
}

std::string Quoted(const StringW& text)
{
    return QuotedText(text.ToNarrow().GetString());
}

// Makes the control in the environment's layout window, and draws it there at its own size into
// the PNG file.
HRESULT DrawControl(LControlFactory& factory, LHeadlessEnvironment& environment, const RCPtr<LGDIRenderer>& renderer,
                    const StringW& controlName, const std::string& pngPath, std::string& error)
{
    // The window the control is laid out in while it is made.
    const RCPtr<LRootWindow>& window = environment.OpenLayoutWindow(renderer);
    RCPtr<LControl> control = factory.CreateControl(controlName, window, nullptr);
    if (!control)
    {
        error = "the control could not be made";
        return E_FAIL;
    }
    const RectT<double> rect = control->GetRect();
    // Rounded up so that a partly covered last column or row is kept: a width of 120.2 gives 121
    // pixels.
    const double width = std::ceil(rect.width), height = std::ceil(rect.height);
    // Written as a negated condition so that a NaN size, for which each comparison is false, is
    // refused too.
    if (!(width >= 1 && height >= 1))
    {
        error = "the control has no size of its own";
        return E_FAIL;
    }
    // What could not be read back as an image is not drawn: the pixels would take gigabytes.
    if (width > Platform::Imaging::kMaxDecodedSide || height > Platform::Imaging::kMaxDecodedSide ||
        !Platform::Imaging::WithinDecodingLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    {
        // Capped before the conversion, since a double beyond the range of uint64_t has no defined
        // result there; an infinite width is reported as 1000000000000000.
        error = "the control is " + std::to_string(static_cast<uint64_t>(std::min(width, 1e15))) + " x " +
                std::to_string(static_cast<uint64_t>(std::min(height, 1e15))) +
                " pixels, more than an image may have (" + std::to_string(Platform::Imaging::kMaxDecodedSide) +
                " a side, " + std::to_string(Platform::Imaging::kMaxDecodedPixels) + " in all)";
        return E_FAIL;
    }
    // The checks above bound both sides, so these conversions are made only for sizes an image may
    // have.
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    std::vector<uint32_t> pixels;
    window->SetWindowRect({0, 0, w, h});
    window->SetRootControl(control);
    // The list may already hold entries from earlier drawing. With 2 before and 3 after, the entry
    // at index 2 is the first one this drawing added, and the one reported below.
    const size_t undrawnBefore = LVisualPart::GetUndrawnParts().size();
    if (DrawOffscreen(renderer, window, w, h, pixels) < 0)
    {
        error = "the control could not be drawn";
        return E_FAIL;
    }
    // A picture without a part that could not get its memory is no picture of the control.
    if (LVisualPart::GetUndrawnParts().size() > undrawnBefore)
    {
        const LVisualPart::UndrawnPart& part = LVisualPart::GetUndrawnParts()[undrawnBefore];
        error = "the part " + Quoted(part.name) + " could not be drawn: " + part.why;
        return E_FAIL;
    }
    if (!Platform::Imaging::WriteArgbPng(pngPath, pixels.data(), w, h))
    {
        error = "the PNG file could not be written";
        return E_FAIL;
    }
    return S_OK;
}
}

// `pixels` is assigned only on success; a failure leaves the caller's vector as it was.
HRESULT DrawOffscreen(const RCPtr<LGDIRenderer>& renderer, const RCPtr<LRootWindow>& window, int32_t width,
                      int32_t height, std::vector<uint32_t>& pixels)
{
    RCPtr<LRenderContextInfo> context;
    if (renderer->InitRenderContextInfo({0, 0, width, height}, nullptr, /*offscreen*/ true, context) < 0 || !context)
        return E_FAIL;
    RectList region;
    // The region covers the whole surface, so the paint is not limited to a part of the window.
    region.AddRect(EdgeRect{0, 0, width, height});
    renderer->RenderStart(context);
    window->Paint(region);
    renderer->RenderFinish(context);
    // The renderer hands out the general context type, while the surface to read belongs to the
    // GDI one. The pixels are copied while `context` still holds that surface, and only after
    // RenderFinish.
    auto* gdiContext = dynamic_cast<LGDIRenderContextInfo*>(context.Get());
    if (!gdiContext || !gdiContext->mFrontSurface)
        return E_FAIL;
    pixels = ReadPixels(*gdiContext->mFrontSurface, width, height);
    return S_OK;
}

HRESULT RenderSkinControl(const StringW& source, const StringW& controlName, const std::string& pngPath,
                          std::string& error, std::vector<std::string>& leftOut, std::vector<std::string>& passedOver)
{
    // Must come before the factory is created, which copies the source root at that moment. "::"
    // names no folder, so the root is left alone.
    if (!(source == u"::"))
        SkinUtils::SetSkinSourceRoot(source);
    RCPtr<LControlFactory> factory = LControlFactory::Create(source);
    if (factory->LoadApplicationDescriptor(source, kLcidEnglish) < 0)
    {
        error = "no skin description could be loaded: " + factory->GetLoadError();
        return E_FAIL;
    }
    // Handed over before the later checks, so the caller learns of these files even when the
    // rendering then fails.
    passedOver = factory->GetPassedOverFiles();
    // A negative index means that no skin is current; the first one is taken then.
    if (factory->GetCurrentSkinIndex() < 0)
        factory->SetCurrentSkinIndex(0);
    LHeadlessEnvironment environment(factory);
    if (environment.Start() < 0)
    {
        error = "the control types could not be registered";
        return E_FAIL;
    }
    const RCPtr<LControlDescriptor> descriptor = factory->GetControlDescriptor(controlName);
    if (!descriptor)
    {
        error = "the current skin has no top-level control of that name";
        return E_FAIL;
    }
    // Runs after the environment has started, as that registers the control types the lookup
    // needs. Checking the whole tree first lets the error name both the class and the control.
    if (const LControlDescriptor* unmade = FindUnmadeClass(*factory, *descriptor))
    {
        error = "the class " + Quoted(unmade->GetClassName()) + " of the control " + Quoted(unmade->GetControlName()) +
                " cannot be made: this tool makes the framework's control classes only";
        return E_FAIL;
    }
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer);
    SetMainRenderer(renderer);
    // Stays a failure when an exception cuts the drawing short.
    HRESULT result = E_FAIL;
    try
    {
        result = DrawControl(*factory, environment, renderer, controlName, pngPath, error);
    }
    catch (const std::bad_alloc&)
    {
        error = "there is not enough memory to make and draw the control";
    }
    catch (const std::exception& failed)
    {
        error = std::string("the control could not be made or drawn: ") + failed.what();
    }
    // Reached after success, failure and a caught exception alike, so neither the layout window
    // nor the main renderer outlives the attempt.
    environment.CloseLayoutWindow();
    SetMainRenderer(nullptr);
    // Images are reported only for a picture that was written; the lines are appended to what
    // `leftOut` already holds.
    if (result >= 0)
        for (const LVisualPart::UnreadImage& image : LVisualPart::GetUnreadImages())
            leftOut.push_back(std::string(image.name.ToNarrow().GetString()) + ": " + image.why);
    return result;
}
}
