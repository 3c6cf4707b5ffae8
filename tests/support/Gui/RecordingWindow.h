#pragma once
// Top-level test windows whose procedure writes down every message it gets, in order.
#include "Platform/Gui/WindowCreation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport::Gui
{
struct RecordedMessage
{
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // A window of the recorder's class (with double clicks) at the rectangle, in screen
    // coordinates; null when it cannot be made.
    HWND Create(const RECT& at, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0,
                HWND owner = nullptr);
    // A child window at the rectangle, in the parent's client coordinates.
    HWND CreateChild(HWND parent, const RECT& at);

    // The test's own handling of a message: an answer, or nothing for the default processing.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> Handler;

    // What was recorded, of the given messages only (all when empty), and forgets it all.
    std::vector<RecordedMessage> Take(const std::vector<UINT>& only = {});
    const std::vector<RecordedMessage>& All() const { return mRecorded; }
    const std::u16string& ClassName() const { return mClassName; }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::u16string mClassName;
    std::vector<RecordedMessage> mRecorded;
    std::vector<HWND> mWindows;
};
}
