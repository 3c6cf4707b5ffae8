// libFuzzer entry point for the command line a second start hands over, which comes from
// another process: the input is the block. Reading it must stay within the block and give
// no more UTF-16 units than the bytes before its first zero, or refuse it and keep nothing.
#include "ZIZizuzorir/Application/SecondInstanceText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the block, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    COPYDATASTRUCT record{VX::kSecondInstanceCopyDataCode, static_cast<DWORD>(size), block.data()};
    VX::StringW text;
    if (!VX::ReadSecondInstanceText(record, &text))
    {
        // Text that cannot be converted is refused, and nothing of it is kept.
        if (!text.IsEmpty())
            std::abort();
        return 0;
    }
    const void* zero = size ? std::memchr(block.data(), 0, size) : nullptr;
    size_t bytes = zero ? static_cast<const uint8_t*>(zero) - block.data() : size;
    if (static_cast<size_t>(text.GetLength()) > bytes)
        std::abort();
    return 0;
}
