#pragma once
// MFC's thread and application objects: the message loop with its idle protocol. Run calls
// OnIdle(count) while the queue is empty and OnIdle answers non-zero, the count growing from
// 0; the count restarts at 0 after every message except WM_PAINT, WM_SYSTIMER and a mouse
// move that did not move the pointer. The program has one application object, made on its
// main thread.
#include "Platform/Gui/Mfc/AfxMessages.h"
#include "Platform/Gui/Mfc/Wnd.h"

#include <string>

class CWinThread
{
public:
    CWinThread();
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    CWnd* m_pMainWnd = nullptr;
    MSG m_msgCur{}; // the message being handled

    virtual BOOL InitInstance() { return TRUE; }
    // The exit code: WM_QUIT's.
    virtual int ExitInstance();
    // The message loop until WM_QUIT; returns ExitInstance's result.
    virtual int Run();
    // Lets the windows the message goes to (the innermost first) take it before dispatch.
    virtual BOOL PreTranslateMessage(MSG* message);
    // Takes one message (waiting for it) and dispatches it; FALSE for WM_QUIT.
    virtual BOOL PumpMessage();
    // Idle work; non-zero for more idle calls.
    virtual BOOL OnIdle(LONG count) { return FALSE; }
    virtual BOOL IsIdleMessage(MSG* message);

private:
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
};

class CWinApp : public CWinThread
{
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    LPCWSTR m_pszAppName;
    // The per-user profile's key: HKEY_CURRENT_USER\Software\<registry key>\<profile name>;
    // null until SetRegistryKey chooses it.
    LPCWSTR m_pszRegistryKey = nullptr;
    LPCWSTR m_pszProfileName = nullptr;

    virtual BOOL InitApplication() { return TRUE; }

    // Keeps the profile in the registry under the company's key, named after the application.
    void SetRegistryKey(LPCWSTR company);
    // A block of bytes under section\entry of the profile. FALSE when no registry key is chosen
    // or the store refuses.
    BOOL WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT bytes);
    // The block written there, in a new[] buffer the caller deletes; FALSE (null, 0) when the
    // entry is missing or not a block of bytes.
    BOOL GetProfileBinary(LPCWSTR section, LPCWSTR entry, BYTE** data, UINT* bytes);

private:
    std::u16string mRegistryKey;
    std::u16string mProfileName;
};

CWinApp* AfxGetApp();
// The thread object running on this thread (the application's on its thread); null when none.
CWinThread* AfxGetThread();
// The calling thread's PumpMessage and IsIdleMessage, with or without a thread object.
BOOL AfxPumpMessage();
BOOL AfxIsIdleMessage(MSG* message);
// The message the calling thread is handling in its loop.
MSG* AfxGetCurrentMessage();
// InitApplication, InitInstance, then Run; the program's exit code.
int AfxWinMain();
