#pragma once
// A member of the access group, as the tests of the trust boundary act as one: an account that is
// not root and that no one on the machine holds, in the access group alone. Needs root.
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace TestSupport
{
// A user id that no account holds (61000 or the first free one after it); `nth` > 0 gives the
// nth free one after that, for a second member.
uid_t UnusedUid(int nth = 0);
// The access group's id; false when there is none here.
bool AccessGroupOfTest(gid_t* group);
// Becomes that member in the calling process (for a forked child): false when it cannot.
bool BecomeMember(int nth = 0);
// Runs `act` in a forked child that became the member: its result (0 to 255), 255 when the
// child could not become the member, -1 when it did not end normally.
int AsMember(const std::function<int()>& act, int nth = 0);

// A socket of the member's at `place`, listening, where the member can put one (made in the
// place's folder under another name, what stood at the place moved aside, then renamed there):
// every connection is taken and whatever a client sends is counted, nothing is answered. Ended
// with the object.
class MemberListener
{
public:
    explicit MemberListener(const std::string& place);
    ~MemberListener();
    MemberListener(const MemberListener&) = delete;
    MemberListener& operator=(const MemberListener&) = delete;
    bool Bound() const { return mBound; }
    // How many bytes clients sent it so far.
    size_t Received() const;

private:
    pid_t mPid = -1;
    int mCounted = -1;
    bool mBound = false;
};

// A process of root's whose argument list is `text`, as a setuid program that a member starts
// with arguments of its choosing runs: its /proc/<pid>/cmdline, a file of root's, reads as that
// text. It runs until the object goes.
class RootsArgumentList
{
public:
    explicit RootsArgumentList(const std::string& text);
    ~RootsArgumentList();
    RootsArgumentList(const RootsArgumentList&) = delete;
    RootsArgumentList& operator=(const RootsArgumentList&) = delete;
    // "/proc/<pid>"
    std::string ProcFolder() const { return "/proc/" + std::to_string(mPid); }

private:
    pid_t mPid = -1;
};
}
