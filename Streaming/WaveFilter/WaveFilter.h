#pragma once
// The wave filters' own dispatch and automation: filter create and close (a FilterInstance
// listed among the device's streaming filters), the component id and format proposals, and
// the pin-capabilities event the device raises when formats change.
#include "Platform/Ks/Ks.h"

extern const KSFILTER_DISPATCH WaveFilterDispatch;
extern const KSAUTOMATION_TABLE WaveFilterAutomation;

// Whether any pin of the wave filter streams (its stream object runs).
bool IsWaveFilterRunning(PKSFILTER filter);
