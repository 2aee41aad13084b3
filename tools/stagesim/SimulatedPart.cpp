/*
 * Reads a part description into edges, holes and an optional top-face height, then answers probes.
 * probe() undoes the pose to bring the cross-hair into the part's frame, finds the nearest point
 * on any edge or hole outline, and turns that point back into stage coordinates. Pose, capture
 * distance and noise are set after parse or load and apply to later probes. Each noisy point draws
 * three numbers from the one generator seeded by setNoise.
 */
#include "tools/stagesim/SimulatedPart.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stagesim {

namespace {

// Element keywords and how many numbers each takes.
struct Element {
    const char* keyword;
    int numbers;
};
constexpr Element Elements[] = {{"part", 1}, {"plane", 1}, {"edge", 4}, {"hole", 3}};

const Element* elementOf(const QString& keyword) {
    for (const Element& e : Elements)
        if (keyword == QLatin1String(e.keyword))
            return &e;
    return nullptr;
}

} // namespace

std::optional<SimulatedPart> SimulatedPart::parse(const QString& text, QString* error) {
    SimulatedPart part;
    bool versionSeen = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(index + 1).arg(why);
            return std::nullopt;
        };
        QString line = lines[index];
        // Everything from "#" on is dropped, so "hole 5 5 10 # bore" keeps its three numbers.
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const Element* element = elementOf(words[0]);
        if (!element)
            return fail(QStringLiteral("\"%1\" is not an element (part, plane, edge, hole)")
                            .arg(words[0].left(40)));
        // The count must match exactly, so "hole 1 2" or "edge 0 0 1" is rejected rather than
        // padded.
        if (words.size() - 1 != element->numbers)
            return fail(
                QStringLiteral("\"%1\" takes %2 numbers").arg(words[0]).arg(element->numbers));
        double v[4] = {};
        for (int i = 0; i < element->numbers; ++i) {
            bool ok = false;
            v[i] = words[i + 1].toDouble(&ok);
            // Every number, including a hole's diameter and the version, must lie within plus or
            // minus TravelLimit.
            if (!ok || !std::isfinite(v[i]) || std::abs(v[i]) > SimulatedStage::TravelLimit)
                return fail(QStringLiteral("\"%1\" is not a number within the stage's travel")
                                .arg(words[i + 1].left(40)));
        }
        // Blank and comment-only lines were skipped above, so the first line with words must be
        // "part 1".
        if (!versionSeen) {
            if (words[0] != QLatin1String("part"))
                return fail(QStringLiteral("the file must start with \"part %1\"").arg(Version));
            if (v[0] != Version)
                return fail(QStringLiteral("version %1 is not known (this simulator reads %2)")
                                .arg(words[1].left(20))
                                .arg(Version));
            versionSeen = true;
            continue;
        }
        if (words[0] == QLatin1String("part"))
            return fail(QStringLiteral("\"part\" may appear only once"));
        if (words[0] == QLatin1String("plane")) {
            part.plane_ = v[0];
        } else if (words[0] == QLatin1String("edge")) {
            // A zero-length edge is refused because probe() divides by the edge's squared length.
            if (v[0] == v[2] && v[1] == v[3])
                return fail(QStringLiteral("the edge's two ends are the same point"));
            part.edges_.push_back({v[0], v[1], v[2], v[3]});
        } else {
            if (v[2] <= 0)
                return fail(QStringLiteral("a hole's diameter must be more than 0"));
            // The diameter is stored halved: "hole 0 0 10" gives a radius of 5.
            part.holes_.push_back({v[0], v[1], v[2] / 2});
        }
    }
    if (!versionSeen) {
        *error = QStringLiteral("the file is empty: it must start with \"part %1\"").arg(Version);
        return std::nullopt;
    }
    return part;
}

std::optional<SimulatedPart> SimulatedPart::load(const QString& path, QString* error) {
    QFile file(path);
    // A part description is a few lines; anything much larger is not one.
    constexpr qint64 MaxBytes = 1 << 20;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the part file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // The size is checked before reading, so an oversized file is refused rather than silently cut
    // short.
    if (file.size() > MaxBytes) {
        *error = QStringLiteral("the part file %1 is larger than 1 MB: not a part description")
                     .arg(path);
        return std::nullopt;
    }
    QString why;
    auto part = parse(QString::fromUtf8(file.read(MaxBytes)), &why);
    if (!part)
        *error = QStringLiteral("the part file %1, %2").arg(path, why);
    return part;
}

void SimulatedPart::setNoise(double millimetres, unsigned seed) {
    noise_ = millimetres;
    random_.seed(seed);
}

std::optional<Vec3> SimulatedPart::probe(Vec3 crossHair) {
    const double angle = pose_.degrees * std::numbers::pi / 180;
    const double c = std::cos(angle), s = std::sin(angle);
    // Into the part's coordinates.
    const double dx = crossHair.x - pose_.offset.x, dy = crossHair.y - pose_.offset.y;
    // This rotates by minus degrees. With a pose of 90 degrees and zero offset, stage point (0,5)
    // becomes part point (5,0).
    const double px = c * dx + s * dy, py = -s * dx + c * dy;

    double best = std::numeric_limits<double>::infinity();
    double qx = 0, qy = 0;
    const auto consider = [&](double x, double y) {
        const double d = std::hypot(x - px, y - py);
        if (d < best) {
            best = d;
            qx = x;
            qy = y;
        }
    };
    for (const Edge& e : edges_) {
        const double ex = e.x2 - e.x1, ey = e.y2 - e.y1;
        // t is the point's projection onto the edge, clamped to the segment. For edge (0,0)-(10,0)
        // and point (4,3), t is 0.4 and the nearest point is (4,0) at distance 3, beyond the
        // default capture of 2 mm. For point (15,1), t clamps to 1, giving (10,0).
        const double t =
            std::clamp(((px - e.x1) * ex + (py - e.y1) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        consider(e.x1 + t * ex, e.y1 + t * ey);
    }
    for (const Hole& h : holes_) {
        const double r = std::hypot(px - h.x, py - h.y);
        // At the very centre every point of the outline is as near; take +X.
        const double ux = r > 0 ? (px - h.x) / r : 1.0, uy = r > 0 ? (py - h.y) / r : 0.0;
        consider(h.x + h.radius * ux, h.y + h.radius * uy);
    }
    // The negated test also rejects a NaN distance. A part with no edges or holes keeps best
    // infinite and gets no point.
    if (!(best <= capture_))
        return std::nullopt;

    // This rotates by plus degrees and then shifts back to the stage. Z is the top face plus the
    // offset's z, or else the cross-hair's own height.
    Vec3 point{pose_.offset.x + c * qx - s * qy, pose_.offset.y + s * qx + c * qy,
               plane_ ? *plane_ + pose_.offset.z : crossHair.z};
    if (noise_ > 0) {
        std::normal_distribution<double> noise(0.0, noise_);
        point = point + Vec3{noise(random_), noise(random_), noise(random_)};
    }
    return point;
}

} // namespace stagesim
