#pragma once
// A whole skin folder planted from a fuzz input, so that the readers meet what a careless or
// hostile author can put in one: several files, external skin files and their variants, FIFOs,
// links, sparse and oversized files and folders where files are looked for.
//
// The input is a list of entries, each a header line and the bytes up to the next header (a
// line beginning with "@"):
//   @file PATH          a regular file holding the bytes
//   @fifo PATH          a FIFO
//   @dir PATH           a folder
//   @sparse PATH SIZE   a file of SIZE bytes (at most 16 GiB) of which none is written
//   @link PATH TARGET   a symbolic link to TARGET: another path of the folder (itself, for a
//                       loop of links), or one of /dev/zero, /dev/null, /dev/urandom
//   @png PATH W H [CUT] a PNG image of W by H pixels (at most 64 each) coloured by the bytes,
//                       cut to its first CUT bytes when given (a truncated image)
//   @locked PATH        a folder no one but root may read or enter (mode 000)
// Paths are relative to the folder; their components are kept to letters, digits, ".", "-" and
// "_" (never "." or ".."), at most 6 of them, so nothing is planted outside the folder.
#include <cstddef>
#include <cstdint>
#include <string>

namespace SkinFuzz
{
// Plants the input's entries into `folder`, which must be empty; entries that cannot be
// planted (a parent that is a file, a name given twice) are passed by.
void PlantSkinFolder(const std::string& folder, const uint8_t* data, size_t size);
// Removes the folder with all it holds, locked folders too.
void RemoveSkinFolder(const std::string& folder);
}
