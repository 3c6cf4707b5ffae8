/*
 * Checks how a compiler's full function signature is cut down to the bare qualified name. Return
 * type, specifiers, parameters and a trailing const go, while template parameters are replaced by
 * the arguments listed in the brackets at the end. One table of signatures and expected names
 * drives the test.
 */
#include "ZIZizuzorir/ObjectBase/FunctionName.h"

#include <gtest/gtest.h>

namespace
{
TEST(FunctionName, PrettyNamesBecomeQualifiedNames)
{
    struct Case
    {
        // In the form with "with", semicolons part the bracketed arguments, since an argument can
        // hold commas itself: T = std::pair<int, int>; int N = 4 turns Array<T, N> into
        // Array<std::pair<int, int>, 4>.
        const char* pretty;
        const char* name;
    } cases[] = {
        {"void VX::LRefCountedObject::SetUnshareable(bool)", "VX::LRefCountedObject::SetUnshareable"},
        {"virtual void VX::LRefCountedObject::Undo()", "VX::LRefCountedObject::Undo"},
        {"static VX::RCPtr<VX::LIBuffer> VX::LBufferT<G>::Create(uint32_t) [with unsigned int G = 1]",
         "VX::LBufferT<1>::Create"},
        {"void VX::ConstRCPtr<T>::Unshare() [with T = VX::LFont]", "VX::ConstRCPtr<VX::LFont>::Unshare"},
        {"void VX::Array<T, N>::Remove(int) [with T = std::pair<int, int>; int N = 4]",
         "VX::Array<std::pair<int, int>, 4>::Remove"},
        // clang's form: the arguments are already in the name.
        {"LNotificationPtr VX::RCPtrQueue<VX::LNotification, 256, VX::Mutex>::Dequeue() [T = VX::LNotification, "
         "Size = 256, Lock = VX::Mutex]",
         "VX::RCPtrQueue<VX::LNotification, 256, VX::Mutex>::Dequeue"},
        {"VX::Thread::Thread(Function, LPVOID)", "VX::Thread::Thread"},
        {"VX::Thread::~Thread()", "VX::Thread::~Thread"},
        {"int VX::Foo::Get() const", "VX::Foo::Get"},
        {"bool VX::Foo::operator()(int) const", "VX::Foo::operator()"},
        {"VX::Foo::operator bool() const", "VX::Foo::operator bool"},
        {"void VX::Run(DWORD (*)(void*), void*)", "VX::Run"},
        {"VX::Foo::Bar()::<lambda()>", "VX::Foo::Bar()::<lambda()>"},
        {"main", "main"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VX::Detail::QualifiedFunctionName(c.pretty), c.name) << c.pretty;
}
}
