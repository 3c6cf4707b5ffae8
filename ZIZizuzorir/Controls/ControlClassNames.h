#pragma once
// The names the skin editor's code generator derives from control class names and checks
// before it writes them into code: identifiers, implementing and base classes. Names come from
// skins and from a hand-edited file, so nothing is trusted.
#include "ZIZizuzorir/Controls/ControlClassList.h"

#include <map>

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
void GetControlClassInfo(const StringW& className, const ControlClassIndex& list, const LControlFactory& factory,
                         ControlClassInfo& info);
// Moves the names the list holds to the front, in the list's order; the rest keep theirs.
void OrderClassNamesByList(const ControlClassList& list, StringArrayT& names);

// A C++ identifier of ASCII letters, digits and "_", not beginning with a digit.
bool IsIdentifier(const std::string& text);
// Identifiers joined by "::", optionally with "::" in front.
bool IsQualifiedIdentifier(const std::string& text);
// What may follow "Create<": a qualified identifier of no C++ keyword whose last name is not "L"
// alone, the prefix of our class names, which names no class.
bool IsImplementingClassName(const std::string& text);
// What a skeleton's class, base or child type must be: "L" followed by an identifier, so that
// the name without its "L" is a file name and begins names of code ("<name>RCPtr"): "L3D" is
// none.
bool IsSkeletonClassName(const std::string& text);

// The longest skeleton file name, "<class without L>.cpp", in bytes: a file system keeps names of
// up to 255, and a file is written through a temporary one of its name and 20 bytes more.
constexpr size_t kMaxSkeletonFileNameBytes = 255 - 20;
// A class generated code has already by that name, with its handle "<name without L>RCPtr":
// LControl and the framework's classes of GeneratedCodeClasses.h.
bool IsGeneratedCodeClass(const std::string& className);
// Why code may not be generated for the class, "L" followed by an identifier, whatever the
// other classes are (the first three cases below); empty when it may.
std::string GeneratedClassRefusal(const std::string& className);
// The records of the list whose generated code could not be told from another's, or from what
// generated code has already, each by its name with why. A record whose implementing class is
// "L" followed by an identifier, and not a class generated code has, is refused when
//  - its skeleton's file name would be longer than a file name may be;
//  - the class reads as the name of a type or macro: upper case throughout, or "_" right after
//    the "L", as the platform's and the C headers name theirs (LONG, LPARAM, LONG_MAX, LC_ALL);
//  - the class reads as the name of a handle of generated code, "<class without L>RCPtr"
//    (LabelRCPtr);
//  - its header would be a generated header ("StringTables.h", "ControlClassRegistrations.h",
//    "AppControls_pch.h") or the base's "Control.h", letter case ignored (a file system may
//    ignore it), or the class would be another name of generated code (LControlFactory, whose
//    handle is the registrations' own ControlFactoryRCPtr);
//  - another such record has its implementing class, or its file name in any letter case:
//    "Ab.Cd" and "Ab_Cd" make one class LAb_Cd, "Foo" and "FOO" files one where case is ignored.
// Such a class is neither registered nor given a skeleton; the author renames it, or gives it a
// class of its own in the class list.
std::map<std::string, std::string> RefusedGeneratedClasses(const ControlClassList& list);
// Why a control class of the description may not take the name of `added`, new among `others`
// (the description's other classes, the name's old one left out by the caller), each given by
// the record the generator makes of it (GetControlClassInfo): the refusals above (the
// framework's "Framework." classes aside), and a name whose class generated code has already
// ("Control" would be LControl itself). Empty when it may.
std::string NewControlClassRefusal(const ControlClassInfo& added, const ControlClassList& others);
}
