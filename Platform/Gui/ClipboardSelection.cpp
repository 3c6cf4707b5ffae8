/*
 * Serves the X selection from one Service object whose thread does the X work after Open. The free
 * functions fetch the running service and pass a closure to Call, which queues it, wakes the
 * thread through an eventfd and waits for the result. Between closures the thread handles X
 * events: it answers requests from the CurrentOffer hook, reports a lost selection through Lost
 * and counts foreign owner changes. Start must succeed first; without a service the other
 * functions return false, zero or an empty offer. A hook must not call them, as the thread would
 * then wait for itself.
 */
#include "Platform/Gui/ClipboardSelection.h"

#include "Platform/Gui/SelectionTransfer.h"
#include "Platform/Gui/XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform::Gui::ClipboardSelection
{
namespace
{
// How long another program may take to answer a request for its selection.
constexpr std::chrono::seconds kAnswerWait{2};
// The largest text read from another program, in 32-bit units of a property (16 MiB).
constexpr long kLargestForeignText = 1L << 22;

// Other threads use the display only in Open, before the service's thread starts, and in the
// destructor, after it has ended; in between the connection belongs to that thread.
class Service
{
public:
    bool Open(const std::string& displayName, Hooks hooks)
    {
        PrepareXlib();
        mDisplay = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
        if (!mDisplay)
            return false;
        int errorBase = 0;
        if (!XFixesQueryExtension(mDisplay, &mFixesEventBase, &errorBase))
        {
            XCloseDisplay(mDisplay);
            // A null display tells the destructor that there is no thread to stop.
            mDisplay = nullptr;
            return false;
        }
        mHooks = std::move(hooks);
        ::Window root = DefaultRootWindow(mDisplay);
        mWindow = XCreateSimpleWindow(mDisplay, root, -10, -10, 1, 1, 0, 0, 0);
        mClipboard = Intern("CLIPBOARD");
        mTargets = Intern("TARGETS");
        mUtf8 = Intern("UTF8_STRING");
        mPlainUtf8 = Intern("text/plain;charset=utf-8");
        mPrivate = Intern("_TOLVAR_CLIPBOARD_PRIVATE");
        mIncr = Intern("INCR");
        mTransfer = Intern("_TOLVAR_CLIPBOARD_TRANSFER");
        // Without this, owner changes between other programs would go unseen: SelectionClear
        // reaches only the owner that loses the selection.
        XFixesSelectSelectionInput(mDisplay, root, mClipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(mDisplay);
        mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Started last, since Run uses the display, atoms and hooks set above without a lock.
        mThread = std::thread([this] { Run(); });
        return true;
    }

    ~Service()
    {
        if (!mDisplay)
            return;
        // Set on the service's thread, so that mStop needs no lock. The join must come before the
        // descriptor and the display are closed, because Run polls both.
        Call<bool>([this] { return mStop = true; });
        mThread.join();
        close(mWake);
        XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }

    // Runs the work on the service's thread and waits for its result.
    template <class R>
    R Call(std::function<R()> work)
    {
        // The queued closure refers to this local task, so the function must wait for it before
        // returning. An exception thrown by the work reaches the caller through the future.
        std::packaged_task<R()> task(std::move(work));
        std::future<R> result = task.get_future();
        {
            std::lock_guard<std::mutex> guard(mLock);
            mWork.emplace_back([&task] { task(); });
        }
        uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
        return result.get();
    }

    bool Own()
    {
        // XSetSelectionOwner reports no result, so the owner is read back.
        XSetSelectionOwner(mDisplay, mClipboard, mWindow, CurrentTime);
        mOwned = XGetSelectionOwner(mDisplay, mClipboard) == mWindow;
        return mOwned;
    }

    uint32_t TakeForeignChanges()
    {
        // The round trip brings in events the server has already sent, and handling them here runs
        // Lost, if it is due, before the count is returned.
        XSync(mDisplay, False);
        TakeEvents();
        uint32_t changes = mForeignChanges;
        mForeignChanges = 0;
        return changes;
    }

    ForeignOffer QueryForeign()
    {
        ForeignOffer offer;
        // While we own the selection, the request would have to be answered by the same thread
        // that waits for the answer.
        if (mOwned || XGetSelectionOwner(mDisplay, mClipboard) == None)
            return offer;
        std::string bytes;
        Atom type = None;
        int format = 0;
        if (!Convert(mTargets, bytes, type, format))
            return offer;
        if (format != 32)
            return offer;
        // 32-bit property items arrive as longs.
        const auto* atoms = reinterpret_cast<const long*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / sizeof(long); ++i)
        {
            Atom atom = static_cast<Atom>(atoms[i]);
            offer.Text = offer.Text || atom == mUtf8 || atom == mPlainUtf8 || atom == XA_STRING;
            offer.Private = offer.Private || atom == mPrivate;
        }
        return offer;
    }

    bool ReadForeignText(std::string& utf8)
    {
        if (mOwned || XGetSelectionOwner(mDisplay, mClipboard) == None)
            return false;
        Atom type = None;
        int format = 0;
        // Each Convert has its own wait, so an owner that never answers costs about four seconds
        // in all.
        if (Convert(mUtf8, utf8, type, format) && format == 8)
            return true;
        std::string latin1;
        if (!Convert(XA_STRING, latin1, type, format) || format != 8)
            return false;
        utf8.clear();
        // Latin-1 codes equal the first 256 Unicode code points: 0xE9 becomes 0xC3 0xA9, while
        // codes below 0x80 stay one byte.
        for (unsigned char c : latin1)
        {
            if (c < 0x80)
                utf8 += static_cast<char>(c);
            else
            {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return true;
    }

private:
    Atom Intern(const char* name) { return XInternAtom(mDisplay, name, False); }

    void Run()
    {
        for (;;)
        {
            TakeEvents();
            std::deque<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> guard(mLock);
                work.swap(mWork);
            }
            for (auto& item : work)
                item();
            if (mStop)
                return;
            XFlush(mDisplay);
            // Xlib may have read events into its own queue while the work waited for replies; poll
            // sees only the socket and would sleep over them.
            if (XPending(mDisplay))
                continue;
            pollfd waits[2] = {{ConnectionNumber(mDisplay), POLLIN, 0}, {mWake, POLLIN, 0}};
            poll(waits, 2, -1);
            // Resets the counter, however many callers wrote to it. When only the X connection
            // woke the thread, the non-blocking read returns at once.
            uint64_t count;
            (void)!read(mWake, &count, sizeof count);
        }
    }

    void TakeEvents()
    {
        while (XPending(mDisplay))
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            Handle(event);
        }
    }

    void Handle(const XEvent& event)
    {
        if (event.type == SelectionRequest)
            Answer(event.xselectionrequest);
        else if (event.type == SelectionClear && event.xselectionclear.selection == mClipboard)
        {
            mOwned = false;
            if (mHooks.Lost)
                mHooks.Lost();
        }
        else if (event.type == mFixesEventBase + XFixesSelectionNotify)
        {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // Our own taking of the selection is left out; a change to no owner counts.
            if (notify.selection == mClipboard && notify.owner != mWindow)
                ++mForeignChanges;
        }
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply = SelectionReply(request);
        // Clients of the old convention name no property: the target then serves as one.
        Atom property = request.property != None ? request.property : request.target;
        if (request.selection == mClipboard && mOwned && mHooks.CurrentOffer)
        {
            Offer offer = mHooks.CurrentOffer();
            if (request.target == mTargets)
            {
                std::vector<long> targets{static_cast<long>(mTargets)};
                if (offer.Text)
                {
                    targets.push_back(static_cast<long>(mUtf8));
                    targets.push_back(static_cast<long>(mPlainUtf8));
                }
                if (offer.Private)
                    targets.push_back(static_cast<long>(mPrivate));
                XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets.data()),
                                static_cast<int>(targets.size()));
                reply.xselection.property = property;
            }
            else if (offer.Text && (request.target == mUtf8 || request.target == mPlainUtf8) &&
                     FitsOneRequest(offer.Utf8.size()))
            {
                XChangeProperty(mDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offer.Utf8.data()),
                                static_cast<int>(offer.Utf8.size()));
                reply.xselection.property = property;
            }
            // The private target is never rendered: its content stays inside the program.
        }
        // Sent after the property is stored, because the requestor reads it once the event
        // arrives.
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    // Text larger than one request would need the incremental protocol, which is not served.
    bool FitsOneRequest(size_t bytes) const
    {
        long limit = XExtendedMaxRequestSize(mDisplay);
        if (limit == 0)
            limit = XMaxRequestSize(mDisplay);
        // The limit counts 4-byte units, and 1024 bytes are kept for the request's own fields: a
        // limit of 65535 means 262140 bytes, so text of up to 261115 bytes passes.
        return bytes + 1024 < static_cast<size_t>(limit) * 4;
    }

    // Asks the owner to convert the selection to `target` into our property and reads it;
    // false when it refuses, answers incrementally or not in time.
    bool Convert(Atom target, std::string& bytes, Atom& type, int& format)
    {
        // Removes what an earlier conversion may have left, so that old data is not read as this
        // answer.
        XDeleteProperty(mDisplay, mWindow, mTransfer);
        XConvertSelection(mDisplay, mClipboard, target, mTransfer, mWindow, CurrentTime);
        XFlush(mDisplay);
        XEvent event;
        if (!WaitForSelectionNotify(mDisplay, mWindow, kAnswerWait, event) || event.xselection.property == None)
            return false;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The property is deleted once it is read whole. Leftover bytes mean the data exceeds the
        // limit, and it is refused, not cut. A property that does not exist also reads
        // successfully, with format 0, which the callers' format checks reject.
        bool read = XGetWindowProperty(mDisplay, mWindow, mTransfer, 0, kLargestForeignText, True, AnyPropertyType,
                                       &type, &format, &count, &after, &data) == Success &&
                    type != mIncr && after == 0;
        if (read && data)
        {
            // The size of an item in memory, not on the wire: three 32-bit items fill 24 bytes
            // where a long has 8.
            size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
            bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        }
        else if (read)
            bytes.clear();
        if (data)
            XFree(data);
        return read;
    }

    Display* mDisplay = nullptr;
    ::Window mWindow = 0;
    int mFixesEventBase = 0;
    Atom mClipboard = 0, mTargets = 0, mUtf8 = 0, mPlainUtf8 = 0, mPrivate = 0, mIncr = 0, mTransfer = 0;
    Hooks mHooks;
    int mWake = -1;
    std::thread mThread;
    std::mutex mLock;
    std::deque<std::function<void()>> mWork;
    // Only the service's thread touches these.
    bool mStop = false;
    bool mOwned = false;
    uint32_t mForeignChanges = 0;
};

std::mutex& StartLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Service>& Instance()
{
    static std::unique_ptr<Service> service;
    return service;
}

// The lock is released before the caller waits in Call, so a slow answer does not hold up a thread
// that only needs the pointer. Start never replaces a service once it is stored.
Service* Running()
{
    std::lock_guard<std::mutex> guard(StartLock());
    return Instance().get();
}
}

bool Start(const std::string& displayName, Hooks hooks)
{
    // Held through Open, so that two threads starting at once cannot create two services.
    std::lock_guard<std::mutex> guard(StartLock());
    if (Instance())
        return true;
    auto service = std::make_unique<Service>();
    if (!service->Open(displayName, std::move(hooks)))
        return false;
    // Stored only after Open succeeds, so the next call tries again after a failed start.
    Instance() = std::move(service);
    return true;
}

bool Own()
{
    Service* service = Running();
    return service && service->Call<bool>([service] { return service->Own(); });
}

uint32_t TakeForeignChanges()
{
    Service* service = Running();
    return service ? service->Call<uint32_t>([service] { return service->TakeForeignChanges(); }) : 0;
}

ForeignOffer QueryForeign()
{
    Service* service = Running();
    return service ? service->Call<ForeignOffer>([service] { return service->QueryForeign(); }) : ForeignOffer{};
}

bool ReadForeignText(std::string& utf8)
{
    Service* service = Running();
    return service && service->Call<bool>([service, &utf8] { return service->ReadForeignText(utf8); });
}
}
