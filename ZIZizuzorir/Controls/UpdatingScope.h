#pragma once
// Holds a panel's updating flag for a scope, while the panel shows values in its inputs and its
// handlers ignore their notifications: an error on the way leaves the handlers listening. Scopes
// nest: each gives the flag back as it found it, so an inner one leaves the outer one holding it.
namespace VX
{
class UpdatingScope
{
public:
    explicit UpdatingScope(bool& updating) : mUpdating(updating), mWas(updating) { mUpdating = true; }
    ~UpdatingScope() { mUpdating = mWas; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    bool& mUpdating;
    const bool mWas;
};
}
