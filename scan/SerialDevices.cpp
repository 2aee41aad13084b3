/*
 * Lists the serial devices from QSerialPortInfo, then adds the devices that only a COM* link in
 * the setup folder reaches, and describes each one as a line of text. Devices are compared by
 * canonical path, so a by-id link, a COM link and the device node match whenever they resolve to
 * the same file. A device's COM number comes from resolving COM1 to COM255 in turn. A list of seen
 * targets keeps the second pass from repeating a device the system already listed.
 */
#include "scan/SerialDevices.h"

#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

constexpr int LastComNumber = 255;

QString canonical(const QString& path) {
    // canonicalFilePath is empty for a path that does not exist or a link that dangles; the
    // literal path is then kept, so comparisons fall back to the text.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// Stable names of the devices, by the device they point to.
QList<QPair<QString, QString>> byIdNames() {
    QList<QPair<QString, QString>> names;
    // A missing directory gives an empty list, and then no device gets a by-id name.
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    // QDir::System is needed because links to device nodes do not count as regular files.
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names.append({canonical(link.absoluteFilePath()), link.absoluteFilePath()});
    return names;
}

} // namespace

int ComNumberOf(const QString& device) {
    const QString target = canonical(device);
    // Up to 255 lookups per call; when several numbers resolve to one device, the lowest wins.
    for (int number = 1; number <= LastComNumber; ++number) {
        const QString candidate = platform::comPortDevice(number);
        if (!candidate.isEmpty() && canonical(candidate) == target)
            return number;
    }
    return 0;
}

QList<TSerialDevice> SystemSerialDevices() {
    const auto stable = byIdNames();
    QList<TSerialDevice> devices;
    QStringList seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        TSerialDevice d;
        d.device = info.systemLocation();
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        const QString target = canonical(d.device);
        // No break: if several by-id links resolve to the device, the last one listed is kept.
        for (const auto& [device, name] : stable) {
            if (device == target)
                d.byId = name;
        }
        d.comNumber = ComNumberOf(d.device);
        // The canonical target is stored, so the link pass below can compare its resolved targets
        // against it.
        seen << target;
        devices.append(d);
    }
    // Links of the setup folder to devices the system does not list.
    const QDir links(platform::portLinkDirectory());
    const QFileInfoList entries =
        links.entryInfoList({QStringLiteral("COM*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : entries) {
        const QString target = canonical(link.absoluteFilePath());
        // Dangling links and devices the system already listed are skipped.
        if (!QFileInfo::exists(target) || seen.contains(target))
            continue;
        TSerialDevice d;
        // The device is the resolved target, not the link; the link's name goes into the
        // description.
        d.device = target;
        d.description = QStringLiteral("linked as %1 in %2")
                            .arg(link.fileName(), QDir::toNativeSeparators(links.path()));
        d.comNumber = ComNumberOf(target);
        seen << target;
        devices.append(d);
    }
    return devices;
}

QString DescribeSerialDevice(const TSerialDevice& device) {
    // The device path always leads the parts; empty fields are left out, so a link-only device
    // shows just its path and its "linked as" text.
    QStringList parts{device.device};
    if (!device.description.isEmpty())
        parts << device.description;
    if (!device.manufacturer.isEmpty())
        parts << device.manufacturer;
    if (!device.serialNumber.isEmpty())
        parts << QStringLiteral("serial ") + device.serialNumber;
    if (!device.byId.isEmpty())
        parts << device.byId;
    const QString com = device.comNumber > 0 ? platform::comPortName(device.comNumber)
                                             : QStringLiteral("no COM number");
    return com + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QStringList DescribeSerialDevices(const QList<TSerialDevice>& devices) {
    // An empty list still gives one line, a hint, so the memo is never blank.
    if (devices.isEmpty())
        return {QStringLiteral("Serial devices: none found. Plug the controller in, then scan.")};
    QStringList lines{QStringLiteral("Serial devices:")};
    for (const TSerialDevice& device : devices)
        lines << DescribeSerialDevice(device);
    return lines;
}
