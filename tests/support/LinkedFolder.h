#pragma once
// A folder below a skin folder made a link to a folder outside it, as whoever can write a shared
// skin folder could plant one, to tell that a write never goes through it.
#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport
{
class LinkedFolder
{
public:
    // Moves `root`/`folder` (made when missing) to `outside`, where the file `victim` is given
    // bytes no write would give it (those it held, then a blank line), and leaves a link to it in
    // its place.
    LinkedFolder(const std::filesystem::path& root, const std::string& folder, const std::filesystem::path& outside,
                 const std::string& victim)
        : mPlace(root / folder), mOutside(outside)
    {
        std::filesystem::create_directories(mPlace);
        std::filesystem::create_directories(mOutside.parent_path());
        std::filesystem::rename(mPlace, mOutside);
        std::filesystem::create_directories((mOutside / victim).parent_path());
        std::ofstream(mOutside / victim, std::ios::binary | std::ios::app) << "\n\n";
        std::filesystem::create_directory_symlink(mOutside, mPlace);
    }
    // The folder back in its place, the victim as it is now.
    ~LinkedFolder()
    {
        std::filesystem::remove(mPlace);
        std::filesystem::rename(mOutside, mPlace);
    }
    LinkedFolder(const LinkedFolder&) = delete;
    LinkedFolder& operator=(const LinkedFolder&) = delete;

private:
    std::filesystem::path mPlace;
    std::filesystem::path mOutside;
};
}
