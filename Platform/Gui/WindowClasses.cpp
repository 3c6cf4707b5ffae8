/*
 * Keeps the process's table of window classes, keyed by lower-cased name, and reads or changes a
 * class through its name or one of its windows. Registration fills a shared record that windows
 * then point to, so a change made through one window is seen through the others of its class. Each
 * public call holds the global lock while it touches the table or a record.
 */
#include "Platform/Gui/WindowClasses.h"

#include "Platform/Gui/GuiState.h"
#include "Platform/Text/WideChar.h"

using namespace Platform::Gui;

namespace
{
// Read and advanced only under Lock(), so two threads registering at once get different atoms.
ATOM nextAtom = 0xC000;

// Lower-cases one code unit at a time, so "MyClass" and "MYCLASS" share the key "myclass". Every
// access to the table by key must go through this.
std::u16string KeyOf(LPCWSTR name)
{
    std::u16string key;
    for (const WCHAR* c = name; *c; ++c)
        key.push_back(towlower(*c));
    return key;
}
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    // An atom in place of the name is refused before KeyOf runs, which would otherwise read the
    // small number as a pointer.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !windowClass->lpfnWndProc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(Lock());
    std::u16string key = KeyOf(windowClass->lpszClassName);
    auto& classes = ClassesLocked();
    // The test and the insertion below happen under one lock, so a name cannot be taken in
    // between.
    if (classes.count(key))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto made = std::make_shared<WindowClass>();
    // Keeps the caller's spelling, which GetClassNameW returns; only the key is lower-cased.
    made->Name = windowClass->lpszClassName;
    made->Atom = nextAtom++;
    made->Style = windowClass->style;
    made->Procedure = windowClass->lpfnWndProc;
    made->Instance = windowClass->hInstance;
    made->Cursor = windowClass->hCursor;
    made->Background = windowClass->hbrBackground;
    classes[key] = made;
    return made->Atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto found = FindClassLocked(className);
    if (!found)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (found->Windows > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // The key is rebuilt from the record's own name, so it matches the entry however the class was
    // found.
    ClassesLocked().erase(KeyOf(found->Name.c_str()));
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto found = FindClassLocked(className);
    if (!found || !windowClass)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = {};
    // Members the class record does not hold, such as the icons and the menu name, stay zero.
    windowClass->cbSize = sizeof(WNDCLASSEXW);
    windowClass->style = found->Style;
    windowClass->lpfnWndProc = found->Procedure;
    windowClass->hInstance = found->Instance;
    windowClass->hCursor = found->Cursor;
    windowClass->hbrBackground = found->Background;
    // Points into the class record rather than to a copy, so the caller must not use it after the
    // class is gone.
    windowClass->lpszClassName = found->Name.c_str();
    return TRUE;
}

ULONG_PTR GetClassLongPtrW(HWND handle, int index)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    // A 0 can also be a real value, such as a class without a cursor, so it does not by itself
    // mean failure.
    if (!window)
        return 0;
    switch (index)
    {
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(window->Class->Cursor);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(window->Class->Procedure);
    case GCL_STYLE:
        return window->Class->Style;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

ULONG_PTR SetClassLongPtrW(HWND handle, int index, LONG_PTR value)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
        return 0;
    WindowClass& windowClass = *window->Class;
    ULONG_PTR previous;
    switch (index)
    {
    case GCLP_HCURSOR:
        previous = reinterpret_cast<ULONG_PTR>(windowClass.Cursor);
        windowClass.Cursor = reinterpret_cast<HCURSOR>(value);
        return previous;
    case GCLP_WNDPROC:
        previous = reinterpret_cast<ULONG_PTR>(windowClass.Procedure);
        windowClass.Procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GCL_STYLE:
        previous = windowClass.Style;
        windowClass.Style = static_cast<UINT>(value);
        return previous;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

int GetClassNameW(HWND handle, LPWSTR name, int capacity)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window || !name || capacity <= 0)
        return 0;
    // Leaves room for the terminator: "Button" with a capacity of 5 gives "Butt" and returns 4. A
    // capacity of 1 gives an empty string and returns 0.
    size_t count = std::min<size_t>(window->Class->Name.size(), static_cast<size_t>(capacity - 1));
    window->Class->Name.copy(name, count);
    // The string's copy does not add a terminator.
    name[count] = 0;
    return static_cast<int>(count);
}
