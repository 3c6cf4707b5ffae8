#pragma once
// A child program's address space limited with `prlimit --as`, so that input that would take
// gigabytes shows as a failed allocation, which the program must turn into an error, not an abort.
// Sanitizer builds reserve terabytes of address space for their shadow memory and cannot start
// under such a limit: there the program runs unlimited, and must still end with the error.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The words that run the command after them within `bytes` of address space; none in a
// sanitizer build.
inline std::vector<std::string> WithinAddressSpace(uint64_t bytes)
{
    if (kSanitizedBuild)
        return {};
    return {"/usr/bin/prlimit", "--as=" + std::to_string(bytes), "--"};
}
}
