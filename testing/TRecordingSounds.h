#pragma once
// The sounds of the tests: records what would have been heard, in order.

#include "platform/Sounds.h"

#include <QStringList>

namespace platform {

class TRecordingSounds : public ISounds {
public:
    // Names played and beeps in order; a beep is recorded as "beep".
    const QStringList& played() const { return played_; }
    // The names played, beeps left out.
    QStringList sounds() const;
    int beepCount() const { return int(played_.count(QStringLiteral("beep"))); }
    void clear() { played_.clear(); }

    void play(const QString& name) override { played_.append(name); }
    void beep() override { played_.append(QStringLiteral("beep")); }

private:
    QStringList played_;
};

} // namespace platform
