/*
 * Keeps an inspection's named part alignments, the active one, its characteristics and decision
 * rule, and evaluates every characteristic against the measured points and features.
 * Evaluate(sources) builds the part frame from the active alignment once, then calls the
 * per-characteristic Evaluate for each characteristic. That call resolves the source references,
 * derives the value and its expanded uncertainty by kind, and decides the verdict; the counts of
 * verdicts make the part summary. Uncertainties are cached per reference in a map that is written
 * from const methods. The whole map is dropped whenever the budget, parameters or calibration
 * passed in differ from those last seen.
 */
#include "microstage/inspection/Inspection.h"

#include "microstage/features/FeatureRelations.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "microstage/uncertainty/Propagation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Direction uncertainties are multiplied by this to give an angle's U in degrees.
constexpr double Degrees = 180 / std::numbers::pi;

// Gives "1 characteristic" or "3 characteristics": the plural adds an s.
QString Counted(int count, const QString& noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(noun,
                                                    count == 1 ? QString() : QStringLiteral("s"));
}

// The row a table reference such as "D3" names, or 0.
int TableRow(const QString& reference, QChar letter, const TTextTable* table) {
    // A null table, a reference under two characters or one with another letter names no row. The
    // letter is compared after upper-casing, so "d3" names row 3 as well.
    if (!table || reference.size() < 2 || reference[0].toUpper() != letter)
        return 0;
    bool ok = false;
    const int row = reference.mid(1).toInt(&ok);
    // Row 0, rows at or past RowCount and rows not in use are refused. Returning 0 lets the caller
    // treat the reference as a feature or point instead.
    return ok && row > 0 && row < table->RowCount() && table->RowInUse(row) ? row : 0;
}

std::optional<double> CellNumber(const TTextTable& table, int column, int row) {
    bool ok = false;
    const double value = table.Cell(column, row).trimmed().toDouble(&ok);
    // Empty, non-numeric, infinite and NaN cells give nothing.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The uncertainty along `direction` of a point with per-axis standard
// uncertainties `u` (taken as uncorrelated).
double Along(const Eigen::Vector3d& direction, const Eigen::Vector3d& u) {
    // Computes sqrt(Σ dᵢ² uᵢ²). Direction (0.6, 0.8, 0) with u (0.001, 0.002, 0.003) gives
    // sqrt(0.36e-6 + 2.56e-6) ≈ 0.00171. The result scales with the direction's length, so callers
    // pass unit vectors.
    return std::sqrt(direction.cwiseAbs2().dot(u.cwiseAbs2()));
}

} // namespace

// A name that is blank after trimming, or that holds CR or LF, is refused with a message naming
// `what`; any other name passes.
std::optional<QString> InspectionNameProblem(const QString& name, const QString& what) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("Give the %1 a name.").arg(what);
    if (name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("The %1's name holds a line break: give it a name on one line.")
            .arg(what);
    return std::nullopt;
}

// The first case that applies wins. A non-conforming characteristic outweighs undecided ones, and
// undecided ones outweigh unjudged ones; with none of these and nothing conforming, there are no
// characteristics.
QString TPartSummary::Text() const {
    if (nonConforming > 0)
        return QStringLiteral("does not conform: ") +
               Counted(nonConforming, QStringLiteral("characteristic"));
    if (undecided > 0)
        return QStringLiteral("undecided: %1").arg(undecided);
    if (noVerdict > 0)
        return QStringLiteral("not judged: ") +
               Counted(noVerdict, QStringLiteral("characteristic")) +
               QStringLiteral(" without a verdict");
    if (conforming == 0)
        return QStringLiteral("no characteristics");
    return QStringLiteral("conforms");
}

// Follows the same precedence as Text, but both "no characteristics" and unjudged ones give None.
TVerdict TPartSummary::Overall() const {
    if (nonConforming > 0)
        return TVerdict::DoesNotConform;
    if (undecided > 0)
        return TVerdict::Undecided;
    if (noVerdict > 0 || conforming == 0)
        return TVerdict::None;
    return TVerdict::Conforms;
}

// Returns the first alignment whose name matches exactly; the pointer lasts only until alignments_
// next changes.
const TAlignment* TInspection::FindAlignment(const QString& name) const {
    const auto it = std::find_if(alignments_.begin(), alignments_.end(),
                                 [&](const TAlignment& a) { return a.name == name; });
    return it == alignments_.end() ? nullptr : &*it;
}

namespace {

// Adds `item` to `items`, or replaces the one of the same name.
template <class T>
bool SetNamed(std::vector<T>& items, const T& item, const QString& what, QString* problem) {
    // The name is checked as given but stored trimmed, so " A " replaces an existing "A".
    if (const auto why = InspectionNameProblem(item.name, what)) {
        if (problem)
            *problem = *why;
        return false;
    }
    T named = item;
    named.name = item.name.trimmed();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const T& i) { return i.name == named.name; });
    // An existing name is overwritten in place and keeps its position; a new name goes at the end.
    if (it != items.end())
        *it = named;
    else
        items.push_back(named);
    return true;
}

// Names match exactly; returns false when no item matches.
template <class T> bool RemoveNamed(std::vector<T>& items, const QString& name) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const T& i) { return i.name == name; });
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

} // namespace

bool TInspection::SetAlignment(const TAlignment& alignment, QString* problem) {
    return SetNamed(alignments_, alignment, QStringLiteral("alignment"), problem);
}

// Removing the active alignment leaves none active, so active_ does not go on naming a removed
// alignment.
bool TInspection::RemoveAlignment(const QString& name) {
    if (!RemoveNamed(alignments_, name))
        return false;
    if (active_ == name)
        active_.clear();
    return true;
}

// An empty name makes no alignment active; any other name must exist, or nothing changes.
bool TInspection::SetActive(const QString& name) {
    if (!name.isEmpty() && !FindAlignment(name))
        return false;
    active_ = name;
    return true;
}

bool TInspection::SetCharacteristic(const TCharacteristic& characteristic, QString* problem) {
    return SetNamed(characteristics_, characteristic, QStringLiteral("characteristic"), problem);
}

bool TInspection::RemoveCharacteristic(const QString& name) {
    return RemoveNamed(characteristics_, name);
}

// Resets to an empty inspection with the ISO 14253-1 rule, and drops the uncertainty cache and its
// recorded inputs too.
void TInspection::Clear() {
    alignments_.clear();
    active_.clear();
    characteristics_.clear();
    rule_ = TDecisionRule::Iso14253;
    uncertainty_.clear();
    uncertaintyInputs_.reset();
}

const TInspection::TCachedUncertainty&
TInspection::UncertaintyOf(const QString& reference, const TFeature* feature,
                           const Eigen::Vector3d& point, const TInspectionSources& sources) const {
    // The key holds what the cached entry was derived from: the point and, for a feature, its
    // point list, what it is made from, diameter, length and direction X and Y. A change to any of
    // these recomputes this reference's entry.
    QString key = ExactText(point.x()) + u' ' + ExactText(point.y()) + u' ' + ExactText(point.z());
    if (feature)
        key += u' ' + feature->points + u' ' + feature->madeFrom + u' ' +
               ExactText(feature->fit.diameter) + u' ' + ExactText(feature->fit.length) + u' ' +
               ExactText(feature->fit.direction.x()) + u' ' + ExactText(feature->fit.direction.y());
    // The cache holds for one set of budget, parameters and calibration. When any of them differs
    // from the recorded set, every entry is dropped and the new set is recorded.
    if (!uncertaintyInputs_ || uncertaintyInputs_->budget != sources.budget ||
        uncertaintyInputs_->parameters != sources.parameters ||
        uncertaintyInputs_->calibrated != sources.calibrated) {
        uncertainty_.clear();
        uncertaintyInputs_ = sources;
    }
    TCachedUncertainty& cached = uncertainty_[reference];
    // An entry with an equal key is reused, including one left empty because no U could be had.
    if (cached.key == key && !key.isEmpty())
        return cached;
    // The entry is reset but keyed before computing, so every early return below leaves it empty
    // and the same failing input is not retried.
    cached = TCachedUncertainty{key, {}, {}, {}};
    if (!feature) {
        cached.point = Uncertainty::PointUncertainty(point, sources.parameters, sources.budget,
                                                     sources.calibrated);
        return cached;
    }
    // A constructed feature has no points of its own to propagate from.
    const auto numbers =
        feature->madeFrom.isEmpty() ? ParsePointList(feature->points) : std::nullopt;
    // Without a point list, or without a data table to look the points up in, there is no
    // uncertainty.
    if (!numbers || !sources.data)
        return cached;
    std::vector<Eigen::Vector3d> raw;
    for (const int number : *numbers) {
        const int row = FindPointRow(*sources.data, number);
        const auto p = row > 0 ? RowPoint(*sources.data, row) : std::nullopt;
        // One point number missing from the table, or a row without a point, leaves the whole
        // feature without uncertainty.
        if (!p)
            return cached;
        raw.push_back(*p);
    }
    const auto u =
        Uncertainty::FeatureUncertainty(feature->fit.type, feature->fit.plane, raw,
                                        sources.parameters, sources.budget, sources.calibrated);
    if (!u)
        return cached;
    cached.point = u->point;
    // The size uncertainty is the diameter's for a circle or sphere and the length's for a line;
    // other types have none. The direction uncertainty is kept as the length of its vector.
    if (feature->fit.type == TFeatureType::Circle || feature->fit.type == TFeatureType::Sphere)
        cached.size = u->diameter;
    else if (feature->fit.type == TFeatureType::Line)
        cached.size = u->length;
    cached.direction = u->direction.norm();
    return cached;
}

TCharacteristicResult TInspection::Evaluate(const TCharacteristic& c,
                                            const TInspectionSources& sources,
                                            const TPartFrame* frame) const {
    // The limits are set before any failure, so even a result without a value carries its
    // tolerance zone.
    TCharacteristicResult r;
    r.limits = c.Limits();
    const auto fail = [&](const QString& problem) {
        r.problem = problem;
        return r;
    };
    if (!sources.features || !sources.data)
        return fail(QStringLiteral("Nothing is measured yet."));
    const TFeatureList& features = *sources.features;
    const TTextTable& data = *sources.data;
    const QString source = c.source.trimmed();
    // Resolves a reference to a feature or point. On failure it puts the resolver's message and
    // advice into the result, which the caller then returns.
    const auto endOf = [&](const QString& reference) -> std::optional<TRelationEnd> {
        QString problem;
        auto end = ResolveEnd(reference, features, data, problem);
        if (!end)
            r.problem = problem + QStringLiteral(" Measure or fit it again, or change the "
                                                 "characteristic.");
        return end;
    };
    const auto kFactor = Uncertainty::CoverageFactor;

    switch (c.kind) {
    case TCharacteristicKind::Size: {
        const auto end = endOf(source);
        if (!end)
            return r;
        const TFeature* f = end->feature;
        if (!f || (f->fit.type != TFeatureType::Circle && f->fit.type != TFeatureType::Sphere &&
                   f->fit.type != TFeatureType::Line))
            return fail(QStringLiteral("%1 has no size: a size is a circle's or sphere's "
                                       "diameter or a line's length.")
                            .arg(source));
        r.value = f->fit.type == TFeatureType::Line ? f->fit.length : f->fit.diameter;
        const auto& u = UncertaintyOf(source, f, end->point, sources);
        if (u.size)
            r.expanded = kFactor * *u.size;
        break;
    }
    case TCharacteristicKind::PositionX:
    case TCharacteristicKind::PositionY:
    case TCharacteristicKind::PositionZ:
    case TCharacteristicKind::TruePosition: {
        // A position needs a part frame; without one it gets no value.
        if (!frame)
            return fail(QStringLiteral("No part alignment is in force: a position is measured "
                                       "in one. Make one active in the Inspection window."));
        const auto end = endOf(source);
        if (!end)
            return r;
        // The value is read in part coordinates, while U projects the stage-coordinate point
        // uncertainty onto the frame's axis.
        const Eigen::Vector3d part = frame->ToPart(end->point);
        const auto& u = UncertaintyOf(source, end->feature, end->point, sources);
        if (c.kind != TCharacteristicKind::TruePosition) {
            // PositionX, Y and Z follow one another in the enum, so this gives axis 0, 1 or 2.
            const int axis = int(c.kind) - int(TCharacteristicKind::PositionX);
            r.value = part[axis];
            if (u.point)
                r.expanded = kFactor * Along(frame->axes.col(axis), *u.point);
            break;
        }
        // The value is the diameter of the circle about the nominal X and Y, and Z plays no part.
        // For example, dx 0.003 and dy 0.004 give radius 0.005 and value 0.010.
        const double dx = part.x() - c.nominal, dy = part.y() - c.nominalY;
        const double radius = std::hypot(dx, dy);
        r.value = 2 * radius;
        if (u.point) {
            const double ux = Along(frame->axes.col(0), *u.point);
            const double uy = Along(frame->axes.col(1), *u.point);
            // Radially where the deviation points; the larger one at no deviation.
            const double ur =
                radius > 1e-12 ? std::hypot(dx * ux, dy * uy) / radius : std::max(ux, uy);
            // The radial U is doubled because the value is a diameter. With ux 0.001, uy 0.002 and
            // the deviation above, ur ≈ 0.00171, and with k = 2, U ≈ 0.0068.
            r.expanded = kFactor * 2 * ur;
        }
        if (c.mmcSize) {
            const TFeature* f = end->feature;
            if (!f || (f->fit.type != TFeatureType::Circle && f->fit.type != TFeatureType::Sphere))
                return fail(QStringLiteral("%1 has no diameter: the maximum-material bonus needs "
                                           "a circle or sphere. Take the bonus off or measure "
                                           "the hole or pin as a circle.")
                                .arg(source));
            const double d = f->fit.diameter;
            // The bonus grows as a hole's diameter exceeds, or a pin's falls below, the
            // maximum-material size, and it is never negative. A hole of 5.020 with
            // maximum-material size 5.000 gains 0.020, which widens a 0.050 zone to 0.070.
            r.bonus =
                std::max(0.0, c.material == TMaterial::Hole ? d - *c.mmcSize : *c.mmcSize - d);
            if (r.limits.upper)
                *r.limits.upper += r.bonus;
        }
        // Returns here rather than at the common end, because a true position's deviation is its
        // value, not value minus nominal.
        r.deviation = *r.value;
        r.verdict = r.expanded ? Decide(*r.value, *r.expanded, r.limits, rule_)
                               : Decide(*r.value, 0, r.limits, TDecisionRule::SimpleAcceptance);
        if (!r.expanded)
            r.problem = QStringLiteral("U not known: judged on the value alone.");
        return r;
    }
    case TCharacteristicKind::Distance: {
        std::optional<TRelationEnd> from, to;
        // A table row such as "D3" is read only when there is no second reference and the row is
        // in use. Otherwise both ends are resolved as features or points.
        if (const int row =
                c.second.trimmed().isEmpty() ? TableRow(source, u'D', sources.distances) : 0) {
            r.value = CellNumber(*sources.distances, DistanceCol::DeltaR, row);
            if (!r.value)
                return fail(
                    QStringLiteral("Row %1 of the distance table holds no distance.").arg(row));
            // A row's ends are resolved only for U, and their problems are not reported; if either
            // end fails, the distance is judged on its value alone.
            QString ignored;
            from = ResolveEnd(sources.distances->Cell(DistanceCol::Pt1, row).trimmed(), features,
                              data, ignored);
            to = ResolveEnd(sources.distances->Cell(DistanceCol::Pt2, row).trimmed(), features,
                            data, ignored);
        } else {
            from = endOf(source);
            to = from ? endOf(c.second.trimmed()) : std::nullopt;
            if (!from || !to)
                return r;
            const auto ends = DistanceEnds(*from, *to);
            r.value = (ends[1] - ends[0]).norm();
        }
        if (from && to) {
            // Both ends' uncertainties along the line joining their points are combined as
            // independent; U is given only when that direction is finite.
            const Eigen::Vector3d d = (to->point - from->point).normalized();
            const auto& u1 = UncertaintyOf(from->reference, from->feature, from->point, sources);
            // Copied before the second lookup, so the value does not rely on the first cache
            // reference staying valid.
            const auto u1p = u1.point;
            const auto& u2 = UncertaintyOf(to->reference, to->feature, to->point, sources);
            if (u1p && u2.point && d.allFinite())
                r.expanded = kFactor * std::hypot(Along(d, *u1p), Along(d, *u2.point));
        }
        break;
    }
    case TCharacteristicKind::Angle: {
        // As for distances: "A2" with no second reference reads the angle in space from row 2 of
        // the angle table.
        if (const int row =
                c.second.trimmed().isEmpty() ? TableRow(source, u'A', sources.angles) : 0) {
            r.value = CellNumber(*sources.angles, AngleCol::Theta3D, row);
            if (!r.value)
                return fail(
                    QStringLiteral("Row %1 of the angle table holds no angle in space.").arg(row));
            QString ignored;
            std::array<std::optional<TRelationEnd>, 3> ends;
            for (int i = 0; i < 3; ++i)
                ends[size_t(i)] = ResolveEnd(sources.angles->Cell(AngleCol::Pt1 + i, row).trimmed(),
                                             features, data, ignored);
            // U is given only when all three of the row's references resolve to plain points;
            // element 3 of AngleUncertainty's result is the one used.
            if (ends[0] && ends[1] && ends[2] && !ends[0]->feature && !ends[1]->feature &&
                !ends[2]->feature)
                r.expanded =
                    kFactor * Uncertainty::AngleUncertainty(ends[0]->point, ends[1]->point,
                                                            ends[2]->point, sources.parameters,
                                                            sources.budget, sources.calibrated)[3];
            break;
        }
        const auto first = endOf(source);
        const auto second = first ? endOf(c.second.trimmed()) : std::nullopt;
        if (!first || !second)
            return r;
        // Between references, both ends must be features.
        if (!first->feature || !second->feature)
            return fail(QStringLiteral("An angle lies between two lines or two planes, or is a "
                                       "row of the angle table (\"A2\")."));
        QString problem;
        const auto angles = FeatureAngles(*first->feature, *second->feature, problem);
        if (!angles)
            return fail(problem);
        // The first of FeatureAngles's values is the one judged.
        r.value = double((*angles)[0]);
        const auto& u1 = UncertaintyOf(first->reference, first->feature, first->point, sources);
        const auto d1 = u1.direction;
        const auto& u2 = UncertaintyOf(second->reference, second->feature, second->point, sources);
        // The two direction uncertainties are combined as independent, then turned into degrees.
        if (d1 && u2.direction)
            r.expanded = kFactor * std::hypot(*d1, *u2.direction) * Degrees;
        break;
    }
    case TCharacteristicKind::Form: {
        const auto end = endOf(source);
        if (!end)
            return r;
        // Form needs a feature fitted to its own points, so a point or a constructed feature is
        // refused.
        if (!end->feature || end->feature->fit.type == TFeatureType::Point ||
            !end->feature->madeFrom.isEmpty())
            return fail(QStringLiteral("%1 has no form: straightness, flatness and roundness are "
                                       "those of a line, plane or circle fitted to points.")
                            .arg(source));
        r.value = end->feature->fit.form;
        // The form is the span between two extreme points, each set with the
        // operator's repeatability.
        const auto& rep = sources.budget.repeatability;
        // Uses the largest repeatability of any axis, times √2 for the two settings; with k = 2, a
        // repeatability of 0.0005 gives 2·1.414·0.0005 ≈ 0.0014.
        r.expanded = kFactor * std::sqrt(2.0) * *std::max_element(rep.begin(), rep.end());
        break;
    }
    }
    // A form's nominal is 0, so its deviation is the value whatever nominal is stored.
    r.deviation = *r.value - (c.kind == TCharacteristicKind::Form ? 0 : c.nominal);
    // Without U the verdict falls back to simple acceptance whatever rule is chosen, and the
    // problem says so.
    if (r.expanded) {
        r.verdict = Decide(*r.value, *r.expanded, r.limits, rule_);
    } else {
        r.verdict = Decide(*r.value, 0, r.limits, TDecisionRule::SimpleAcceptance);
        r.problem = QStringLiteral("U not known: judged on the value alone.");
    }
    return r;
}

TInspectionState TInspection::Evaluate(const TInspectionSources& sources) const {
    TInspectionState state;
    // A frame is built only when an alignment is active and there are features and data. An active
    // alignment with nothing measured gives neither a frame nor a frame problem.
    if (const TAlignment* active = Active()) {
        if (sources.features && sources.data) {
            TFrameOutcome outcome = BuildFrame(*active, *sources.features, *sources.data);
            state.frame = outcome.frame;
            // The message is prepared with the alignment's name and kept only when no frame
            // resulted.
            state.frameProblem =
                QStringLiteral("Alignment \"%1\": %2").arg(active->name, outcome.problem);
            if (state.frame)
                state.frameProblem.clear();
        }
    } else {
        state.frameProblem = QStringLiteral("No alignment is active: coordinates are the stage's.");
    }
    state.results.reserve(characteristics_.size());
    for (const TCharacteristic& c : characteristics_) {
        // There is one result per characteristic, in the order of characteristics_; positions
        // without a frame fail inside Evaluate.
        state.results.push_back(Evaluate(c, sources, state.frame ? &*state.frame : nullptr));
        switch (state.results.back().verdict) {
        case TVerdict::Conforms:
            ++state.summary.conforming;
            break;
        case TVerdict::DoesNotConform:
            ++state.summary.nonConforming;
            break;
        case TVerdict::Undecided:
            ++state.summary.undecided;
            break;
        case TVerdict::None:
            ++state.summary.noVerdict;
            break;
        }
    }
    return state;
}

std::vector<TPartRow> TInspection::PartRows(const TPartFrame& frame,
                                            const TInspectionSources& sources) {
    std::vector<TPartRow> rows;
    // Data rows are read from row 1 until the first row not in use, skipping rows without a point.
    // Points carry a zero direction, while features carry their direction in part coordinates.
    if (sources.data)
        for (int row = 1; row < sources.data->RowCount() && sources.data->RowInUse(row); ++row)
            if (const auto p = RowPoint(*sources.data, row))
                rows.push_back({sources.data->Cell(DataCol::Pt, row).trimmed(), frame.ToPart(*p),
                                Eigen::Vector3d::Zero()});
    if (sources.features)
        for (const TFeature& f : sources.features->Features())
            rows.push_back({FeatureReference(f), frame.ToPart(f.fit.point),
                            frame.DirectionToPart(f.fit.direction)});
    return rows;
}
