#include "GlobalProcedures/GlobalProcedures.h"

#include <algorithm>
#include <cmath>

std::int32_t CountOccurrences(QString Sequence, QString Text) {
    if (Sequence.isEmpty())
        return 0;
    // The search resumes one character after the start of each match, so
    // overlapping occurrences are all counted.
    std::int32_t count = 0;
    qsizetype from = 0;
    while (from <= Text.size()) {
        const qsizetype at = Text.indexOf(Sequence, from);
        if (at < 0)
            break;
        ++count;
        from = at + 1;
    }
    return count;
}

QString RemoveOccurrences(QString Sequence, QString Text) {
    if (Sequence.isEmpty())
        return Text;
    // Each deletion may join the characters on its two sides into a new
    // occurrence; it can only start within Sequence.size() - 1 characters
    // before the cut, so the search resumes there instead of at the start.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Text.indexOf(Sequence, from);
        if (at < 0)
            return Text;
        Text.remove(at, Sequence.size());
        from = std::max<qsizetype>(0, at - Sequence.size() + 1);
    }
}

double PointDistance(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    const double dz = z1 - z2;
    double sum = dx * dx;
    sum += dy * dy;
    sum += dz * dz;
    return std::sqrt(sum);
}

double VertexDotProduct(double ax, double ay, double az, double bx, double by, double bz, double cx,
                        double cy, double cz) {
    double sum = (ax - bx) * (cx - bx);
    sum += (ay - by) * (cy - by);
    sum += (az - bz) * (cz - bz);
    return sum;
}

namespace {

// Blanks and control characters, as the line splitter of the table files
// has always trimmed them (other white space, such as a no-break space, is
// part of the field).
bool isTrimmed(QChar c) {
    return c.unicode() <= 0x20;
}

QString trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimmed(s[begin]))
        ++begin;
    while (end > begin && isTrimmed(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

} // namespace

bool ExtractField(QString& Source, QString& Field, QChar Separator) {
    if (trimBlanks(Source).isEmpty()) {
        Field.clear();
        return false;
    }
    const qsizetype at = Source.indexOf(Separator);
    if (at >= 0) {
        Field = trimBlanks(QStringView(Source).first(at));
        Source.remove(0, at + 1);
    } else {
        Field = trimBlanks(Source);
        Source.clear();
    }
    return true;
}
