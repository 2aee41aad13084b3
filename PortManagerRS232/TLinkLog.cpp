/*
 * Keeps entries in a QContiguousCache of Capacity, so each append past it drops the oldest one.
 * Add stamps the time, shortens long texts, counts totals per kind and signals Added. Format and
 * Text turn entries into lines.
 */
#include "PortManagerRS232/TLinkLog.h"

#include "GlobalProcedures/VisibleText.h"

#include <QDateTime>

namespace {

const char* kindName(TLinkLogEntry::Kind kind) {
    switch (kind) {
    case TLinkLogEntry::Kind::Sent:
        return "sent   ";
    case TLinkLogEntry::Kind::Reply:
        return "reply  ";
    case TLinkLogEntry::Kind::Failure:
        return "failure";
    case TLinkLogEntry::Kind::Unrequested:
        return "unasked";
    case TLinkLogEntry::Kind::NotUnderstood:
        return "garbled";
    case TLinkLogEntry::Kind::State:
        break;
    }
    // State, and any value outside the enum, ends up here. Every name is seven characters long,
    // which keeps the log's columns aligned.
    return "state  ";
}

} // namespace

TLinkLog::TLinkLog(QObject* parent)
    : QObject(parent)
    , entries_(Capacity) {}

void TLinkLog::Add(TLinkLogEntry::Kind kind, const QString& text) {
    TLinkLogEntry entry{QDateTime::currentMSecsSinceEpoch(), kind, {}};
    if (text.size() > MaxTextLength)
        entry.text = text.left(MaxTextLength) +
                     QStringLiteral("... (%1 characters in all)").arg(text.size());
    else
        entry.text = text;
    entries_.append(entry);
    ++total_;
    ++totals_[std::size_t(kind)];
    Q_EMIT Added(entries_.last());
}

void TLinkLog::Clear() {
    // The totals are left as they are, so Total() still counts the cleared entries.
    entries_.clear();
}

const TLinkLogEntry& TLinkLog::At(int index) const {
    // The cache's indexes keep rising as old entries drop out, so index 0 maps to firstIndex(),
    // the oldest entry kept.
    return entries_.at(entries_.firstIndex() + index);
}

QString TLinkLog::Format(const TLinkLogEntry& entry) {
    return QDateTime::fromMSecsSinceEpoch(entry.msecsSinceEpoch)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral("  ") + QLatin1String(kindName(entry.kind)) + QStringLiteral("  ") +
           VisibleText(entry.text);
}

QString TLinkLog::Text() const {
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += Format(At(i)) + u'\n';
    return text;
}
