/*
 * Gives each recorder a window class of its own and leads the messages of its windows back to it
 * through a pointer kept in GWLP_USERDATA. Create passes the recorder to CreateWindowExW, and
 * Procedure stores it at WM_NCCREATE. From then on a message is logged first and then answered by
 * Handler or by the default processing.
 */
#include "tests/support/Gui/RecordingWindow.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/WindowClasses.h"

#include <algorithm>
#include <string>

namespace TestSupport::Gui
{
MessageRecorder::MessageRecorder()
{
    static int made = 0;
    // The counter keeps class names apart when several recorders live in one process:
    // "TolvarRecordingWindow1", then "TolvarRecordingWindow2".
    std::string name = "TolvarRecordingWindow" + std::to_string(++made);
    mClassName.assign(name.begin(), name.end());
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = mClassName.c_str();
    RegisterClassExW(&windowClass);
}

MessageRecorder::~MessageRecorder()
{
    for (HWND window : mWindows)
        if (IsWindow(window))
        {
            // With the pointer cleared first, the messages of the destruction go straight to
            // DefWindowProcW and reach neither the log nor Handler.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    UnregisterClassW(mClassName.c_str(), nullptr);
}

HWND MessageRecorder::Create(const RECT& at, DWORD style, DWORD exStyle, HWND owner)
{
    HWND window = CreateWindowExW(exStyle, mClassName.c_str(), u"recording", style, at.left, at.top, at.right - at.left,
                                  at.bottom - at.top, owner, nullptr, nullptr, this);
    if (window)
        mWindows.push_back(window);
    return window;
}

HWND MessageRecorder::CreateChild(HWND parent, const RECT& at)
{
    return Create(at, WS_CHILD | WS_VISIBLE, 0, parent);
}

std::vector<RecordedMessage> MessageRecorder::Take(const std::vector<UINT>& only)
{
    std::vector<RecordedMessage> taken;
    for (const RecordedMessage& recorded : mRecorded)
        if (only.empty() || std::find(only.begin(), only.end(), recorded.Message) != only.end())
            taken.push_back(recorded);
    mRecorded.clear();
    return taken;
}

LRESULT MessageRecorder::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* recorder = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!recorder)
        return DefWindowProcW(window, message, wParam, lParam);
    // Logged before Handler runs, so messages that Handler itself sends to these windows come
    // after the one that caused them.
    recorder->mRecorded.push_back({window, message, wParam, lParam});
    if (recorder->Handler)
        if (std::optional<LRESULT> answer = recorder->Handler(window, message, wParam, lParam))
            return *answer;
    return DefWindowProcW(window, message, wParam, lParam);
}
}
