/*
 * Turns one typed or scripted line into an OperatorCommand or an error text, and supplies the help
 * listing for the same commands. parseOperatorLine trims the line and skips blank lines and #
 * comments. It treats a bare 3, 4 or 6 as a status shortcut and otherwise looks the first word up
 * by short or long name in a table. It then checks the arguments each kind needs. The result holds
 * exactly one of nothing, a command or a message.
 */
#include "tools/stagesim/OperatorCommand.h"

#include <QRegularExpression>
#include <QStringList>

namespace stagesim {

namespace {

using Kind = OperatorCommand::Kind;

// One row of the name table; an empty string means that form of the name does not exist.
struct Word {
    const char* shortName;
    const char* longName;
    Kind kind;
};

// Lookup takes the first row whose short or long name matches, so help answers to ?, h and help
// through two rows.
constexpr Word Words[] = {
    {"m", "measure", Kind::Measure},
    {"", "status", Kind::Status},
    {"p", "position", Kind::Position},
    {"g", "goto", Kind::GoTo},
    {"z", "zero", Kind::Zero},
    {"w", "wander", Kind::Wander},
    {"", "still", Kind::Still},
    {"s", "silent", Kind::Silent},
    {"i", "info", Kind::Info},
    {"?", "help", Kind::Help},
    {"h", "", Kind::Help},
    {"q", "quit", Kind::Quit},
    {"", "wait", Kind::Wait},
    {"", "wait-replies", Kind::WaitReplies},
    {"", "repeat", Kind::Repeat},
};

// "1.5 -2 3" or "1.5,-2,3": three millimetre values.
bool readPoint(const QStringList& args, Vec3* point) {
    QStringList values;
    for (const QString& arg : args)
        values += arg.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (values.size() != 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = values[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    *point = {v[0], v[1], v[2]};
    return true;
}

} // namespace

ParsedLine parseOperatorLine(const QString& line) {
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return {};
    QStringList args = trimmed.split(blanks);
    // Only the command name is lowered, so names match in any case while arguments keep theirs.
    const QString name = args.takeFirst().toLower();

    OperatorCommand command;
    // The digit shortcuts are checked before the table. For example, 3 becomes a Status command
    // with status character 3 and must stand alone.
    if (name == QLatin1String("3") || name == QLatin1String("4") || name == QLatin1String("6")) {
        command.kind = Kind::Status;
        command.status = name.at(0).toLatin1();
        if (!args.isEmpty())
            return {QStringLiteral("%1 takes no argument").arg(name)};
        return {command};
    }
    const Word* word = nullptr;
    for (const Word& w : Words) {
        if (name == QLatin1String(w.shortName) || name == QLatin1String(w.longName)) {
            word = &w;
            break;
        }
    }
    // The empty-name check keeps table rows with an empty name from ever matching.
    if (!word || name.isEmpty())
        return {QStringLiteral("unknown command \"%1\" (? lists the commands)").arg(name)};
    command.kind = word->kind;

    switch (command.kind) {
    case Kind::Position:
    case Kind::GoTo:
        if (!readPoint(args, &command.point))
            return {QStringLiteral("%1 needs three numbers in mm: %1 X Y Z").arg(name)};
        return {command};
    case Kind::Status:
        // The status must be a single printable ASCII character, code 32 through 126. "status 3"
        // and the shortcut "3" give the same command.
        if (args.size() != 1 || args[0].size() != 1 || args[0].at(0).unicode() > 126 ||
            args[0].at(0).unicode() < 32)
            return {QStringLiteral("status needs one character, for example: status 3")};
        command.status = args[0].at(0).toLatin1();
        return {command};
    case Kind::Wait:
    case Kind::WaitReplies: {
        bool ok = false;
        // Exactly one argument is read. With none or several, ok stays false and the line is
        // rejected, as is a negative number such as wait -5.
        command.number = args.size() == 1 ? args[0].toInt(&ok) : 0;
        if (!ok || command.number < 0)
            return {QStringLiteral("%1 needs one whole number of at least 0").arg(name)};
        return {command};
    }
    case Kind::Silent:
        // -1 stays as the toggle when silent has no argument; on and off are matched in any case.
        command.number = -1;
        if (args.size() == 1 && args[0].compare(QLatin1String("on"), Qt::CaseInsensitive) == 0)
            command.number = 1;
        else if (args.size() == 1 &&
                 args[0].compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
            command.number = 0;
        else if (!args.isEmpty())
            return {QStringLiteral("silent takes on, off or nothing (toggle)")};
        return {command};
    default:
        // Every remaining kind takes no arguments at all.
        if (!args.isEmpty())
            return {QStringLiteral("%1 takes no argument").arg(name)};
        return {command};
    }
}

// The listing ends in a newline, which the console chops off before printing.
QString operatorCommandHelp() {
    return QStringLiteral(
        "  m, measure          the next position reply is a measured point (status 1)\n"
        "  3, 4, 6             the next position reply carries status 3, 4 or 6\n"
        "  status C            the next position reply carries status character C\n"
        "  p X Y Z             put the stage at X, Y, Z mm at once (also X,Y,Z)\n"
        "  g X Y Z             let the stage travel to X, Y, Z mm and stop there\n"
        "  z, zero             make the current position the origin\n"
        "  w, wander / still   move slowly on a smooth path / stand still\n"
        "  s, silent [on|off]  stop answering, or answer again (toggles without on/off)\n"
        "  i, info             show the status line now\n"
        "  ?, help             this list\n"
        "  q, quit             remove the port link and end\n"
        "Scripts also know:\n"
        "  wait MS             pause for MS milliseconds\n"
        "  wait-replies N      pause until N more replies have been sent\n"
        "  repeat              start the script again from its first line\n"
        "  # ...               a comment\n");
}

} // namespace stagesim
