#pragma once
// The commands an operator types at the simulator's terminal and the lines of
// a script file: one language for both, each command with a short and a long
// name ("m" or "measure").

#include "tools/stagesim/SimulatedStage.h"

#include <QString>
#include <variant>

namespace stagesim {

struct OperatorCommand {
    enum class Kind {
        Measure,     // m, measure: the next position reply is a measured point
        Status,      // 3, 4, 6, status C: the next position reply carries status C
        Position,    // p X Y Z, position X Y Z: put the stage there at once
        GoTo,        // g X Y Z, goto X Y Z: travel there
        Zero,        // z, zero: the current position becomes the origin
        Wander,      // w, wander: move on the joystick path
        Still,       // still: stop moving
        Silent,      // s, silent [on|off]: stop or resume answering (toggle without argument)
        Info,        // i, info: show the status line now
        Help,        // ?, h, help
        Quit,        // q, quit
        Wait,        // wait MS (scripts): pause
        WaitReplies, // wait-replies N (scripts): pause until N more replies went out
        Repeat,      // repeat (scripts): start the script again from its first line
    };
    Kind kind = Kind::Help;
    Vec3 point;        // Position, GoTo
    char status = '1'; // Status
    int number = 0;    // Wait, WaitReplies; Silent: 1 on, 0 off, -1 toggle
};

// Parses one line; an empty or comment line ("# ...") gives Ok with no command.
struct ParsedLine {
    std::variant<std::monostate, OperatorCommand, QString> result; // nothing, command, error
};
ParsedLine parseOperatorLine(const QString& line);

// The terminal and script commands, for --help and "?".
QString operatorCommandHelp();

} // namespace stagesim
