#pragma once

namespace VX
{
// Two values side by side.
template <class A, class B>
struct Pair
{
    A first{};
    B second{};
};
}
