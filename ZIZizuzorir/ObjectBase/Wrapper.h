#pragma once
// Adapters that make plain values counted.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <memory>

namespace VX
{
// A T (a plain value class) that is also a counted object; the T part goes with it.
template <class T, class TBase = LRefCountedObject>
class LWrapper : public T, public virtual TBase
{
public:
    using T::T;
    LWrapper() = default;
    // Keeps a copy of `value` (received parameter values carried through a queue).
    explicit LWrapper(const T& value) : T(value) {}
};

// Owns one heap-allocated T, value-initialised (0 for numbers) and deleted with the holder.
template <class T>
class LHolder : public virtual LRefCountedObject
{
public:
    static RCPtr<LHolder> Create() { return RCPtr<LHolder>(new LHolder); }

    T& Value() { return *mValue; }
    const T& Value() const { return *mValue; }

private:
    LHolder() : mValue(std::make_unique<T>()) {}

    std::unique_ptr<T> mValue;
};
}
