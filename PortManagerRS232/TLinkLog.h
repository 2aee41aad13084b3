#pragma once
// The last exchanges of a transaction component, for service: what was sent,
// what came back or why nothing did, and the link's changes of state. A ring
// of bounded size, kept in memory only: nothing is written unless someone
// saves it.

#include <QContiguousCache>
#include <QObject>
#include <QString>
#include <array>

struct TLinkLogEntry {
    // Unrequested: a line that came with no exchange in flight, or after the
    // reply of the current one. NotUnderstood: a reply that does not answer
    // the command it came back to.
    enum class Kind { Sent, Reply, Failure, State, Unrequested, NotUnderstood };
    qint64 msecsSinceEpoch = 0;
    Kind kind = Kind::State;
    QString text;
};

class TLinkLog : public QObject {
    Q_OBJECT
public:
    // Entries kept; older ones drop out as new ones come.
    static constexpr int Capacity = 2000;
    // Characters of one entry's text kept (a reply can be far longer).
    static constexpr qsizetype MaxTextLength = 200;

    explicit TLinkLog(QObject* parent = nullptr);

    void Add(TLinkLogEntry::Kind kind, const QString& text);
    void Clear();

    int Count() const { return int(entries_.count()); }
    // Oldest first; index 0 .. Count() - 1.
    const TLinkLogEntry& At(int index) const;
    // Entries ever added, dropped ones included.
    qint64 Total() const { return total_; }
    // Entries of one kind ever added, dropped ones included.
    qint64 Total(TLinkLogEntry::Kind kind) const { return totals_[std::size_t(kind)]; }

    // "2026-12-17 10:41:07.123  sent     BR00", control characters shown as
    // escapes, so that one entry is one line.
    static QString Format(const TLinkLogEntry& entry);
    // Every entry, one line each, oldest first.
    QString Text() const;

Q_SIGNALS:
    void Added(const TLinkLogEntry& entry);

private:
    QContiguousCache<TLinkLogEntry> entries_;
    qint64 total_ = 0;
    std::array<qint64, 6> totals_{};
};
