#pragma once
// The control types of the control panel's device screens, registered by the application's
// start-up after the framework's: the main control, the driver-properties panel, the device
// view, and the sample-rate and buffer-size panels, in that order.
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"

const std::vector<VX::ControlTypeRow>& DeviceScreenTypes();
