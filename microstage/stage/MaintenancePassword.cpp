/*
 * Stores and checks the maintenance password as a PBKDF2-SHA-256 record of four "$"-separated
 * fields. MakeRecord draws a salt, derives the key and formats the text. Matches parses a record,
 * derives a key from the candidate with that record's salt, count and key length, and compares the
 * bytes. ReadRecord falls back to the shipped record whenever the setup file's value does not
 * parse, so an unreadable entry leaves the shipped password in force.
 */
#include "microstage/stage/MaintenancePassword.h"

#include "platform/IniFile.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace MaintenancePassword {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
const QString Section = QStringLiteral("Maintenance");
const QString Key = QStringLiteral("Password Hash");
// Upper bound on a record's count, so a value in the file cannot make each check of the typed
// field arbitrarily slow.
constexpr int MaxIterations = 10'000'000;

struct Record {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<Record> ParseRecord(QStringView text) {
    const QList<QStringView> parts = text.trimmed().split(u'$');
    // The text is trimmed first, so surrounding blanks are accepted; an extra "$" gives five parts
    // and the record is refused.
    if (parts.size() != 4 || parts[0] != Scheme)
        return std::nullopt;
    bool ok = false;
    Record record;
    record.iterations = parts[1].toInt(&ok);
    record.salt = QByteArray::fromHex(parts[2].toLatin1());
    record.key = QByteArray::fromHex(parts[3].toLatin1());
    // A count outside 1 to MaxIterations, an empty salt or a key shorter than 16 bytes gives no
    // record.
    if (!ok || record.iterations < 1 || record.iterations > MaxIterations ||
        record.salt.isEmpty() || record.key.size() < 16)
        return std::nullopt;
    return record;
}

// Compares in time independent of where the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QString FormatRecord(int iterations, const QByteArray& salt, const QByteArray& key) {
    return Scheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toHex()) +
           u'$' + QString::fromLatin1(key.toHex());
}

} // namespace

QByteArray DeriveKey(const QByteArray& password, const QByteArray& salt, int iterations,
                     int keyLength) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt,
                                              iterations, quint64(keyLength));
}

QString MakeRecord(QStringView password, int iterations) {
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange writes salt.size() / 4 = 4 values of 32 bits, filling all 16 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          salt.size() / qsizetype(sizeof(quint32)));
    return FormatRecord(iterations, salt, DeriveKey(password.toUtf8(), salt, iterations));
}

bool IsRecord(QStringView record) {
    return ParseRecord(record).has_value();
}

bool Matches(QStringView candidate, QStringView record) {
    const std::optional<Record> parsed = ParseRecord(record);
    if (!parsed)
        return false;
    const QByteArray key =
        DeriveKey(candidate.toUtf8(), parsed->salt, parsed->iterations, int(parsed->key.size()));
    return SameBytes(key, parsed->key);
}

QString ShippedRecord() {
    // The shipped password (the README names it); only its hash is kept.
    return QStringLiteral("pbkdf2-sha256$10000$d6a1e9fe91738900c5e19f44b9e13284$"
                          "796f1712626bdb4394af7ca48f14aaf62095769c716adfa4aaf8aea290ee26ee");
}

QString ReadRecord(const QString& setupFileName) {
    const QString stored = platform::TIniFile(setupFileName).ReadString(Section, Key, QString());
    return IsRecord(stored) ? stored.trimmed() : ShippedRecord();
}

void WriteRecord(const QString& setupFileName, QStringView password) {
    platform::TIniFile(setupFileName).WriteString(Section, Key, MakeRecord(password));
}

} // namespace MaintenancePassword
