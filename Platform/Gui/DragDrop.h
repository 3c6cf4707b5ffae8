#pragma once
// Dropping files on a window, as OLE drag and drop offers it: a window registers a drop target,
// which is told when a drag enters, moves over, leaves or drops on it, and reads the dragged
// file list (CF_HDROP) from the data object. Under X the drags are XDND's: another program's
// "text/uri-list" of local files becomes the file list, with full names. The target is called
// on the thread that owns the window, while that thread handles its X events.
#include "Platform/Com/Unknwn.h"
#include "Platform/Gui/GuiTypes.h"

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_HDROP = 15;
struct HDROP__;
using HDROP = HDROP__*;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);

// {0000010E-0000-0000-C000-000000000046}
constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000122-0000-0000-C000-000000000046}
constexpr IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct POINTL
{
    LONG x;
    LONG y;
};

struct FORMATETC
{
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// A CF_HDROP medium's hGlobal is the HDROP; ReleaseStgMedium frees it.
struct STGMEDIUM
{
    DWORD tymed;
    void* hGlobal;
    IUnknown* pUnkForRelease;
};

class IDataObject : public IUnknown
{
public:
    // CF_HDROP in TYMED_HGLOBAL; DV_E_FORMATETC for anything else.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;

protected:
    ~IDataObject() = default;
};

class IDropTarget : public IUnknown
{
public:
    // Points are screen coordinates; `effect` holds the effects the source offers and receives
    // the one the target would perform.
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// The target of drops on the window (a reference is held until it is revoked or the window is
// destroyed). DRAGDROP_E_INVALIDHWND for a window of another thread or none;
// DRAGDROP_E_ALREADYREGISTERED when it has one.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);
// With index 0xFFFFFFFF the number of files; with a null buffer the length of the index's name
// (without the terminating zero); else the characters copied (at most size - 1, zero added).
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
void ReleaseStgMedium(STGMEDIUM* medium);
