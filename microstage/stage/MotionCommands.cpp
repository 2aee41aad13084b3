/*
 * Builds the commands that the motion buttons place in the pending-command register: an axis
 * restriction from the clicked button and the three lock states, the joystick speed command, and
 * the go-to command from three typed targets.
 */
#include "microstage/stage/MotionCommands.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/stage/StageProtocol.h"

namespace MotionCommands {

void AxisButtonClicked(QString& CurrentCommand, Axis clicked, bool xDown, bool yDown, bool zDown) {
    // Only the clicked button's own state picks its command; clicking Y up while X is still down
    // leaves the register unchanged.
    const bool clickedDown = clicked == Axis::X ? xDown : clicked == Axis::Y ? yDown : zDown;
    if (clickedDown) {
        CurrentCommand = clicked == Axis::X   ? StageCommands::XAxisOnly
                         : clicked == Axis::Y ? StageCommands::YAxisOnly
                                              : StageCommands::ZAxisOnly;
    } else if (!xDown && !yDown && !zDown) {
        CurrentCommand = StageCommands::AllAxes;
    }
}

QString JoystickCommand(bool coarseDown) {
    return coarseDown ? StageCommands::JoystickCoarse : StageCommands::JoystickFine;
}

std::optional<QString> GoToCommand(QStringView x, QStringView y, QStringView z) {
    const auto tx = NumberText::parse(x);
    const auto ty = NumberText::parse(y);
    const auto tz = NumberText::parse(z);
    if (!tx || !ty || !tz)
        return std::nullopt;
    // Single precision, as the targets are stored.
    return BuildGoToCommand(float(*tx), float(*ty), float(*tz));
}

} // namespace MotionCommands
