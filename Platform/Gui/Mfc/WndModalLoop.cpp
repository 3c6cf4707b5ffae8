// A window's modal loop: it takes and dispatches the thread's messages until the window ends
// it, and gives the window idle time through WM_KICKIDLE while the queue is empty.
#include "Platform/Gui/Mfc/WinApp.h"
#include "Platform/Gui/WindowState.h"

int CWnd::RunModalLoop(DWORD flags)
{
    bool idle = true;
    LONG count = 0;
    // A window that is already visible is not shown again.
    bool showOnIdle = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND parent = ::GetParent(m_hWnd);
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    MSG* message = AfxGetCurrentMessage();
    auto show = [&] {
        if (showOnIdle)
        {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            showOnIdle = false;
        }
    };
    for (;;)
    {
        // Each round without a message sends WM_KICKIDLE with the next count: 0, 1, 2 and so on.
        // An answer of 0 ends the idle work, and the parent hears WM_ENTERIDLE only in round 0.
        while (idle && !PeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE))
        {
            show();
            if (!(flags & MLF_NOIDLEMSG) && parent && count == 0)
                SendMessageW(parent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            if ((flags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, count++))
                idle = false;
        }
        // Reached with a message waiting or with idle work finished; in the second case the pump
        // waits for the next message.
        do
        {
            if (!ContinueModal())
            {
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return m_nModalResult;
            }
            if (!AfxPumpMessage())
            {
                PostQuitMessage(static_cast<int>(message->wParam));
                return -1;
            }
            // These messages show the window even if the queue has not been empty yet.
            if (message->message == WM_SYSTIMER || message->message == WM_SYSKEYDOWN)
                show();
            // The message just dispatched may have called EndModalLoop, so the flag is tested
            // again before more are taken.
            if (!ContinueModal())
            {
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return m_nModalResult;
            }
            if (AfxIsIdleMessage(message))
            {
                idle = true;
                count = 0;
            }
        } while (PeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CWnd::EndModalLoop(int result)
{
    m_nModalResult = result;
    if (m_nFlags & WF_CONTINUEMODAL)
    {
        m_nFlags &= ~WF_CONTINUEMODAL;
        // An empty message wakes a loop that is waiting in the pump, so that it notices the
        // cleared flag.
        PostMessage(WM_NULL);
    }
}

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE;
}
