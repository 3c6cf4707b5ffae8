#pragma once
// The system clipboard over the X CLIPBOARD selection. CF_UNICODETEXT and CF_TEXT (UTF-8 here)
// are offered to other programs as UTF-8 text; a private format (CF_PRIVATEFIRST and up) set
// without data is announced as a target of its own that is never rendered. Text that another
// program owns is read as UTF-8 (or Latin-1) text and handed out in either text format.
// Data blocks are movable global memory (GlobalAlloc); the clipboard owns what it is given.
// The sequence number moves with every change, ours and other programs' alike.
#include "Platform/Files/GlobalMemory.h"
#include "Platform/Core/WinError.h"
#include "Platform/Gui/GuiTypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_PRIVATEFIRST = 0x200;
constexpr UINT CF_PRIVATELAST = 0x2FF;

// Sent to the clipboard's owner: the owner is asked to render a delayed format, and told that
// it no longer owns the clipboard (another program, or an EmptyClipboard, took it).
constexpr UINT WM_RENDERFORMAT = 0x0305;
constexpr UINT WM_RENDERALLFORMATS = 0x0306;
constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;

constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// One opener at a time, process-wide: FALSE (ERROR_ACCESS_DENIED) while it is open.
BOOL OpenClipboard(HWND owner);
// Frees what GetClipboardData made for the opener.
BOOL CloseClipboard();
// Drops the content and makes the opener the owner, taking the X selection; the previous owner
// of ours is sent WM_DESTROYCLIPBOARD first. FALSE when the clipboard is not open or the
// selection cannot be taken.
BOOL EmptyClipboard();
// Owner only (after EmptyClipboard): keeps the block (null announces the format for delayed
// rendering) and returns it; null with ERROR_CLIPBOARD_NOT_OPEN on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
// While open: the block of the format, valid until the clipboard is closed; null when the
// format is not there or cannot be read.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
DWORD GetClipboardSequenceNumber();
