#pragma once
// Detached Ed25519 signatures of whole files (libsodium). A signature file holds the signer's
// public key followed by the signature, so that a check can tell a key it does not trust from
// a signature that does not match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
using Bytes = std::vector<uint8_t>;

constexpr size_t kPublicKeySize = 32; // a public key file holds exactly these bytes
constexpr size_t kSecretKeySize = 64; // a secret key file: the seed, then the public key
constexpr size_t kSignatureSize = 64; // an Ed25519 signature
constexpr size_t kSignatureFileSize = kPublicKeySize + kSignatureSize;

using PublicKey = std::array<uint8_t, kPublicKeySize>;

// A key pair. Its secret half lives only in this object and is wiped when it goes.
class KeyPair
{
public:
    // A fresh pair from the system's random source.
    KeyPair();
    ~KeyPair();
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    // The pair whose secret key file holds `secret`; false when it is not one.
    bool Load(const Bytes& secret);

    const PublicKey& Public() const { return mPublic; }
    // The secret key file's bytes (for the one program that keeps a key: tolvar-sign).
    Bytes Secret() const;
    // The signature file of `message`.
    Bytes Sign(const Bytes& message) const;

private:
    PublicKey mPublic{};
    std::array<uint8_t, kSecretKeySize> mSecret{};
};

enum class SignatureVerdict
{
    Valid,
    Malformed,  // not the size of a signature file
    UnknownKey, // signed by a key that is not among those given
    Bad,        // by a known key, but not of these bytes, or naming another signer than it has
};

// Whether `signatureFile` signs `message` with one of `keys`.
SignatureVerdict CheckSignature(const Bytes& signatureFile, const Bytes& message, const std::vector<PublicKey>& keys);
// What a program's signature signs: the program's role (the file name the installation gives
// it, "Tesshub") bound to its bytes, so that one signed program does not pass for another.
Bytes ProgramMessage(const std::string& role, const Bytes& program);

// "bad signature" and the like, for messages.
const char* VerdictText(SignatureVerdict verdict);
}
