#pragma once
// What the skin editor's dialogs accept as names that end up in source code and file names. A
// control class name becomes a folder name, a record of the class list and identifiers of the
// generated code; a string id becomes an identifier of the generated string-id header, and a
// create-parameter id a key the code looks up. Free text there breaks those files, so the dialogs
// keep their OK closed for anything else.
//
// Names that files are named after, or identities of controls, must also stay apart: a control
// skin stored in a file of its own gets a file of its name, and a variant's file is the name,
// "--" and suffixes ("Knob--Large.skn"), so a skin named so would take another skin's file; an
// application skin's controls are identified under its full name, so two skins of one full name
// would share them. The storage below the editor refuses such descriptions as well
// (AppSkinName::SharesFullName, the JSON writer's file claims); the rules here say why, for the
// dialogs to show: each refusal is a short text, empty for a name accepted.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/Notification/Notification.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// ASCII letters, digits, "_" and ".", beginning with a letter.
bool IsControlClassName(const StringW& name);
// Upper-case ASCII letters, digits, "_", "." and "-"; not empty.
bool IsTableIdName(const StringW& id);
// Why the name is no control class name: IsControlClassName, the empty name first.
StringW ControlClassNameRefusal(const StringW& name);
// Why a control class may not be given the name, new among the description's classes `classes`
// (`replaced`, the class it takes the place of, left out): ControlClassNameRefusal, then what
// the code generated for it would clash with (SkinUtils::NewControlClassRefusal: "Ab_Cd" beside
// "Ab.Cd", "StringTables", "Control"), each class as the export generates it (the skin folder's
// class list, the classes the application's factory registered). A name the classes hold already
// is no new one: it may be chosen as it is.
StringW NewControlClassNameRefusal(const StringW& name, const StringArrayT& classes, const StringW& replaced);
// Why the id is no table id: IsTableIdName (taken in upper case), the empty id first.
StringW TableIdRefusal(const StringW& id);
// Why a string id may not join the ids `known`: it is none of them, yet makes the identifier of
// the string-id header ("SID_" and the id with "_" for what an identifier cannot hold) that one
// of them makes, as "PAD.X" beside "PAD-X": no header could hold both. Empty when it may.
StringW StringIdClashRefusal(const StringW& id, const StringArrayT& known);
// Why an entry may not take the id: another entry of its table has it (`taken`, exactly).
StringW TakenIdRefusal(const StringW& id, const StringArrayT& taken);
// Why a control skin may not take the name: empty, "." or "..", or holding "--" or a character
// a file name cannot keep (< > : " / \ | ? *, which the writer's file name turns into "#", so
// that two skins would share a file; a zero as well). "*" also begins the names the editor
// makes for looks of their own.
StringW ControlSkinNameRefusal(const StringW& name);
bool IsControlSkinName(const StringW& name);
// Why an application skin may not take the name and suffixes among the skins `names` (the one at
// `edited` left out; -1 for a new skin): an empty name; the editor skin's name, with any
// suffixes and in any letter case; or the full name of another skin, ignoring case.
StringW AppSkinNameRefusal(const AppSkinName& name, const Array<AppSkinName>& names, int32_t edited);

// The text proposed by "NID_TEXTBOX_VALIDATING" (a LTextValidationParams) turned to upper case:
// ids are typed in any case and kept in upper case.
void UpperCaseProposedText(const RCPtr<LNotification>& validating);
}
