#pragma once
// The canonical text of a loaded skin description, as `tolvar-skin dump` prints it: the storage
// kind, the application with its locales, each skin with its font, strings and control tree
// (layouts, fonts, create parameters, strings and look lists), then every look the controls
// use with its non-client list, visual parts and colorizers, sorted by name. Paths below the
// source folder are written relative to it, so that the text does not depend on where the
// skin lies. The images the skin storage lists follow with where they were found, and last,
// after the line "shared", the shared looks, non-client lists and parts of the skin source tree.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace SkinTool
{
// Loads the description of the source through a control factory: a folder becomes the skin
// source root and is read from there; "::" reads the resources of the running program. 0 with
// the text written to `out` as it is made; E_FAIL with a short reason when nothing loads (the
// factory logs the details), nothing written. The skin files the load passed over, because they
// could not be read, go to `passedOver` when given.
HRESULT DumpSkinSource(const VX::StringW& source, std::ostream& out, std::string& error,
                       std::vector<std::string>* passedOver = nullptr);

std::string DumpApplicationDescriptor(const VX::LApplicationDescriptor& application, int32_t storageKind,
                                      const VX::StringW& rootFolder);
}
