#pragma once
// The commands that the motion buttons put into the pending-command register.
// The buttons never talk to the port: the next poll cycle sends the command.

#include <QString>
#include <QStringView>
#include <optional>

namespace MotionCommands {

enum class Axis { X, Y, Z };

// After a click on an axis button: its own command when it is down, all axes
// when none of the three is down, otherwise the register stays as it is.
void AxisButtonClicked(QString& CurrentCommand, Axis clicked, bool xDown, bool yDown, bool zDown);

// After a click on "Coarse" or "Fine".
QString JoystickCommand(bool coarseDown);

// The go-to command for three target texts (millimetres, strict number rule),
// or nothing when any of them is not a number.
std::optional<QString> GoToCommand(QStringView x, QStringView y, QStringView z);

} // namespace MotionCommands
