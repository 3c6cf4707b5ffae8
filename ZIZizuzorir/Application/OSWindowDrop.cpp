// The native window as the drop target of file lists: the names of the files dragged over it
// become the root window's drag data, and the root window decides which control takes them.
// Only copying is ever reported.
#include "ZIZizuzorir/Application/OSWindow.h"

#include <vector>

namespace VX
{
HRESULT OSWindow::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget)
    {
        *ppv = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG OSWindow::AddRef()
{
    return ++mDropRefCount;
}

ULONG OSWindow::Release()
{
    // The window object goes with its window, which also ends its registration.
    return mDropRefCount > 0 ? --mDropRefCount : 0;
}

HRESULT OSWindow::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    RCPtr<DragData> names(new DragData);
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data && SUCCEEDED(data->GetData(&format, &medium)))
    {
        auto drop = static_cast<HDROP>(medium.hGlobal);
        UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i)
        {
            // Each name whole, however long: a cut name could name another file.
            UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0)
                continue;
            std::vector<WCHAR> name(length + 1);
            if (DragQueryFileW(drop, i, name.data(), length + 1) == length)
                names->AddString(StringW(name.data()));
        }
        ReleaseStgMedium(&medium);
    }
    // Every drag starts afresh, one without files too: it must not be answered with what an
    // earlier drop was given.
    if (mRootWindow)
        mRootWindow->SetDragData(names);
    return S_OK;
}

HRESULT OSWindow::DragOver(DWORD, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    PointT<int32_t> client;
    ScreenToClient(client, {point.x, point.y});
    bool accepted = mRootWindow && mRootWindow->DragOver(client);
    *effect = accepted ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT OSWindow::DragLeave()
{
    if (mRootWindow)
        mRootWindow->DragLeave();
    return S_OK;
}

HRESULT OSWindow::Drop(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    bool taken = mRootWindow && mRootWindow->Drop() == 0;
    *effect = taken ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
}
}
