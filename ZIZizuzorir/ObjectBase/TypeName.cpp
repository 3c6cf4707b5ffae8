/*
 * Demangles a type's run-time name, keeping the raw name when that fails.
 */
#include "ZIZizuzorir/ObjectBase/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace VX
{
std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free must release it.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}
}
