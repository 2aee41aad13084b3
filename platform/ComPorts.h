#pragma once
// Maps a COM port number to the device that the operating system opens.

#include <QString>

namespace platform {

// "COMn".
QString comPortName(int number);

// The device behind COMn, or an empty string when the port does not exist.
// On Windows "COMn" itself. On Linux, in this order: a link ports/COMn in the
// setup directory; COM1-COM32 -> /dev/ttyS0-31, COM33-COM48 -> /dev/ttyUSB0-15,
// COM49-COM64 -> /dev/ttyACM0-15; otherwise none. The device need not exist.
QString comPortDevice(int number);

// "COM5 (/dev/ttyS4)" style text for messages.
QString describeComPort(int number);

} // namespace platform
