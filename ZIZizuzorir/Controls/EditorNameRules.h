#pragma once
// What the skin editor's dialogs accept as names that end up in source code and file names. A
// control class name becomes a folder name, a record of the class list and identifiers of the
// generated code; a string id becomes an identifier of the generated string-id header, and a
// create-parameter id a key the code looks up. Free text there breaks those files, so the dialogs
// keep their OK closed for anything else.
#include "ZIZizuzorir/Notification/Notification.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// ASCII letters, digits, "_" and ".", beginning with a letter.
bool IsControlClassName(const StringW& name);
// Upper-case ASCII letters, digits, "_", "." and "-"; not empty.
bool IsTableIdName(const StringW& id);
// The text proposed by "NID_TEXTBOX_VALIDATING" (a LTextValidationParams) turned to upper case:
// ids are typed in any case and kept in upper case.
void UpperCaseProposedText(const RCPtr<LNotification>& validating);
}
