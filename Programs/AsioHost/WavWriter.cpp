/*
 * Appends blocks of samples to one file through libsndfile: Open makes the file, Write interleaves
 * each block and counts the frames written, and Close ends it. The first error stays in mError,
 * which stops later writes and makes Close return false even when the library closes the file
 * without complaint.
 */
#include "Programs/AsioHost/WavWriter.h"

#include "Programs/AsioHost/OutputFile.h"

#include <sndfile.h>

WavWriter::WavWriter(std::string path, int rate, int32_t channels, uint64_t mostDataBytes)
    : mPath(std::move(path)), mRate(rate), mChannels(channels), mMostDataBytes(mostDataBytes)
{
}

WavWriter::~WavWriter()
{
    // A failure here goes unreported; a caller that needs the outcome calls Close itself first.
    Close();
}

bool WavWriter::Open()
{
    if (mChannels <= 0)
    {
        mError = "no inputs to record";
        return false;
    }
    int descriptor = OpenOutputFile(mPath, &mError);
    if (descriptor < 0)
        return false;
    SF_INFO info{};
    info.samplerate = mRate;
    info.channels = mChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    // The library closes the descriptor with the file, or when it cannot make one of it.
    mFile = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (!mFile)
        mError = sf_strerror(nullptr);
    return mFile != nullptr;
}

void WavWriter::Write(const int32_t* const* channels, int32_t frames)
{
    if (!mFile || !mError.empty() || frames <= 0)
        return;
    const auto width = static_cast<size_t>(mChannels);
    // The library would write on and leave sizes in the header that wrapped past 4 GiB.
    const uint64_t room = mMostDataBytes / (width * sizeof(int32_t)) - mFrames;
    // mFrames never passes the bound's whole frames, so the subtraction cannot wrap. Stereo takes
    // 8 bytes a frame: the default 4294967259 bytes hold 536870907 frames.
    if (static_cast<uint64_t>(frames) > room)
    {
        frames = static_cast<int32_t>(room);
        mError = "more than " + std::to_string(mMostDataBytes) + " bytes of samples, the most a WAV file holds";
    }
    const auto count = static_cast<size_t>(frames);
    mInterleaved.resize(count * width);
    for (size_t f = 0; f < count; ++f)
        for (size_t c = 0; c < width; ++c)
            mInterleaved[f * width + c] = channels[c][f];
    // With no room left, zero frames count as fully written and the bound's message stands.
    sf_count_t written = frames > 0 ? sf_writef_int(mFile, mInterleaved.data(), frames) : 0;
    if (written > 0)
        mFrames += static_cast<uint64_t>(written);
    if (written != frames && mError.empty())
        mError = std::string("short write: ") + sf_strerror(mFile);
}

bool WavWriter::Close()
{
    if (!mFile)
        return mError.empty();
    // The handle is gone after this, so the message comes from the returned code.
    int closed = sf_close(mFile);
    mFile = nullptr;
    if (closed != 0 && mError.empty())
        mError = sf_error_number(closed);
    return mError.empty();
}
