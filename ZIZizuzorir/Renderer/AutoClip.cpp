#include "ZIZizuzorir/Renderer/AutoClip.h"

namespace VX
{
CAutoClip::CAutoClip(const RCPtr<LRenderer>& renderer, const ClipSpec& spec) : mRenderer(renderer)
{
    switch (spec.flavour)
    {
    case ClipSpec::kSaveState:
        mRenderer->PushState();
        break;
    case ClipSpec::kClipRect:
        mRenderer->PushClipRect(spec.frame, spec.clip, spec.stencil, spec.relative);
        break;
    case ClipSpec::kTranslation:
        mRenderer->PushTranslation(spec.translation);
        break;
    default:
        VX_THROW_RUNTIME_ERROR("Unknown PushClip flavor");
    }
}

CAutoClip::~CAutoClip()
{
    mRenderer->PopState();
}
}
