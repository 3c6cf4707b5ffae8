#pragma once
// What the skin editor last read or wrote of each file its export writes, so that an export
// never writes over what someone else changed since: another editor's export into the same
// folder, an edit by hand, a file removed. A file counts as read as the skin load read it (its
// bytes then, SkinFiles::LastRead), or, for one the load does not read (the generated code, a
// file no skin was read from), as it was when the editor first saw it (its opening); an export
// that succeeds makes its texts what was last written. One record for the program, which
// outlives the editor's window. GUI thread only.
#include <map>
#include <string>
#include <vector>

namespace VX::ExportBaseline
{
// Each file of the paths (full paths below the skin folder `root`) not known yet: as the load read
// it, else as it is now (absent counts: a file made there later is a change).
void Learn(const std::string& root, const std::vector<std::string>& paths);
// The paths of `files` (text by full path below `root`) whose file is neither as this program
// last read or wrote it nor holds that text already, in order. A path not known, and one where
// something other than a file or nothing stands now (a folder, a FIFO, a file behind a link to a
// folder, which the save refuses with its own reason), are not judged.
std::vector<std::string> Changed(const std::string& root, const std::map<std::string, std::string>& files);
// The files at the paths count as read as they are now (the author chose to write over them).
void Accept(const std::string& root, const std::vector<std::string>& paths);
// The texts were written, at their paths.
void Wrote(const std::map<std::string, std::string>& files);
}
