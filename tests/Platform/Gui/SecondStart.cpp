// A second start of a program, as the tests run it beside a window of theirs: finds the window
// of the class in another process of this user (or served in a folder given), brings it to the
// front (restored when minimised; its last active pop-up to the front and activated, or the
// window itself when it has none) and hands it a text with WM_COPYDATA code 1125, the text's
// zero included unless told otherwise.
//
//   second-start CLASS TEXT [--no-zero] [--folder FOLDER]
//
// Prints the window's answer. Exit codes: 0 handed over, 2 no window found, 3 the hand-over
// failed (last error printed).
#include "Platform/Core/WinError.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    std::string className = argv[1];
    std::string text = argv[2];
    bool zero = true;
    std::string folder;
    for (int i = 3; i < argc; ++i)
    {
        std::string option = argv[i];
        if (option == "--no-zero")
            zero = false;
        else if (option == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else
            return 64;
    }
    std::u16string wideClass(className.begin(), className.end());
    HWND window = folder.empty() ? FindWindowW(wideClass.c_str(), nullptr)
                                 : Platform::ReachWindowOfClassIn(folder, wideClass.c_str());
    if (!window)
        return 2;
    HWND popup = GetLastActivePopup(window);
    BringWindowToTop(window);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    if (popup != window)
        BringWindowToTop(popup);
    SetForegroundWindow(popup);
    COPYDATASTRUCT copy{1125, static_cast<DWORD>(text.size() + (zero ? 1 : 0)), text.data()};
    SetLastError(ERROR_SUCCESS);
    LRESULT answer = SendMessageW(window, WM_COPYDATA, 1125, reinterpret_cast<LPARAM>(&copy));
    DWORD error = GetLastError();
    std::cout << answer << std::endl;
    if (error != ERROR_SUCCESS)
    {
        std::cout << "error " << error << std::endl;
        return 3;
    }
    return 0;
}
