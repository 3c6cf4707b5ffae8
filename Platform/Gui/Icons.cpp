/*
 * Loads PNG images from module resources as icon handles and attaches icons to windows. A load
 * goes through a process-wide cache under its own mutex: a hit returns the stored handle, a miss
 * finds, decodes and stores the image. Setting a window's icon changes its record under the GUI
 * lock, then, with the lock released, publishes one image to the window manager. The cache owns
 * the images; window records only point at them.
 */
#include "Platform/Gui/Icons.h"

#include "Platform/Core/WinError.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/IconParts.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"

#include <X11/Xatom.h>
#include <map>
#include <memory>
#include <png.h>
#include <string>

namespace
{
using namespace Platform::Gui;

// Module, type and name together identify an image, so an icon and a cursor may share an id.
struct ImageKey
{
    HINSTANCE Module;
    std::u16string Type;
    std::u16string Name;
    bool operator<(const ImageKey& other) const
    {
        return std::tie(Module, Type, Name) < std::tie(other.Module, other.Type, other.Name);
    }
};

// Allocated once and never deleted, so code still running while static objects are destroyed can
// lock it.
std::mutex& ImagesLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
// Never destroyed: handles given out stay valid until the process ends.
std::map<ImageKey, std::unique_ptr<HICON__>>& ImagesLocked()
{
    static auto* images = new std::map<ImageKey, std::unique_ptr<HICON__>>;
    return *images;
}

// Turns an integer id into its decimal text, so MAKEINTRESOURCEW(128) and u"128" reach the same
// cache entry. A null name would count as id 0, which is why LoadImageResource refuses it first.
std::u16string NameText(LPCWSTR name)
{
    if (!IS_INTRESOURCE(name))
        return name;
    std::string digits = std::to_string(reinterpret_cast<uintptr_t>(name));
    return std::u16string(digits.begin(), digits.end());
}

// Uses libpng's simplified API: the header read gives the size, the second call fills the pixels.
// On failure the image may be partly filled, and the caller discards it.
bool DecodePng(const void* data, DWORD size, HICON__& image)
{
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&description, data, size))
        return false;
    // The bytes B, G, R, A = 10 20 30 FF (hex) read as the value 0xFF302010.
    description.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory order on this little-endian machine
    image.Width = static_cast<int>(description.width);
    image.Height = static_cast<int>(description.height);
    image.Pixels.resize(static_cast<size_t>(image.Width) * image.Height);
    // Row stride 0 means tightly packed rows, which matches the vector's size.
    if (png_image_finish_read(&description, nullptr, image.Pixels.data(), 0, nullptr))
        return image.Width > 0 && image.Height > 0;
    png_image_free(&description);
    return false;
}

// The window manager's icon of a top-level window: width, height, then the pixels, each a
// 32-bit value carried in a long, as the property's format asks.
void SetXIcon(HWND window, HICON icon)
{
    ThreadState& thread = CurrentThread();
    XConnection* x = OpenConnection(thread);
    unsigned long xWindow = 0;
    {
        // The lock covers only the lookup, since X calls are never made while holding it. A child
        // leaves xWindow at 0 and gets no icon property.
        std::lock_guard<std::mutex> guard(Lock());
        auto record = FindWindowLocked(window);
        if (record && !record->Parent)
            xWindow = record->XWindow;
    }
    if (!x || !xWindow)
        return;
    Atom property = XInternAtom(x->Connection, "_NET_WM_ICON", False);
    if (!icon || icon->Pixels.empty())
    {
        XDeleteProperty(x->Connection, xWindow, property);
        XFlush(x->Connection);
        return;
    }
    std::vector<unsigned long> values{static_cast<unsigned long>(icon->Width),
                                      static_cast<unsigned long>(icon->Height)};
    // Widens each 32-bit pixel to a long. A 2 by 1 icon gives four values: 2, 1 and its two
    // pixels.
    values.insert(values.end(), icon->Pixels.begin(), icon->Pixels.end());
    XChangeProperty(x->Connection, xWindow, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    // Sends the buffered request now instead of at the thread's next exchange with the server.
    XFlush(x->Connection);
}
}

namespace Platform::Gui
{
HICON LoadImageResource(HINSTANCE module, LPCWSTR name, LPCWSTR type)
{
    if (!name)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ImageKey key{module, type, NameText(name)};
    // Held through the decoding as well, so two threads asking for the same image decode it once
    // and get the same handle.
    std::lock_guard<std::mutex> guard(ImagesLock());
    auto found = ImagesLocked().find(key);
    if (found != ImagesLocked().end())
        return found->second.get();
    HRSRC resource = FindResourceW(module, key.Name.c_str(), type);
    if (!resource)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    auto image = std::make_unique<HICON__>();
    // A failed image is not stored, so a later call tries the resource again.
    if (!loaded || !DecodePng(LockResource(loaded), SizeofResource(module, resource), *image))
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The map holds pointers, so later insertions do not move the image behind a handle.
    return (ImagesLocked()[key] = std::move(image)).get();
}

HICON SetWindowIcon(HWND window, WPARAM which, HICON icon)
{
    HICON previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto record = FindWindowLocked(window);
        // Checked before Icons is indexed: it has two slots, 0 and 1. An unknown window or slot
        // changes nothing.
        if (!record || which > ICON_BIG)
            return nullptr;
        previous = record->Icons[which];
        record->Icons[which] = icon;
        // The window manager shows one icon: the big one, else the small one.
        icon = record->Icons[ICON_BIG] ? record->Icons[ICON_BIG] : record->Icons[ICON_SMALL];
    }
    // Called after the guard's scope because SetXIcon takes the same non-recursive lock. Clearing
    // the big icon publishes the small one; with both clear the property is deleted.
    SetXIcon(window, icon);
    return previous;
}

HICON GetWindowIcon(HWND window, WPARAM which)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto record = FindWindowLocked(window);
    return record && which <= ICON_BIG ? record->Icons[which] : nullptr;
}
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name)
{
    return LoadImageResource(module, name, u"ICON");
}

BOOL GetIconSize(HICON icon, SIZE* size)
{
    if (!icon || !size)
        return FALSE;
    *size = {icon->Width, icon->Height};
    return TRUE;
}
