#pragma once
// Whether the processor has SSE, asked once while the library initialises; the audio buffer
// helpers take their vector paths only when it has.
namespace VX
{
// CPUID leaf 1, EDX bit 25.
bool HasSSE();
// The answer HasSSE gave during static initialisation.
bool ProcessorHasSSE();
}
