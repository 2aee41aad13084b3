/*
 * Maps feature types to the letters of their references and back, and keeps the project's features
 * in a numbered list. FeatureLetter and ReferenceType walk the same Letters table, and the seven
 * letters differ, so a reference written by FeatureReference reads back as the type it was made
 * from. TFeatureList finds a feature by a linear search on its number. lastNumber_ is raised by
 * Append, reset by Clear and recomputed by Replace; Remove and Update leave it alone, so a removed
 * number is not handed out again.
 */
#include "microstage/model/FeatureRecord.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
// Each type's letter, in the order a reference's letter is looked up.
struct TTypeLetter {
    TFeatureType type;
    char16_t letter;
};
constexpr std::array<TTypeLetter, 7> Letters = {{{TFeatureType::Line, u'L'},
                                                 {TFeatureType::Circle, u'C'},
                                                 {TFeatureType::Plane, u'P'},
                                                 {TFeatureType::Sphere, u'S'},
                                                 {TFeatureType::Point, u'T'},
                                                 {TFeatureType::Arc, u'A'},
                                                 {TFeatureType::Slot, u'U'}}};
} // namespace

QChar FeatureLetter(TFeatureType type) {
    for (const TTypeLetter& l : Letters)
        if (l.type == type)
            return l.letter;
    return {};
}

QString FeatureReference(const TFeature& feature) {
    return FeatureLetter(feature.fit.type) + QString::number(feature.number);
}

std::optional<TFeatureType> ReferenceType(const QString& reference) {
    for (const TTypeLetter& l : Letters)
        if (reference.startsWith(QChar(l.letter), Qt::CaseInsensitive))
            return l.type;
    return std::nullopt;
}

const TFeature* TFeatureList::Find(int number) const {
    const auto found = std::find_if(features_.begin(), features_.end(),
                                    [number](const TFeature& f) { return f.number == number; });
    return found == features_.end() ? nullptr : &*found;
}

const TFeature* TFeatureList::FindReference(const QString& reference) const {
    const QString wanted = reference.trimmed();
    bool numbered = false;
    // mid(1) drops the letter: "C12" gives 12. "C" or "Cx" fails to convert, and nothing is found.
    const int number = wanted.mid(1).toInt(&numbered);
    const TFeature* feature = numbered ? Find(number) : nullptr;
    // Numbers are shared by all types, so the letter must name the found feature's type: "L3"
    // gives nullptr when feature 3 is a circle.
    return feature && ReferenceType(wanted) == feature->fit.type ? feature : nullptr;
}

const TFeature& TFeatureList::Append(TFeature feature) {
    // Kept as a maximum: appending number 5 after 7 leaves NextNumber at 8.
    lastNumber_ = std::max(lastNumber_, feature.number);
    features_.push_back(std::move(feature));
    return features_.back();
}

bool TFeatureList::Update(int number, const TFitted& fitted, const std::optional<QString>& points) {
    const auto found = std::find_if(features_.begin(), features_.end(),
                                    [number](const TFeature& f) { return f.number == number; });
    if (found == features_.end())
        return false;
    // The whole fit is replaced, its type included; the number and madeFrom stay.
    found->fit = fitted;
    if (points)
        found->points = *points;
    return true;
}

bool TFeatureList::Remove(int number) {
    const auto found = std::find_if(features_.begin(), features_.end(),
                                    [number](const TFeature& f) { return f.number == number; });
    if (found == features_.end())
        return false;
    // The other features keep their order, and lastNumber_ is not lowered: after removing 7 of
    // 1..7, NextNumber is still 8.
    features_.erase(found);
    return true;
}

void TFeatureList::Clear() {
    features_.clear();
    lastNumber_ = 0;
}

void TFeatureList::Replace(std::vector<TFeature> features) {
    features_ = std::move(features);
    // Recomputed from the given features alone; an empty vector gives 0, so the next number is 1.
    lastNumber_ = 0;
    for (const TFeature& feature : features_)
        lastNumber_ = std::max(lastNumber_, feature.number);
}
