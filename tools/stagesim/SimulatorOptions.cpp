/*
 * Turns the simulator's command line into ParsedOptions. The option table is registered on a
 * QCommandLineParser by addOptions, which both parseSimulatorOptions and simulatorHelp call, so
 * parsing and help list the same options. Each value goes through a small reader that falls back
 * to a default and writes a message into the shared error string on a bad value. Parsing goes on
 * after an error, so a later bad option overwrites an earlier message. The results fill
 * SimulatorOptions, its SimulatorSettings (including a StageController built with the start
 * position, motion and part) and its FaultSettings.
 */
#include "tools/stagesim/SimulatorOptions.h"

#include "tools/stagesim/OperatorCommand.h"

#include <QCommandLineParser>
#include <algorithm>
#include <cmath>

namespace stagesim {

namespace {

// One row of the option table: the name is given without dashes and is the key that
// parseSimulatorOptions reads back with isSet and value.
struct OptionSpec {
    const char* name;
    const char* valueName; // nullptr: a switch
    const char* description;
};

// Table order is help order. The defaults quoted in the descriptions are only text; the fallbacks
// passed to the readers in parseSimulatorOptions are what actually apply.
constexpr OptionSpec Options[] = {
    {"port", "n", "Serve COMn: the link ports/COMn in the setup folder (default 4)."},
    {"force", nullptr, "Replace ports/COMn even when it links to a real device."},
    {"print-device", nullptr,
     "Print \"device PATH\", \"link PATH\" and \"ready\" on standard output at start."},
    {"quiet", nullptr, "No status line every few seconds."},
    {"still", nullptr, "The stage stands still instead of wandering slowly."},
    {"position", "X,Y,Z", "Start position in mm (default 0,0,0)."},
    {"measure-every", "N", "Every N-th position reply is a measured point (status 1)."},
    {"measure-interval", "MS", "A measured point every MS milliseconds (on the next poll)."},
    {"script", "FILE", "Run the commands of FILE (see below) from the start."},
    {"log", "FILE",
     "Write one line per command: sequence, command, reply, delivery (whole, garbled, "
     "dropped, silent, unanswered) and the measured point, if any."},
    {"no-pacing", nullptr,
     "Send replies at once instead of at the line's speed (19200 baud, 0.52 ms a character)."},
    {"delay", "MS", "Start every reply MS milliseconds late."},
    {"drop-every", "N", "Do not send every N-th reply."},
    {"split", "N", "Send every reply in N pieces with short gaps."},
    {"split-gap", "MS", "The gap between pieces (default 20)."},
    {"crlf", nullptr, "End replies with CR LF instead of CR."},
    {"garble-every", "N", "Damage one character of every N-th reply."},
    {"silent-after", "N", "Answer N commands, then nothing more."},
    {"noise", nullptr,
     "Answer every command with random bytes, as a wrong speed or a noisy line looks."},
    {"unasked-points", "MS",
     "Send a measured-point line every MS milliseconds that nobody asked for."},
    {"part", "FILE",
     "A part on the stage (edges, holes, a face's height; see docs/simulated-part.md): a "
     "measured point near its outline is the outline's point nearest to the cross-hair."},
    {"part-pose", "DEG,DX,DY[,DZ]",
     "How the part lies: turned DEG degrees about Z, then shifted by DX, DY, DZ mm."},
    {"part-noise", "UM", "Standard deviation of the setting on the part's outline (micrometres)."},
    {"part-capture", "MM",
     "How near the outline the cross-hair must be for a point to snap to it (default 2)."},
    {"auto-measure", "MS",
     "Press the measure button MS milliseconds after each go-to has arrived."},
    {"random-faults", "SEED",
     "Random faults, the same ones again for the same seed: per reply 2% dropped, 2% "
     "garbled, 10% split, 10% delayed up to 400 ms (see --fault-rates)."},
    {"fault-rates", "D,G,S,L",
     "Percentages for --random-faults: dropped, garbled, split, delayed (default 2,2,10,10)."},
    {"max-random-delay", "MS", "Longest random delay (default 400)."},
};

void addOptions(QCommandLineParser& parser) {
    // Single-dash words are read as long options, so "-port 4" means the same as "--port 4" rather
    // than a cluster of one-letter switches.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Registered by hand, so parse() only records it and the caller learns of it through
    // ParsedOptions::help.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help.")));
    for (const OptionSpec& spec : Options) {
        QCommandLineOption option(QString::fromLatin1(spec.name),
                                  QString::fromLatin1(spec.description));
        // Rows with a value name take a value; the others are switches whose only meaning is
        // whether isSet reports them.
        if (spec.valueName)
            option.setValueName(QString::fromLatin1(spec.valueName));
        parser.addOption(option);
    }
}

// A whole number of at least `minimum` from option `name`; on a bad value
// `error` is set and `fallback` returned.
int readInt(const QCommandLineParser& parser, const char* name, int minimum, int fallback,
            QString* error) {
    const QString option = QString::fromLatin1(name);
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // toInt fails on text that is not a number or does not fit an int. For example, "--port 0"
    // with a minimum of 1 sets the error and leaves the port at its fallback of 4.
    if (!ok || value < minimum) {
        *error =
            QStringLiteral("--%1 needs a whole number of at least %2").arg(option).arg(minimum);
        return fallback;
    }
    return value;
}

// The list must have exactly `count` comma-separated numbers, and blanks around each one are
// ignored: "1, 2,3" with a count of 3 gives 1, 2 and 3, while "1,2" fails. On a failure, `values`
// may already be partly written.
bool readNumbers(const QString& text, int count, double* values) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// A non-negative number of option `name`, or `fallback` (with `error` set on a bad value).
double readDistance(const QCommandLineParser& parser, const char* name, double fallback,
                    QString* error) {
    const QString option = QString::fromLatin1(name);
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    // The accepted range is 0 to TravelLimit (500). The !(value >= 0) form also rejects NaN, which
    // a plain value < 0 test would let through.
    if (!ok || !(value >= 0) || value > SimulatedStage::TravelLimit) {
        *error = QStringLiteral("--%1 needs a number of at least 0").arg(option);
        return fallback;
    }
    return value;
}

// Every pose, noise or capture option needs --part; without it, each one that was given sets the
// error and nothing is loaded. If loading the part fails, the loader's reason becomes the error.
void readPart(const QCommandLineParser& parser, StageController& controller, QString* error) {
    const bool posed = parser.isSet(QStringLiteral("part-pose"));
    if (!parser.isSet(QStringLiteral("part"))) {
        for (const char* option : {"part-pose", "part-noise", "part-capture"})
            if (parser.isSet(QString::fromLatin1(option)))
                *error = QStringLiteral("--%1 needs --part").arg(QLatin1String(option));
        return;
    }
    QString why;
    auto part = SimulatedPart::load(parser.value(QStringLiteral("part")), &why);
    if (!part) {
        *error = why;
        return;
    }
    if (posed) {
        const QString text = parser.value(QStringLiteral("part-pose"));
        double v[4] = {};
        // The four-number try fails on the count before it writes anything, so a three-number pose
        // leaves v[3] at 0: "30,1,2" gives 30 degrees and an offset of (1, 2, 0).
        if ((!readNumbers(text, 4, v) && !readNumbers(text, 3, v)) ||
            !std::all_of(v, v + 4, [](double x) { return std::isfinite(x); })) {
            *error =
                QStringLiteral("--part-pose needs degrees and an offset in mm: DEG,DX,DY[,DZ]");
            return;
        }
        part->setPose({v[0], {v[1], v[2], v[3]}});
    }
    // The noise is given in micrometres and stored in millimetres: 5 becomes 0.005. The 500 limit
    // of readDistance applies to the micrometre value.
    part->setNoise(readDistance(parser, "part-noise", 0, error) / 1000.0);
    part->setCapture(readDistance(parser, "part-capture", 2.0, error));
    // The part is handed over even when reading noise or capture failed; in that case it carries
    // their fallbacks.
    controller.setPart(std::move(part));
}

} // namespace

// A parse failure (an unknown option or a missing value) and any positional argument end parsing
// at once. After that, help is only recorded, so a run with --help can still come back with an
// error from a bad value.
ParsedOptions parseSimulatorOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    addOptions(parser);
    ParsedOptions result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return result;
    }
    result.help = parser.isSet(QStringLiteral("help"));

    SimulatorOptions& o = result.options;
    QString& error = result.error;
    o.port = readInt(parser, "port", 1, 4, &error);
    o.force = parser.isSet(QStringLiteral("force"));
    o.printDevice = parser.isSet(QStringLiteral("print-device"));
    o.quiet = parser.isSet(QStringLiteral("quiet"));
    // value() gives an empty string when the option is absent, which means no script.
    o.script = parser.value(QStringLiteral("script"));

    SimulatorSettings& s = o.settings;
    s.pacing = !parser.isSet(QStringLiteral("no-pacing"));
    s.logFile = parser.value(QStringLiteral("log"));
    Vec3 start;
    if (parser.isSet(QStringLiteral("position"))) {
        double v[3] = {};
        if (!readNumbers(parser.value(QStringLiteral("position")), 3, v))
            error = QStringLiteral("--position needs three numbers in mm: X,Y,Z");
        start = {v[0], v[1], v[2]};
    }
    const bool still = parser.isSet(QStringLiteral("still"));
    // The whole controller is replaced here, so every controller setter and readPart must come
    // after this line, or their settings would be lost.
    s.controller = StageController(SimulatedStage(start, still ? SimulatedStage::Motion::Still
                                                               : SimulatedStage::Motion::Wander));
    // For measure-every, measure-interval and auto-measure, 0 is accepted and means never.
    s.controller.setMeasureEvery(readInt(parser, "measure-every", 0, 0, &error));
    s.measureIntervalMs = readInt(parser, "measure-interval", 0, 0, &error);
    s.controller.setAutoMeasureMs(readInt(parser, "auto-measure", 0, 0, &error));
    readPart(parser, s.controller, &error);

    FaultSettings& f = s.faults;
    f.delayMs = readInt(parser, "delay", 0, 0, &error);
    f.dropEvery = readInt(parser, "drop-every", 0, 0, &error);
    // The minimum and the fallback are 1, meaning the reply goes out in one piece.
    f.splitPieces = readInt(parser, "split", 1, 1, &error);
    // Falling back to the struct's own value keeps FaultSettings' default when the option is
    // absent; the help text quotes 20.
    f.splitGapMs = readInt(parser, "split-gap", 0, f.splitGapMs, &error);
    f.crlf = parser.isSet(QStringLiteral("crlf"));
    f.garbleEvery = readInt(parser, "garble-every", 0, 0, &error);
    // 0 is an accepted value (answer no commands at all), so the absent case uses -1 to stay
    // distinct from it.
    f.silentAfter = readInt(parser, "silent-after", 0, -1, &error);
    f.noise = parser.isSet(QStringLiteral("noise"));
    s.unaskedPointsMs = readInt(parser, "unasked-points", 0, 0, &error);
    if (parser.isSet(QStringLiteral("random-faults"))) {
        bool ok = false;
        // toUInt rejects negative numbers and non-numbers. The seed is stored even when
        // --fault-rates is not given.
        f.randomSeed = parser.value(QStringLiteral("random-faults")).toUInt(&ok);
        if (!ok)
            error = QStringLiteral("--random-faults needs a seed, a whole number");
    }
    if (parser.isSet(QStringLiteral("fault-rates"))) {
        double v[4] = {};
        if (!readNumbers(parser.value(QStringLiteral("fault-rates")), 4, v) ||
            std::any_of(v, v + 4, [](double p) { return p < 0 || p > 100; })) {
            error = QStringLiteral(
                "--fault-rates needs four percentages: dropped,garbled,split,delayed");
        } else {
            // Percentages become fractions: "2,2,10,10" gives 0.02, 0.02, 0.1 and 0.1.
            f.randomDrop = v[0] / 100;
            f.randomGarble = v[1] / 100;
            f.randomSplit = v[2] / 100;
            f.randomDelay = v[3] / 100;
        }
    }
    f.randomDelayMaxMs = readInt(parser, "max-random-delay", 0, f.randomDelayMaxMs, &error);
    return result;
}

// Builds its own parser from the same table, so it needs no parsed command line.
QString simulatorHelp() {
    QCommandLineParser parser;
    addOptions(parser);
    parser.setApplicationDescription(QStringLiteral(
        "A simulated stage controller on a pseudo-terminal, linked as COMn in the setup\n"
        "folder's ports/ folder, where the measuring program and the port locator find it.\n"
        "It answers \"BR00\" with the stage position, acknowledges every motion command,\n"
        "answers \"BI\" with \"BIR...\", and can delay, drop, split and damage its replies."));
    // The parser names the program by the path it was started with.
    QString text = parser.helpText();
    // Drops everything before the first newline, which is the parser's usage line naming the
    // program by its start path, and puts a fixed name in its place.
    text = QStringLiteral("Usage: stagesim [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
    return text +
           QStringLiteral(
               "\nWhile it runs, type a command and Enter (a script file holds the same\n"
               "commands, one a line):\n") +
           operatorCommandHelp() +
           QStringLiteral("\nCtrl-C, q or a termination signal removes the port link and ends the "
                          "simulator.\nExample: stagesim --port 4 --measure-every 20\n");
}

} // namespace stagesim
