/*
 * Splits captured frames into stretches and passes each buffer both to one signal check per input
 * and to the WAV file of the stretch's rate. Begin settles the stretch before it and picks the
 * file, Add feeds both, and Close hands out what each file holds. The files stay open between
 * stretches, so that a rate that comes back goes on in its own file.
 */
#include "Programs/AsioHost/Recording.h"

#include "Programs/AsioHost/WavWriter.h"

#include <cmath>
#include <filesystem>

Recording::Recording(std::string wavPath) : mWavPath(std::move(wavPath)) {}

Recording::~Recording() = default;

namespace
{
// Where the name of `path` ends and its extension begins (its end when it has none).
size_t ExtensionAt(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // Without a slash, npos + 1 wraps to 0, so ".wav" counts as a name without extension, just as
    // "out/.wav" does.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path.size();
    return dot;
}

std::filesystem::path Resolved(const std::string& path)
{
    std::error_code failed;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, failed), failed);
    return failed ? std::filesystem::path(path) : resolved;
}
}

std::string Recording::PathFor(double rate) const
{
    if (mFiles.empty())
        return mWavPath;
    // "take.wav" at 44099.6 becomes "take-44100.wav".
    const size_t dot = ExtensionAt(mWavPath);
    return mWavPath.substr(0, dot) + "-" + std::to_string(std::lround(rate)) + mWavPath.substr(dot);
}

bool Recording::NamesItsFile(const std::string& wavPath, const std::string& path)
{
    std::error_code failed;
    // Finds links to an existing file; names not yet taken fail here and are compared as resolved
    // text below.
    if (std::filesystem::equivalent(wavPath, path, failed))
        return true;
    const std::string wav = Resolved(wavPath).string();
    const std::string other = Resolved(path).string();
    const size_t dot = ExtensionAt(wav);
    const std::string stem = wav.substr(0, dot) + "-";
    const std::string extension = wav.substr(dot);
    if (other == wav)
        return true;
    // At least one character must stand between stem and extension: "take-.wav" is no rate's file.
    // The length test also keeps the offsets below in range.
    if (other.size() <= stem.size() + extension.size() || other.compare(0, stem.size(), stem) != 0 ||
        other.compare(other.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::string rate = other.substr(stem.size(), other.size() - stem.size() - extension.size());
    return rate.find_first_not_of("0123456789") == std::string::npos;
}

WavWriter* Recording::FileFor(double rate, int32_t inputs, std::string* error)
{
    const int hertz = static_cast<int>(std::lround(rate));
    // Rates are matched in whole hertz, so 48000 and 48000.3 share a file.
    for (const auto& file : mFiles)
        if (file->Rate() == hertz)
        {
            if (file->Channels() == inputs)
                return file->Error().empty() ? file.get() : nullptr; // its failure was said
            *error = "cannot write " + file->Path() + ": a stretch at its rate has another number of inputs";
            return nullptr;
        }
    // The path is made before the file joins the list, which is how the first one gets the plain
    // name. A file that fails to open stays listed, so that Close reports it and later stretches
    // do not try it again.
    mFiles.push_back(std::make_unique<WavWriter>(PathFor(rate), hertz, inputs));
    WavWriter* file = mFiles.back().get();
    if (file->Open())
        return file;
    *error = "cannot write " + file->Path() + ": " + file->Error();
    return nullptr;
}

bool Recording::Begin(double rate, int32_t inputs, int32_t outputs, uint64_t firstFrame, std::string* error)
{
    // Must come before the new stretch is added, since the results go to the last one in the list.
    Stretches();
    mStretches.push_back({rate, 0, {}});
    mChecks.clear();
    for (int32_t input = 0; input < inputs; ++input)
        mChecks.emplace_back(input, outputs, firstFrame);
    mFile = nullptr;
    if (mWavPath.empty())
        return true;
    // The answer rests on this string: a null file with no error means its failure was already
    // told.
    error->clear();
    mFile = FileFor(rate, inputs, error);
    return error->empty();
}

void Recording::Add(const int32_t* const* channels, int32_t frames)
{
    if (mStretches.empty() || frames <= 0)
        return;
    for (size_t input = 0; input < mChecks.size(); ++input)
        mChecks[input].Add(channels[input], static_cast<size_t>(frames));
    mStretches.back().frames += static_cast<uint64_t>(frames);
    if (mFile)
        mFile->Write(channels, frames);
}

void Recording::Tell()
{
    // Counted in the file's frames, which run on across stretches of the same rate.
    if (mFile)
        mTold.emplace_back(mFile, mFile->Frames());
}

const std::vector<Recording::Stretch>& Recording::Stretches()
{
    // Clearing the checks below makes a second call add nothing.
    if (!mStretches.empty() && !mChecks.empty())
    {
        for (LoopCheck& check : mChecks)
            mStretches.back().loops.push_back(check.Finish());
        mChecks.clear();
    }
    return mStretches;
}

std::vector<Recording::File> Recording::Close()
{
    std::vector<File> files;
    for (const auto& file : mFiles)
    {
        file->Close();
        files.push_back(
            {file->Path(), static_cast<double>(file->Rate()), file->Channels(), file->Frames(), file->Error(), {}});
        for (const auto& [told, frame] : mTold)
            if (told == file.get())
                files.back().told.push_back(frame);
    }
    // These entries point into the files, so they go before the files do.
    mTold.clear();
    mFiles.clear();
    mFile = nullptr;
    return files;
}
