#include "Platform/Service/Signatures.h"

#include <algorithm>
#include <cstdlib>
#include <sodium.h>

namespace Platform
{
namespace
{
static_assert(kPublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeySize == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureSize == crypto_sign_BYTES);

// libsodium picks its implementations and seeds its random source once per process; without
// a random source no key can be made, and nothing may go on as if one had been.
void InitialiseOnce()
{
    static const bool initialised = sodium_init() >= 0;
    if (!initialised)
        std::abort();
}
}

KeyPair::KeyPair()
{
    InitialiseOnce();
    crypto_sign_keypair(mPublic.data(), mSecret.data());
}

KeyPair::~KeyPair()
{
    sodium_memzero(mSecret.data(), mSecret.size());
}

bool KeyPair::Load(const Bytes& secret)
{
    InitialiseOnce();
    if (secret.size() != kSecretKeySize)
        return false;
    // The secret key file repeats its public key; it must be the one the seed makes.
    std::array<uint8_t, kSecretKeySize> derived;
    PublicKey derivedPublic;
    crypto_sign_seed_keypair(derivedPublic.data(), derived.data(), secret.data());
    bool matches = sodium_memcmp(derived.data(), secret.data(), kSecretKeySize) == 0;
    if (matches)
    {
        mPublic = derivedPublic;
        mSecret = derived;
    }
    sodium_memzero(derived.data(), derived.size());
    return matches;
}

Bytes KeyPair::Secret() const
{
    return Bytes(mSecret.begin(), mSecret.end());
}

Bytes KeyPair::Sign(const Bytes& message) const
{
    Bytes signatureFile(mPublic.begin(), mPublic.end());
    signatureFile.resize(kSignatureFileSize);
    crypto_sign_detached(signatureFile.data() + kPublicKeySize, nullptr, message.data(), message.size(),
                         mSecret.data());
    return signatureFile;
}

SignatureVerdict CheckSignature(const Bytes& signatureFile, const Bytes& message, const std::vector<PublicKey>& keys)
{
    InitialiseOnce();
    if (signatureFile.size() != kSignatureFileSize)
        return SignatureVerdict::Malformed;
    auto signs = [&](const PublicKey& key) {
        return crypto_sign_verify_detached(signatureFile.data() + kPublicKeySize, message.data(), message.size(),
                                           key.data()) == 0;
    };
    PublicKey signer;
    std::copy_n(signatureFile.begin(), kPublicKeySize, signer.begin());
    if (std::find(keys.begin(), keys.end(), signer) != keys.end())
        return signs(signer) ? SignatureVerdict::Valid : SignatureVerdict::Bad;
    // A trusted key's signature whose signer field was changed is a damaged signature file, not
    // a stranger's; it is refused all the same.
    return std::any_of(keys.begin(), keys.end(), signs) ? SignatureVerdict::Bad : SignatureVerdict::UnknownKey;
}

Bytes ProgramMessage(const std::string& role, const Bytes& program)
{
    // Each text ends with a zero byte: no role runs into the bytes.
    std::string head = std::string("tolvar program") + '\0' + role + '\0';
    Bytes message(head.size() + program.size());
    std::copy(head.begin(), head.end(), message.begin());
    std::copy(program.begin(), program.end(), message.begin() + static_cast<long>(head.size()));
    return message;
}

const char* VerdictText(SignatureVerdict verdict)
{
    switch (verdict)
    {
    case SignatureVerdict::Valid:
        return "valid signature";
    case SignatureVerdict::Malformed:
        return "malformed signature file";
    case SignatureVerdict::UnknownKey:
        return "signed by a key that is not trusted";
    case SignatureVerdict::Bad:
        return "bad signature";
    }
    return "bad signature";
}
}
