#pragma once
// The serial devices the system reports, with the COM number each one is, so
// that the operator sees what is plugged in before and while scanning.

#include <QList>
#include <QString>
#include <QStringList>

struct TSerialDevice {
    QString device; // the system location, e.g. /dev/ttyUSB0
    QString description;
    QString manufacturer;
    QString serialNumber;
    QString byId;      // the stable /dev/serial/by-id name, where there is one
    int comNumber = 0; // 0: no COM number names it
};

// QSerialPortInfo's devices, then devices that only a link of the setup
// folder names (pseudo-terminals of the simulator, which the system does not
// list), each with its COM number and stable name.
QList<TSerialDevice> SystemSerialDevices();

// The first COM number (1..255) that resolves to this device, or 0.
int ComNumberOf(const QString& device);

// "COM33: /dev/ttyUSB0, FT232R USB UART, FTDI, serial A12345,
// /dev/serial/by-id/usb-FTDI_..." (parts that are not known are left out).
QString DescribeSerialDevice(const TSerialDevice& device);

// The list as the scan window shows it: a heading line, then one line each.
QStringList DescribeSerialDevices(const QList<TSerialDevice>& devices);
