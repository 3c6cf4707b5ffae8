/*
 * Holds one shared renderer pointer in a function-local static, null until first set and replaced
 * by each later call.
 */
#include "ZIZizuzorir/Renderer/MainRenderer.h"

namespace VX
{
namespace
{
RCPtr<LMeasurementRenderer>& MainRenderer()
{
    static RCPtr<LMeasurementRenderer> renderer;
    return renderer;
}
}

RCPtr<LMeasurementRenderer> GetMainRenderer()
{
    return MainRenderer();
}

void SetMainRenderer(const RCPtr<LMeasurementRenderer>& renderer)
{
    MainRenderer() = renderer;
}
}
