/*
 * Writes a whole recording in one call: it interleaves the channels in memory, then opens, fills
 * and closes the file, and any failure leaves its message in `error`, which must not be null.
 */
#include "Programs/AsioHost/WavFile.h"

#include <sndfile.h>

bool WriteWavFile(const std::string& path, int rate, const std::vector<std::vector<int32_t>>& channels,
                  std::string* error)
{
    if (channels.empty())
    {
        *error = "no channels recorded";
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the library is asked for its message with a null
    // one.
    if (!file)
    {
        *error = sf_strerror(nullptr);
        return false;
    }
    // The first channel's length stands for all of them.
    size_t frames = channels[0].size();
    std::vector<int32_t> interleaved(frames * channels.size());
    // With two channels, frame 3 lands at indices 6 and 7.
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[f * channels.size() + c] = channels[c][f];
    sf_count_t written = sf_writef_int(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    if (written != static_cast<sf_count_t>(frames))
    {
        *error = "short write";
        return false;
    }
    return true;
}
