#include "microstage/desktop/ProgramIdentity.h"

#include "platform/ApplicationTitle.h"

void SetMicrostageIdentity() {
    platform::setProgramIdentity(QStringLiteral("microstage"), QStringLiteral(TAVLIN_VERSION),
                                 QStringLiteral("TavlinSoft"));
}
