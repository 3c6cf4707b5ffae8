#pragma once
// The device screens show the device's values in the same controls the user picks with; a
// control's change notices are the user's picks only while its screen is not changing it
// itself. A QuietScope clears the screen's notify flag for its lifetime, so that what the scope
// shows is not reported (the flag it had comes back at its end, scopes nest).
namespace VX
{
class QuietScope
{
public:
    explicit QuietScope(bool& notify) : mNotify(notify), mSaved(notify) { mNotify = false; }
    ~QuietScope() { mNotify = mSaved; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    bool& mNotify;
    const bool mSaved;
};
}
