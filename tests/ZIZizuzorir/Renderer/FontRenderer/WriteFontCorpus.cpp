// write-font-corpus FOLDER: seeds of the font-name reader's fuzzer: fonts that name themselves
// on both platforms, a collection of two, and a font cut inside its names.
#include "tests/ZIZizuzorir/Renderer/FontRenderer/FontFileWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: write-font-corpus FOLDER\n");
        return 2;
    }
    using namespace TestSupport::Fonts;
    std::string folder = argv[1];
    std::string regular = NameOnlyFont("Seed Sans", "Regular");
    WriteFile(folder + "/regular.ttf", regular);
    WriteFile(folder + "/oblique.ttf", NameOnlyFont("Seed Sans", "Bold Oblique"));
    WriteFile(folder + "/pair.ttc", Collection({regular, NameOnlyFont("Seed Serif", "Book")}));
    WriteFile(folder + "/cut.ttf", regular.substr(0, regular.size() - 5));
    return 0;
}
