#pragma once
// The names the skin editor's code generator derives from control class names and checks
// before it writes them into code: identifiers, implementing and base classes. Names come from
// skins and from a hand-edited file, so nothing is trusted.
#include "ZIZizuzorir/Controls/ControlClassList.h"

namespace VX::SkinUtils
{
// The text with every byte other than a-z, A-Z, 0-9 and "_" made "_" (one per byte of a
// multi-byte character), and "_" in front when it is empty or begins with a digit.
std::string MakeIdentifier(const std::string& text);
// The base class a class of that name derives from, by the first of "Dialog", "Panel", "View"
// and "TabControl" it contains: LDialog, LPanel, LScrollView, LTabControl; else LControl.
std::string DeriveBaseClass(const StringW& className);
// The record of the class: the list's first record of exactly that name; without one, or when
// that record's implementing class is empty, the class the factory registered for the name
// (else "L" and the name made an identifier) with the derived base class.
void GetControlClassInfo(const StringW& className, const ControlClassList& list, const LControlFactory& factory,
                         ControlClassInfo& info);
// Moves the names the list holds to the front, in the list's order; the rest keep theirs.
void OrderClassNamesByList(const ControlClassList& list, StringArrayT& names);

// A C++ identifier of ASCII letters, digits and "_", not beginning with a digit.
bool IsIdentifier(const std::string& text);
// Identifiers joined by "::", optionally with "::" in front.
bool IsQualifiedIdentifier(const std::string& text);
// What may follow "Create<": a qualified identifier whose last name is not "L" alone, the
// prefix of our class names, which names no class.
bool IsImplementingClassName(const std::string& text);
// What a skeleton's class, base or child type must be: "L" followed by an identifier, so that
// the name without its "L" is a file name and begins names of code ("<name>RCPtr"): "L3D" is
// none.
bool IsSkeletonClassName(const std::string& text);
}
