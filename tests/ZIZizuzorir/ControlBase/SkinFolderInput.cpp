/*
 * Turns a fuzzer's bytes into a folder of skin files, images, FIFOs, links and locked folders.
 * PlantSkinFolder cuts the input into entries, each a header line starting with "@" followed by a
 * body, and Plant makes one file system object from each, with its path cleaned by SafePath. An
 * entry that is malformed or cannot be made is passed over, so any input yields some folder.
 * RemoveSkinFolder clears the tree again, including folders planted without permissions.
 */
#include "tests/ZIZizuzorir/ControlBase/SkinFolderInput.h"

#include "Platform/Imaging/PngWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

namespace SkinFuzz
{
namespace
{
namespace fs = std::filesystem;

// These bounds keep one input cheap: a planted path has at most 6 * 64 characters plus 5 slashes,
// and an image at most 64 * 64 pixels. The sparse limit is 16 GiB of apparent size, for which no
// data is written.
constexpr size_t kMaxComponents = 6;
constexpr size_t kMaxComponentLength = 64;
constexpr uint64_t kMaxSparseBytes = uint64_t(16) << 30;
constexpr int kMaxImageSide = 64;

int Side(std::string_view word)
{
    // A word that is no number reads as 0 and becomes 1, and "500" becomes 64, so an image always
    // has a pixel.
    return std::clamp(std::atoi(std::string(word).c_str()), 1, kMaxImageSide);
}

// A PNG of the size, its pixels taken from the body's bytes in turn, cut to `cut` bytes unless
// that is negative.
void PlantImage(const std::string& name, int width, int height, std::string_view body, long long cut)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF808080u);
    // The multiplication repeats one byte in all four channels: 0x80 gives 0x80808080, a grey
    // whose alpha varies with it. An empty body leaves the opaque grey set above.
    for (size_t i = 0; i < pixels.size() && !body.empty(); ++i)
        pixels[i] = 0x01010101u * static_cast<uint8_t>(body[i % body.size()]);
    if (!Platform::Imaging::WriteArgbPng(name, pixels.data(), width, height))
        return;
    if (cut >= 0 && truncate(name.c_str(), static_cast<off_t>(cut)) != 0)
    {
        // Shorter than the cut already: whole.
    }
}

// The path made safe to plant: its components of kept characters, empty when nothing is left.
std::string SafePath(std::string_view text)
{
    std::string path;
    size_t components = 0;
    std::istringstream parts{std::string(text)};
    std::string part;
    while (std::getline(parts, part, '/') && components < kMaxComponents)
    {
        // Characters are dropped before the test for dots, since ".$." turns into ".." only here.
        // A leading slash yields an empty component that is skipped, so the result is always
        // relative; joining an absolute path would replace the folder. For example, "/../a$b//c"
        // gives "ab/c".
        part.erase(std::remove_if(part.begin(), part.end(),
                                  [](char c) {
                                      return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                                               c == '_');
                                  }),
                   part.end());
        part.resize(std::min(part.size(), kMaxComponentLength));
        if (part.empty() || part == "." || part == "..")
            continue;
        path += (path.empty() ? "" : "/") + part;
        ++components;
    }
    return path;
}

std::vector<std::string_view> Words(std::string_view line)
{
    // Runs of spaces give no empty words. The words are views into the line, valid only as long as
    // the input's bytes.
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < line.size())
    {
        size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string LinkTarget(const fs::path& folder, std::string_view target)
{
    // Only these exact device names are linked to as they are. Any other target is placed under
    // the folder, so "/etc/x" becomes "etc/x" inside it; it need not exist, which allows dangling
    // links and loops.
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/urandom"})
        if (target == device)
            return device;
    const std::string inside = SafePath(target);
    return inside.empty() ? std::string() : (folder / inside).string();
}

void Plant(const fs::path& folder, std::string_view header, std::string_view body)
{
    const std::vector<std::string_view> words = Words(header);
    if (words.size() < 2)
        return;
    const std::string relative = SafePath(words[1]);
    if (relative.empty())
        return;
    const fs::path path = folder / relative;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::string_view kind = words[0];
    const std::string name = path.string();
    if (kind == "file")
    {
        // O_EXCL makes a name given twice keep its first entry. It also keeps the open from
        // waiting for a reader on a FIFO planted earlier, or writing through a link.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        size_t done = 0;
        while (done < body.size())
        {
            ssize_t written = write(fd, body.data() + done, body.size() - done);
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
        close(fd);
    }
    else if (kind == "fifo")
        mkfifo(name.c_str(), 0644);
    else if (kind == "dir")
        mkdir(name.c_str(), 0755);
    else if (kind == "sparse" && words.size() >= 3)
    {
        // A number too large for the type saturates and is then cut to the limit; a word that is
        // no number gives an empty file.
        const uint64_t size =
            std::min<uint64_t>(std::strtoull(std::string(words[2]).c_str(), nullptr, 10), kMaxSparseBytes);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        {
            // A file system that cannot hold it holds nothing of it.
        }
        close(fd);
    }
    else if (kind == "png" && words.size() >= 4)
        PlantImage(name, Side(words[2]), Side(words[3]), body,
                   words.size() >= 5 ? std::strtoll(std::string(words[4]).c_str(), nullptr, 10) : -1);
    else if (kind == "locked")
        mkdir(name.c_str(), 0);
    else if (kind == "link" && words.size() >= 3)
    {
        const std::string target = LinkTarget(folder, words[2]);
        if (!target.empty() && symlink(target.c_str(), name.c_str()) != 0)
        {
            // A name given twice keeps its first entry.
        }
    }
}
}

void RemoveSkinFolder(const std::string& folder)
{
    // The iterator enters a folder when it is incremented, so the chmod on the current entry comes
    // in time to let it in. Links are left out because chmod would follow them and change their
    // target.
    std::error_code error;
    // Every folder opened up again first, so that what it holds can be removed.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_directory(error) && !entry->is_symlink(error))
            chmod(entry->path().c_str(), 0755);
    fs::remove_all(folder, error);
}

void PlantSkinFolder(const std::string& folder, const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Anything before the first "@" at the start of a line is ignored.
    size_t start = text.rfind("@", 0) == 0 ? 0 : text.find("\n@");
    while (start != std::string_view::npos && start < text.size())
    {
        if (text[start] == '\n')
            ++start;
        const size_t headerEnd = std::min(text.find('\n', start), text.size());
        const std::string_view header = text.substr(start + 1, headerEnd - start - 1);
        const size_t bodyStart = std::min(headerEnd + 1, text.size());
        // The search starts at the newline that ends the header, so an entry without a body is
        // seen: in "@dir a\n@dir b" the next entry is found at 6, before bodyStart 7, and the
        // body's length is set to 0. In "@file a\nhi\n@dir b" the body is "hi", without the
        // newline before the "@".
        const size_t next = text.find("\n@", bodyStart > 0 ? bodyStart - 1 : 0);
        const size_t bodyEnd = next == std::string_view::npos ? text.size() : next;
        Plant(folder, header, text.substr(bodyStart, bodyEnd > bodyStart ? bodyEnd - bodyStart : 0));
        start = next;
    }
}
}
