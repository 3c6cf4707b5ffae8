#pragma once
// One pushed renderer state for the length of a scope: pushed as its ClipSpec asks (a saved
// state, a clip rectangle or a translation) and popped when the scope ends, also when the
// code inside raises.
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace VX
{
struct ClipSpec
{
    enum Flavour : int32_t
    {
        kSaveState = 0,
        kClipRect = 1,
        kTranslation = 2,
    };

    int32_t flavour = kSaveState;
    RectT<double> frame;        // kClipRect: the new coordinate frame
    RectT<double> clip;         // kClipRect: the clip rectangle
    RCPtr<LStencil> stencil;    // kClipRect: null for none
    bool relative = false;      // kClipRect: PushClipRect's flag
    PointT<double> translation; // kTranslation: the offset
};

class CAutoClip
{
public:
    // Raises "Runtime Error" for an unknown flavour, having pushed nothing.
    CAutoClip(const RCPtr<LRenderer>& renderer, const ClipSpec& clipSpec);
    ~CAutoClip();
    CAutoClip(const CAutoClip&) = delete;
    CAutoClip& operator=(const CAutoClip&) = delete;

private:
    const RCPtr<LRenderer> mRenderer;
};
}
