#include "scan/ScanIdentity.h"

#include "platform/ApplicationTitle.h"

void SetScanIdentity() {
    // The command is microstage-scan; its menu entry keeps the name scan.
    platform::setProgramIdentity(QStringLiteral("microstage-scan"), QStringLiteral(TAVLIN_VERSION),
                                 QStringLiteral("Automatic Tavlin Hardware Locator"),
                                 QStringLiteral("scan"));
}
