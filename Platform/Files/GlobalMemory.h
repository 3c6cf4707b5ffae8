#pragma once
// Movable global memory blocks (GlobalAlloc and its kin), as image decoding from memory takes
// them: a block is named by its handle and reached through GlobalLock. Only movable blocks
// exist here; a fixed one (a handle that is its own address) fails with ERROR_NOT_SUPPORTED.
#include "Platform/Core/Handles.h"

using HGLOBAL = void*;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null on failure. The content is undefined unless GMEM_ZEROINIT is given.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address, valid until its last GlobalUnlock; null for a bad handle.
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS once it is unlocked.
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the handle on failure (as Windows answers).
HGLOBAL GlobalFree(HGLOBAL block);
