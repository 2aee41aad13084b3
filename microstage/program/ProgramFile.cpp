/*
 * Reads and writes the one-step-per-line text form of a part program. ReadProgram drops blank
 * lines and lines starting with '#', requires the magic word and version first, and accepts one
 * name line and one revision line before any step. Every other line goes to readStep, which parses
 * it by its keyword. The first line that does not read stops everything with an error that quotes
 * it. WriteProgram emits the same form, using quote and number so that words and readNumber read
 * the text back. SaveProgram stores that text through QSaveFile.
 */
#include "microstage/program/ProgramFile.h"

#include "GlobalProcedures/VisibleText.h"
#include "microstage/features/FeatureTable.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <array>
#include <charconv>
#include <cmath>

namespace Program {

namespace {

// The header line must be exactly this word and the version number, as two words.
const QString Magic = QStringLiteral("microstage-program");

struct Named {
    const char* name;
    int value;
};

// Each table maps file words to enum values: lookUp reads a word, nameOf writes a value. Matching
// is exact and case-sensitive, so "Line" or "ls" is refused.
constexpr std::array FeatureTypes{
    Named{"line", int(TFeatureType::Line)}, Named{"circle", int(TFeatureType::Circle)},
    Named{"plane", int(TFeatureType::Plane)}, Named{"sphere", int(TFeatureType::Sphere)}};
constexpr std::array CirclePlanes{
    Named{"XY", int(TCirclePlane::XY)}, Named{"XZ", int(TCirclePlane::XZ)},
    Named{"YZ", int(TCirclePlane::YZ)}, Named{"space", int(TCirclePlane::Points)}};
constexpr std::array References{
    Named{"LS", int(TFitReference::LeastSquares)}, Named{"MZ", int(TFitReference::MinimumZone)},
    Named{"MI", int(TFitReference::Inscribed)}, Named{"MC", int(TFitReference::Circumscribed)}};

template <std::size_t N>
std::optional<int> lookUp(const std::array<Named, N>& table, const QString& word) {
    for (const Named& n : table)
        if (word == QLatin1String(n.name))
            return n.value;
    return std::nullopt;
}

// A value missing from the table gives an empty word.
template <std::size_t N> QString nameOf(const std::array<Named, N>& table, int value) {
    for (const Named& n : table)
        if (n.value == value)
            return QLatin1String(n.name);
    return {};
}

// Three parallel arrays with one entry per word. readStep uses start to cut the raw text of an
// alignment or characteristic out of the line.
struct Words {
    QStringList text;
    std::vector<bool> quoted;
    std::vector<qsizetype> start; // where each word starts in the line
};

// A line split into words; a word in double quotes may hold blanks, with \"
// and \\ inside it. Nothing when a quote is not closed.
std::optional<Words> words(QStringView line) {
    Words out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        QString word;
        out.start.push_back(i);
        // start records the opening quote's position, not the first character inside the quotes.
        if (line[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const QChar c = line[i++];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                // A backslash takes the next character literally, so \n inside quotes gives the
                // letter n. A backslash that is the last character of the line is kept, and the
                // quote then stays unclosed.
                if (c == QLatin1Char('\\') && i < line.size())
                    word += line[i++];
                else
                    word += c;
            }
            if (!closed)
                return std::nullopt;
            out.quoted.push_back(true);
        } else {
            // An unquoted word ends only at a blank, so a quote inside it, as in ab"c, is an
            // ordinary character.
            while (i < line.size() && !line[i].isSpace())
                word += line[i++];
            out.quoted.push_back(false);
        }
        out.text.append(word);
    }
    return out;
}

// Escapes the two characters that words() treats specially, so quoted text reads back unchanged.
// The exception is line breaks, which become blanks.
QString quote(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A line break would end the step; a program's texts are one line.
        out += (c == QLatin1Char('\n') || c == QLatin1Char('\r')) ? QLatin1Char(' ') : c;
    }
    return out + QLatin1Char('"');
}

// to_chars without a format gives the shortest text that from_chars reads back to the same double,
// for example 20 as "20" and 0.1 as "0.1".
QString number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<double> readNumber(const QString& word) {
    // Characters outside Latin-1 do not convert to their own byte values, so from_chars stops at
    // them and the word is refused.
    const QByteArray bytes = word.toLatin1();
    double value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The whole word must be consumed, so "5mm" is refused. Any "inf" or "nan" that from_chars
    // accepts is rejected by the finiteness test, and so is any value beyond MaxFeatureMillimetres
    // in magnitude.
    if (result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size() ||
        !std::isfinite(value) || std::abs(value) > MaxFeatureMillimetres)
        return std::nullopt;
    return value;
}

std::optional<int> readCount(const QString& word, int lowest, int highest) {
    bool ok = false;
    const int value = word.toInt(&ok);
    // toInt accepts a leading '+', which is refused here so that "+5" is not a point number. "5"
    // passes a range of 1 to 999.
    if (!ok || value < lowest || value > highest || word.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

bool isReference(const QString& word) {
    return ReferenceType(word).has_value();
}

// One step's line and its words (the keyword first), or why it does not read.
std::optional<Step> readStep(QStringView line, const Words& words, const StepTextCheck& check,
                             QString* why) {
    // rest holds the words after the keyword, and the note and its text are taken off its end when
    // present.
    Step step;
    const QStringList& w = words.text;
    QStringList rest = w.mid(1);
    // The instruction: "note" and a quoted text, at the end.
    qsizetype end = line.size();
    // Only an unquoted "note" just before a quoted last word counts. For point 5 at 20 25 5 note
    // "hole 1" the instruction becomes "hole 1", rest is [5, at, 20, 25, 5], and end moves to
    // where "note" starts.
    if (w.size() >= 3 && words.quoted.back() && w[w.size() - 2] == QLatin1String("note") &&
        !words.quoted[words.quoted.size() - 2]) {
        step.instruction = rest.takeLast();
        rest.removeLast();
        end = words.start[words.start.size() - 2];
    }
    const QString& keyword = w[0];
    if (keyword == QLatin1String("point")) {
        step.kind = StepKind::Point;
        const auto n = rest.isEmpty() ? std::nullopt : readCount(rest[0], 1, 999);
        if (!n) {
            *why = QStringLiteral("a point step needs the point's number (1 to 999)");
            return std::nullopt;
        }
        step.point = *n;
        // Exactly "manual" with nothing after it, or exactly "at" and three numbers; any other
        // count of words is refused.
        if (rest.size() == 2 && rest[1] == QLatin1String("manual"))
            return step;
        if (rest.size() == 5 && rest[1] == QLatin1String("at")) {
            const auto x = readNumber(rest[2]), y = readNumber(rest[3]), z = readNumber(rest[4]);
            if (x && y && z) {
                step.nominal = Nominal{*x, *y, *z};
                return step;
            }
        }
        *why = QStringLiteral("a point is \"manual\" or \"at X Y Z\" with three numbers in mm");
        return std::nullopt;
    }
    if (keyword == QLatin1String("fit")) {
        step.kind = StepKind::Fit;
        // fit REF TYPE [PLANE] POINTS... REFERENCE
        if (rest.size() < 3 || !isReference(rest[0])) {
            *why = QStringLiteral("a fit is \"fit REFERENCE TYPE [PLANE] POINTS FIT\"");
            return std::nullopt;
        }
        // rest.size() >= 3 has been checked, so taking the reference, the type and a circle's
        // plane never runs out of words. Example: fit C1 circle XY 5-8 MZ gives C1, circle, XY,
        // reference MZ and points "5-8".
        step.feature = rest.takeFirst();
        const auto type = lookUp(FeatureTypes, rest.takeFirst());
        if (!type) {
            *why = QStringLiteral("the feature type must be line, circle, plane or sphere");
            return std::nullopt;
        }
        step.type = TFeatureType(*type);
        if (step.type == TFeatureType::Circle) {
            const auto plane = lookUp(CirclePlanes, rest.takeFirst());
            if (!plane) {
                *why = QStringLiteral("a circle's plane must be XY, XZ, YZ or space");
                return std::nullopt;
            }
            step.plane = TCirclePlane(*plane);
        }
        const auto reference = rest.isEmpty() ? std::nullopt : lookUp(References, rest.takeLast());
        // After the reference word is removed, at least one word must remain for the points.
        if (!reference || rest.isEmpty()) {
            *why = QStringLiteral("a fit ends with its points and LS, MZ, MI or MC");
            return std::nullopt;
        }
        step.reference = TFitReference(*reference);
        // The point words are stored rejoined with single blanks, so "5-8   10" in the file
        // becomes "5-8 10". ParsePointList only validates the text here.
        step.points = rest.join(QLatin1Char(' '));
        const auto points = ParsePointList(step.points);
        if (!points || points->isEmpty()) {
            *why = QStringLiteral("the points are numbers and ranges from 1 to 999 (\"5-8 10\")");
            return std::nullopt;
        }
        return step;
    }
    if (keyword == QLatin1String("construct")) {
        step.kind = StepKind::Construct;
        const auto construction =
            rest.size() < 3 ? std::nullopt : ParseConstruction(rest.mid(1).join(QLatin1Char(' ')));
        if (!construction || !isReference(rest[0])) {
            *why = QStringLiteral(
                "a construction is \"construct REFERENCE KIND SOURCES\" (Intersection, Midpoint, "
                "Line, Circle, Projection)");
            return std::nullopt;
        }
        step.feature = rest[0];
        step.construction = *construction;
        return step;
    }
    const bool alignment = keyword == QLatin1String("alignment");
    if (alignment || keyword == QLatin1String("characteristic")) {
        step.kind = alignment ? StepKind::Alignment : StepKind::Characteristic;
        // Kept as written: the text may quote names with blanks in them.
        step.text = w.size() > 1
                        ? line.mid(words.start[1], end - words.start[1]).trimmed().toString()
                        : QString();
        if (step.text.isEmpty()) {
            *why = QStringLiteral("the %1 is empty").arg(keyword);
            return std::nullopt;
        }
        // An empty StepTextCheck skips the check, and the text is then accepted as written.
        if (check) {
            const QString problem = check(step.kind, step.text);
            if (!problem.isEmpty()) {
                *why = problem;
                return std::nullopt;
            }
        }
        return step;
    }
    *why = QStringLiteral("\"%1\" is not a step this program knows (point, fit, construct, "
                          "alignment, characteristic): it may come from a newer version")
               .arg(VisibleText(keyword.left(40)));
    return std::nullopt;
}

} // namespace

bool Step::operator==(const Step& o) const {
    // Every field is compared, including the fields the step's kind does not use. A construction
    // counts as equal by its kind and sources alone.
    return kind == o.kind && instruction == o.instruction && point == o.point &&
           nominal == o.nominal && feature == o.feature && type == o.type && plane == o.plane &&
           points == o.points && reference == o.reference &&
           construction.kind == o.construction.kind &&
           construction.sources == o.construction.sources && text == o.text;
}

ReadOutcome ReadProgram(QStringView text, const StepTextCheck& check) {
    ReadOutcome outcome;
    // The limit is compared with the text's length in UTF-16 units.
    if (text.size() > MaxProgramBytes) {
        outcome.error = QStringLiteral("The file is larger than 4 MB: not a part program.");
        return outcome;
    }
    PartProgram program;
    bool started = false;
    bool named = false, revised = false;
    int lineNumber = 0;
    for (const QStringView rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        QStringView line = rawLine;
        // Dropping a trailing carriage return lets files with CRLF line ends read. The empty piece
        // after the final newline is skipped as a blank line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Captures line and lineNumber by reference, so the error names the line being read, shown
        // up to 120 characters.
        const auto fail = [&](const QString& why) {
            outcome.error = QStringLiteral("Line %1: %2 (\"%3\").")
                                .arg(lineNumber)
                                .arg(why, VisibleText(line.left(120)));
            return outcome;
        };
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const auto split = words(trimmed);
        if (!split)
            return fail(QStringLiteral("a quotation mark is not closed"));
        // A trimmed, nonempty line always yields at least one word, so at(0) below is always
        // present.
        const QStringList* w = &split->text;
        if (!started) {
            if (w->size() != 2 || w->at(0) != Magic)
                return fail(QStringLiteral("a part program starts with \"%1 %2\"")
                                .arg(Magic)
                                .arg(ProgramVersion));
            // The version is compared as text, so "01" is refused although it reads as 1.
            if (w->at(1) != QString::number(ProgramVersion))
                return fail(QStringLiteral("version %1 is not known to this program, which "
                                           "reads version %2")
                                .arg(VisibleText(w->at(1).left(20)))
                                .arg(ProgramVersion));
            started = true;
            continue;
        }
        // Name and revision are each taken once and only before the first step. A second name
        // line, or one after a step, falls through to readStep and is refused as an unknown step.
        // The name may be unquoted if it is one word.
        if (w->at(0) == QLatin1String("name") && !named && program.steps.empty()) {
            if (w->size() != 2)
                return fail(QStringLiteral("the name is one text in quotation marks"));
            program.name = w->at(1);
            named = true;
            continue;
        }
        if (w->at(0) == QLatin1String("revision") && !revised && program.steps.empty()) {
            const auto revision = w->size() == 2 ? readCount(w->at(1), 1, 1000000) : std::nullopt;
            if (!revision)
                return fail(QStringLiteral("the revision is a whole number from 1"));
            program.revision = *revision;
            revised = true;
            continue;
        }
        QString why;
        auto step = readStep(trimmed, *split, check, &why);
        if (!step)
            return fail(why);
        program.steps.push_back(std::move(*step));
    }
    // A text of only blank or comment lines has no line to blame, so the error carries no line
    // number.
    if (!started) {
        outcome.error = QStringLiteral("The file is empty: a part program starts with \"%1 %2\".")
                            .arg(Magic)
                            .arg(ProgramVersion);
        return outcome;
    }
    outcome.program = std::move(program);
    return outcome;
}

QString WriteProgram(const PartProgram& program) {
    // Name and revision are always written, so an empty name becomes name "". The text ends with a
    // newline, which the reader skips as an empty last line.
    QStringList lines{Magic + QLatin1Char(' ') + QString::number(ProgramVersion),
                      QStringLiteral("name ") + quote(program.name),
                      QStringLiteral("revision ") + QString::number(program.revision)};
    for (const Step& step : program.steps) {
        QString line;
        switch (step.kind) {
        case StepKind::Point:
            line = QStringLiteral("point %1").arg(step.point);
            line += step.nominal ? QStringLiteral(" at %1 %2 %3")
                                       .arg(number(step.nominal->x), number(step.nominal->y),
                                            number(step.nominal->z))
                                 : QStringLiteral(" manual");
            break;
        case StepKind::Fit:
            line =
                QStringLiteral("fit %1 %2").arg(step.feature, nameOf(FeatureTypes, int(step.type)));
            if (step.type == TFeatureType::Circle)
                line += QLatin1Char(' ') + nameOf(CirclePlanes, int(step.plane));
            // The point list is written back as stored, already in the single-blank form readStep
            // produced.
            line += QLatin1Char(' ') + step.points + QLatin1Char(' ') +
                    nameOf(References, int(step.reference));
            break;
        case StepKind::Construct:
            line = QStringLiteral("construct %1 %2")
                       .arg(step.feature, ConstructionText(step.construction));
            break;
        case StepKind::Alignment:
            // The text goes out raw, as readStep kept it, so its own quoting is preserved.
            line = QStringLiteral("alignment ") + step.text;
            break;
        case StepKind::Characteristic:
            line = QStringLiteral("characteristic ") + step.text;
            break;
        }
        // The note is written only when the instruction is nonempty, because the reader needs a
        // quoted word after "note".
        if (!step.instruction.isEmpty())
            line += QStringLiteral(" note ") + quote(step.instruction);
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool SaveProgram(const QString& path, const PartProgram& program, QString* error) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier file as it was. error may be null.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteProgram(program).toUtf8()) < 0 ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("The part program could not be written to %1: %2.\rChoose "
                                    "another folder, or free some space, and save again.")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace Program
