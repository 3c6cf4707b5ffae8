// libFuzzer entry point: the check of a signature file against the bytes it signs. The first
// byte gives, in its low 7 bits, the signature file's length (so that malformed sizes are fed
// too) and, by its top bit, that the file's own signer is not trusted; the signature file and
// the signed bytes follow.
#include "Platform/Service/Signatures.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t signatureSize = std::min<size_t>(data[0] & 0x7f, size - 1);
    Platform::Bytes signature(data + 1, data + 1 + signatureSize);
    Platform::Bytes message(data + 1 + signatureSize, data + size);
    std::vector<Platform::PublicKey> keys;
    if ((data[0] & 0x80) == 0 && signature.size() >= Platform::kPublicKeySize)
    {
        keys.emplace_back();
        std::copy_n(signature.begin(), Platform::kPublicKeySize, keys.back().begin());
    }
    Platform::CheckSignature(signature, message, keys);
    return 0;
}
