#pragma once
// The ASIO driver's COM identity: one class, whose id is also the interface id hosts ask
// for, the name of the driver key in the registry and the stem of the control panel's
// window class.
#include "Platform/Base/WinDef.h"

// {BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}
constexpr CLSID CLSID_PellamASIO = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};
constexpr char16_t kPellamASIOClassName[] = u"PellamASIO";
constexpr char16_t kControlPanelWindowClass[] = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
