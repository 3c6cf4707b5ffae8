#pragma once
// Job 3 of the driver replacer: before Windows 6.2, the whole device tree is enumerated again
// from its root, so that devices the system keeps as phantoms are found anew.

// 0 from Windows 6.2 on, where nothing is done; else 0 when the root was found and
// re-enumerated, -1 when either failed. Logs nothing.
int ReenumeratePhantomDevices();
