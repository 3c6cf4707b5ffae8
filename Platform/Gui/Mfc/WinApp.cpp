/*
 * Runs a thread's message loop and decides when idle work is due. Run peeks for messages, calls
 * OnIdle while there are none, then pumps: a message is offered to PreTranslateMessage first, and
 * is translated and dispatched only if nobody took it. The application pointer is shared by all
 * threads, while the thread object is kept per thread. A thread without an object gets the same
 * loop steps through the Afx functions, with thread-local loose state in place of the object's
 * members.
 */
#include "Platform/Gui/Mfc/WinApp.h"

#include <atomic>

namespace
{
std::atomic<CWinApp*> application{nullptr};
thread_local CWinThread* threadObject = nullptr;

// The loop state of a thread without a thread object.
thread_local MSG looseMessage{};
thread_local POINT looseCursor{-1, -1};
thread_local UINT looseLastMessage = 0;

// True restarts idle work. Two WM_MOUSEMOVE in a row at (10, 20) give true, then false; a
// WM_NCMOUSEMOVE at the same point gives true again, because the message number differs.
bool Idle(const MSG& message, POINT& lastCursor, UINT& lastMessage)
{
    if (message.message == WM_MOUSEMOVE || message.message == WM_NCMOUSEMOVE)
    {
        bool same = message.pt.x == lastCursor.x && message.pt.y == lastCursor.y && message.message == lastMessage;
        lastCursor = message.pt;
        lastMessage = message.message;
        if (same)
            return false;
    }
    return message.message != WM_PAINT && message.message != WM_SYSTIMER;
}

BOOL PreTranslateInWindows(MSG* message)
{
    for (HWND window = message->hwnd; window;)
    {
        if (CWnd* object = CWnd::FromHandlePermanent(window); object && object->PreTranslateMessage(message))
            return TRUE;
        // Climbs only from child windows: for a top-level window GetParent can return the owner,
        // which must not see the message.
        window = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    }
    return FALSE;
}

BOOL Pump(MSG& message, CWinThread* thread)
{
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0)
        return FALSE;
    // A failed retrieval dispatches nothing but keeps the loop running, since FALSE would mean
    // WM_QUIT.
    if (got < 0)
        return TRUE;
    if (!(thread ? thread->PreTranslateMessage(&message) : PreTranslateInWindows(&message)))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return TRUE;
}
}

CWinThread::CWinThread()
{
    // The first object made on a thread stays registered; later ones do not replace it.
    if (!threadObject)
        threadObject = this;
}

CWinThread::~CWinThread()
{
    if (threadObject == this)
        threadObject = nullptr;
}

int CWinThread::ExitInstance()
{
    return static_cast<int>(m_msgCur.wParam);
}

int CWinThread::Run()
{
    bool idle = true;
    LONG count = 0;
    for (;;)
    {
        // If OnIdle answers non-zero for counts 0 and 1 and zero for 2, it is called three times;
        // PumpMessage then blocks until a message comes.
        while (idle && !PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(count++))
                idle = false;
        do
        {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur))
            {
                idle = true;
                count = 0;
            }
        } while (PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* message)
{
    return PreTranslateInWindows(message);
}

BOOL CWinThread::PumpMessage()
{
    return Pump(m_msgCur, this);
}

BOOL CWinThread::IsIdleMessage(MSG* message)
{
    return Idle(*message, m_ptCursorLast, m_nMsgLast) ? TRUE : FALSE;
}

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName)
{
    application.store(this);
}

CWinApp::~CWinApp()
{
    CWinApp* self = this;
    // Clears the pointer only if it still names this object, so a later application object stays
    // registered.
    application.compare_exchange_strong(self, nullptr);
}

CWinApp* AfxGetApp()
{
    return application.load();
}

CWinThread* AfxGetThread()
{
    return threadObject;
}

BOOL AfxPumpMessage()
{
    if (CWinThread* thread = AfxGetThread())
        return thread->PumpMessage();
    return Pump(looseMessage, nullptr);
}

BOOL AfxIsIdleMessage(MSG* message)
{
    if (CWinThread* thread = AfxGetThread())
        return thread->IsIdleMessage(message);
    return Idle(*message, looseCursor, looseLastMessage) ? TRUE : FALSE;
}

MSG* AfxGetCurrentMessage()
{
    if (CWinThread* thread = AfxGetThread())
        return &thread->m_msgCur;
    return &looseMessage;
}

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    if (!app->InitApplication() || !app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
