// The session wizard's defaults file: an administrator's INI file whose "Wizard" section holds the
// answers the wizard offers (a value followed by "/SKIP" also hides its step). The wizard reads every
// answer from it; the terminal reads where the wizard saves sessions, so that a session description
// handed to it saves nowhere the wizard could not.
#pragma once

#include "platform/Types.h"

// The file: the user's "Wizard Defaults File" setting (Common\Emulators), else "Qrttwiz.zzd" beside the
// running program; "" when that file is not there.
CString FindWizardDefaultsFile();
// A value as the file holds it (with any "/SKIP" mark); "" without the file or the value.
CString ReadWizardDefaultsValue(const CString& file, LPCSTR key);
// The value without its "/SKIP" mark and trailing blanks; FALSE when nothing is left.
BOOL GetWizardDefaultValue(const CString& file, LPCSTR key, CString& value);
// The folder the wizard saves new sessions in, ending in a separator: the file's "PersonalFolder", else
// the user's personal folder (made when missing).
CString WizardSessionFolder(const CString& defaultsFile);
