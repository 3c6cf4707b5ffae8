/*
 * Pushes one renderer state in the constructor and pops one in the destructor, so that nested
 * scopes unwind in reverse order.
 */
#include "ZIZizuzorir/Renderer/AutoClip.h"

namespace VX
{
CAutoClip::CAutoClip(const RCPtr<LRenderer>& renderer, const ClipSpec& clipSpec) : mRenderer(renderer)
{
    switch (clipSpec.flavour)
    {
    case ClipSpec::kSaveState:
        mRenderer->PushState();
        break;
    case ClipSpec::kClipRect:
        mRenderer->PushClipRect(clipSpec.frame, clipSpec.clip, clipSpec.stencil, clipSpec.relative);
        break;
    case ClipSpec::kTranslation:
        mRenderer->PushTranslation(clipSpec.translation);
        break;
    default:
        // Throwing from the constructor means the destructor never runs, so no PopState goes
        // unmatched.
        VX_THROW_RUNTIME_ERROR("Unknown PushClip flavor");
    }
}

CAutoClip::~CAutoClip()
{
    mRenderer->PopState();
}
}
