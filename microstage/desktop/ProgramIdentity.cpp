/*
 * Supplies the version from the build-time TAVLIN_VERSION macro and registers the program's name,
 * version and title with the platform layer.
 */
#include "microstage/desktop/ProgramIdentity.h"

#include "platform/ApplicationTitle.h"

QString TavlinVersion() {
    return QStringLiteral(TAVLIN_VERSION);
}

void SetMicrostageIdentity() {
    platform::setProgramIdentity(QStringLiteral("microstage"), TavlinVersion(),
                                 QStringLiteral("TavlinSoft"));
}
