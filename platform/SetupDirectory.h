#pragma once
// The one folder that both programs use for the setup file and port links.

#include <QString>

namespace platform {

inline constexpr char SetupFileName[] = "Tavlin_54_Setup.ini";

// GenericConfigLocation + "/TavlinSoft" (on Linux $XDG_CONFIG_HOME/TavlinSoft).
QString setupDirectory();

// setupDirectory() + "/" + SetupFileName.
QString setupFilePath();

// setupDirectory() + "/ports": where COMn links to devices live.
QString portLinkDirectory();

} // namespace platform
