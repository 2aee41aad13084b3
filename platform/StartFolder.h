#pragma once
// Where a program started from the desktop menu keeps its data. A menu starts
// programs in the home folder (or in "/"), which is no place for a data
// folder; started from a terminal the program keeps the folder it was
// started in.

#include <QString>

namespace platform {

// The per-user folder: "TavlinSoft" in the user's documents folder
// (XDG_DOCUMENTS_DIR, by default ~/Documents/TavlinSoft).
QString menuStartFolder();

// Creates the per-user folder when needed and makes it the current folder;
// false with a message for the operator when either step fails.
bool enterMenuStartFolder(QString* error);

} // namespace platform
