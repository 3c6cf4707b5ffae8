#pragma once
// The real-time trace, as the driver records its stages into it (see RealtimeTrace.h).
#include "Platform/Core/RealtimeTrace.h"
