#pragma once
// VX::LPair: a counted object holding a key and a value (a parameter descriptor and its
// value carried by a notification, a list cell's texts, a cache's key and item). Its text is
// the key's, through the text function given as a template argument.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <type_traits>

namespace VX
{
// The default text of a key: a string is its own text, a number its decimal form; other keys
// have none.
template <class A>
StringW PairKeyText(const A& key)
{
    if constexpr (std::is_same_v<A, StringW>)
        return key;
    else if constexpr (std::is_same_v<A, bool>)
        return StringW(key ? u"true" : u"false");
    else if constexpr (std::is_integral_v<A> && std::is_signed_v<A>)
        return StringW::Format(u"%lld", static_cast<long long>(key));
    else if constexpr (std::is_integral_v<A>)
        return StringW::Format(u"%llu", static_cast<unsigned long long>(key));
    else if constexpr (std::is_floating_point_v<A>)
        return StringW::FromDouble(static_cast<double>(key));
    else
        return StringW();
}

template <class A, class B, StringW (*KeyToString)(const A&) = PairKeyText<A>, class TBase = LTaggableObject>
class LPair : public TBase
{
public:
    LPair(const A& first, const B& second) : first(first), second(second) {}

    static RCPtr<LPair> Create(const A& first, const B& second) { return RCPtr<LPair>(new LPair(first, second)); }

    StringW ToString() const override { return KeyToString(first); }

    A first;
    B second;
};
}
