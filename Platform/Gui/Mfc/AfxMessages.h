#pragma once
// The frame's private messages and the flags of its modal loops.
#include "Platform/Gui/MessageNumbers.h"

// Sent by modal loops to their window while the queue is idle: wParam MSGF_DIALOGBOX, lParam
// the idle count (0 after every message that restarts idle processing). Answer non-zero for
// more idle calls.
constexpr UINT WM_KICKIDLE = 0x036A;
constexpr WPARAM MSGF_DIALOGBOX = 0;

// RunModalLoop flags.
constexpr DWORD MLF_NOIDLEMSG = 0x0001;  // no WM_ENTERIDLE to the parent
constexpr DWORD MLF_NOKICKIDLE = 0x0002; // no WM_KICKIDLE to the window
constexpr DWORD MLF_SHOWONIDLE = 0x0004; // show the window once the queue first goes idle

// A message that does not restart idle processing (the system's caret blink).
constexpr UINT WM_SYSTIMER = 0x0118;
