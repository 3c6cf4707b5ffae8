#pragma once
// The process's main renderer: the one fonts and text layout are measured with. The frame sets
// it to its main window's renderer; programs and tests that draw without a frame set their own.
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"

namespace VX
{
// Null until one is set.
RCPtr<LMeasurementRenderer> GetMainRenderer();
void SetMainRenderer(const RCPtr<LMeasurementRenderer>& renderer);
}
