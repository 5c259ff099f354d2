#pragma once

#include "core/Settings.h"

#include <QString>

// The user's own configuration folder of this program: "Conf_KORVA" in the desktop's configuration folder
// ($XDG_CONFIG_HOME, usually ~/.config), without a separator at its end. Empty when the system names no
// configuration folder at all (no home folder).
QString userConfigFolder();

// The folder whose settings file the program reads and writes, ending with the native separator.
// The program folder comes first, so that a copy carried on a stick (or installed on Windows) keeps its
// settings with it: it is used when the settings file is already there, or when that folder may be
// written. An installed copy in a folder the user cannot write uses the user's configuration folder.
QString settingsFolder(const QString &programFolder);

// The settings the program and korva-cli work with: those of the settings file in
// settingsFolder(programFolder), or the defaults when that file is missing or cannot be used.
AppSettings settingsInUse(const QString &programFolder);

// The folder in native form, ending with the native separator.
QString folderWithSeparator(const QString &folder);

// Creates the folder of the settings file when it is missing; true when it is there afterwards.
bool makeSettingsFolder(const QString &settingsFolder);
