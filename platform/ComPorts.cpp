#include "platform/ComPorts.h"

#include "platform/SetupDirectory.h"

#include <QFileInfo>

namespace platform {

QString comPortName(int number) {
    return QStringLiteral("COM") + QString::number(number);
}

QString comPortDevice(int number) {
    if (number <= 0)
        return {};
#ifdef Q_OS_WIN
    return comPortName(number);
#else
    // A link made by the operator or the stage simulator wins over the
    // default table. The link's target is returned rather than the link, so
    // that the device lock taken on opening names the real device whichever
    // way it is reached.
    const QFileInfo link(portLinkDirectory() + u'/' + comPortName(number));
    if (link.isSymLink())
        return link.symLinkTarget();
    if (link.exists())
        return link.absoluteFilePath();

    struct Range {
        int first;
        int last;
        const char* prefix;
    };
    static constexpr Range table[] = {
        {1, 32, "/dev/ttyS"},
        {33, 48, "/dev/ttyUSB"},
        {49, 64, "/dev/ttyACM"},
    };
    for (const Range& range : table) {
        if (number >= range.first && number <= range.last)
            return QLatin1String(range.prefix) + QString::number(number - range.first);
    }
    return {};
#endif
}

QString describeComPort(int number) {
    const QString name = comPortName(number);
    const QString device = comPortDevice(number);
    if (device.isEmpty())
        return name + QStringLiteral(" (no device)");
    if (device == name)
        return name;
    return name + QStringLiteral(" (") + device + u')';
}

} // namespace platform
