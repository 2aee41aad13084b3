/*
 * Filters the recorded sequence, keeping the played names in order and dropping every "beep"
 * entry.
 */
#include "testing/TRecordingSounds.h"

namespace platform {

QStringList TRecordingSounds::sounds() const {
    QStringList names;
    for (const QString& entry : played_) {
        if (entry != QLatin1String("beep"))
            names.append(entry);
    }
    return names;
}

} // namespace platform
