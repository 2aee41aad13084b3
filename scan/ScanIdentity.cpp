#include "scan/ScanIdentity.h"

#include "platform/ApplicationTitle.h"

void SetScanIdentity() {
    platform::setProgramIdentity(QStringLiteral("scan"), QStringLiteral("1.0.0.54"),
                                 QStringLiteral("Automatic Tavlin Hardware Locator"));
}
