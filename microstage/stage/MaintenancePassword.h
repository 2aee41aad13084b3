#pragma once
// The password that unlocks the maintenance column. Only a salted hash is
// stored: PBKDF2 with HMAC-SHA-256, kept as the text
//   pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>
// under [Maintenance] "Password Hash" in the setup file. Without that key
// (or with a value that is not such a record) the shipped password applies.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace MaintenancePassword {

// The password is compared on every change of the field, so one check must
// stay quick enough for typing.
inline constexpr int DefaultIterations = 10000;

// PBKDF2-HMAC-SHA-256 (RFC 8018) of a password's UTF-8 bytes, by Qt Network's
// QPasswordDigestor.
QByteArray DeriveKey(const QByteArray& password, const QByteArray& salt, int iterations,
                     int keyLength = 32);

// A new record with a random 16-byte salt.
QString MakeRecord(QStringView password, int iterations = DefaultIterations);

// Exact, case-sensitive comparison of a typed text with a record. A record
// that cannot be read matches nothing.
bool Matches(QStringView candidate, QStringView record);

// Whether a text is a record this module can check.
bool IsRecord(QStringView record);

// The record of the shipped password.
QString ShippedRecord();

// The record in force for a setup file: its [Maintenance] "Password Hash"
// when that is a record, otherwise the shipped one.
QString ReadRecord(const QString& setupFileName);

// Stores a new password's record; throws platform::EIniFileError when the
// setup file cannot be written.
void WriteRecord(const QString& setupFileName, QStringView password);

} // namespace MaintenancePassword
