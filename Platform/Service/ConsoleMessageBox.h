#pragma once
// Message boxes of a program without a display (the service): the caption and the text go to
// standard error, and the box answers as its default button would. A library of its own
// (platform_console_messagebox), so that a program with windows never links it beside the
// window substitute's message boxes.
#include "Platform/Core/ThreadMessages.h" // HWND

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

// One line, "CAPTION: TEXT"; IDOK.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
