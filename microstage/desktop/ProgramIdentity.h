#pragma once
// The measuring program's name "microstage", its version and its
// application title "TavlinSoft".

#include <QString>

void SetMicrostageIdentity();

// The one version of the system: the programs' --version, the package and
// the software-centre descriptions.
QString TavlinVersion();
