#pragma once
// A WAV file of 32-bit samples written as the frames come, its header kept true at its close.
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

class WavWriter
{
public:
    // The most sample bytes a WAV file holds: its sizes are 32-bit counts, the whole file's
    // less the 8 bytes of its first chunk's head, and the 36 bytes of head before the samples.
    static constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - 36;

    // `mostDataBytes` is the bound a file's samples stay within (a smaller one in tests).
    WavWriter(std::string path, int rate, int32_t channels, uint64_t mostDataBytes = kMostDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Makes the file; false with Error() when it cannot be.
    bool Open();
    // Appends `frames` frames, channel c's at channels[c]; after a failure nothing more is
    // written and Error() says why. Frames past what a WAV file holds are not written: the file
    // keeps those before them under a true header, and Error() names the bound.
    void Write(const int32_t* const* channels, int32_t frames);
    // Ends the file; false with Error() when it is not whole.
    bool Close();

    const std::string& Path() const { return mPath; }
    int Rate() const { return mRate; }
    int32_t Channels() const { return mChannels; }
    uint64_t Frames() const { return mFrames; }
    const std::string& Error() const { return mError; }

private:
    std::string mPath;
    int mRate;
    int32_t mChannels;
    uint64_t mMostDataBytes;
    sf_private_tag* mFile = nullptr;
    uint64_t mFrames = 0;
    std::string mError;
    std::vector<int32_t> mInterleaved;
};
