#pragma once
// Holds a panel's updating flag for a scope, while the panel shows values in its inputs and its
// handlers ignore their notifications: an error on the way leaves the handlers listening.
namespace VX
{
class UpdatingScope
{
public:
    explicit UpdatingScope(bool& updating) : mUpdating(updating) { mUpdating = true; }
    ~UpdatingScope() { mUpdating = false; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    bool& mUpdating;
};
}
