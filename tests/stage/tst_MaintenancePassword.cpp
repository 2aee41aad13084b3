// The salted hash that guards the maintenance column.

#include "microstage/stage/MaintenancePassword.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace MaintenancePassword;

// Each slot ending in _data fills the table for the slot of the same name without the suffix, and
// QTest runs that slot once for each row.
class TestMaintenancePassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // RFC 7914's vectors for PBKDF2-HMAC-SHA-256; the longer key takes two blocks.
    void deriveKeyMatchesPublishedVectors_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("1")
            << QByteArray("password") << QByteArray("salt") << 1
            << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("4096")
            << QByteArray("password") << QByteArray("salt") << 4096
            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("64 bytes")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    }
    void deriveKeyMatchesPublishedVectors() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        // The key length asked for is half the count of hex digits, since each byte prints as two:
        // 32 bytes for the first two rows and 64 for the third.
        QCOMPARE(DeriveKey(password, salt, iterations, int(hex.size() / 2)).toHex(), hex);
    }

    void shippedPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        // Matching is exact. A trailing blank, another case or a prefix of the shipped password
        // each fail, and so does empty input.
        QTest::newRow("exact") << "Gimbal 73" << true;
        QTest::newRow("trailing blank") << "Gimbal 73 " << false;
        QTest::newRow("other case") << "gimbal 73" << false;
        QTest::newRow("still typing") << "Gimbal 7" << false;
        QTest::newRow("empty") << "" << false;
    }
    void shippedPassword() {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(Matches(typed, ShippedRecord()), matches);
        // The shipped record must not contain the password's own text, only what is derived from
        // it.
        QVERIFY(!ShippedRecord().contains(QStringLiteral("Gimbal")));
    }

    void newRecordsAreSalted() {
        const QString first = MakeRecord(u"new secret", 100);
        const QString second = MakeRecord(u"new secret", 100);
        // Two records for the same password and iteration count differ, so each one gets its own
        // salt, yet both still match that password.
        QVERIFY(first != second);
        QVERIFY(Matches(u"new secret", first));
        QVERIFY(Matches(u"new secret", second));
        QVERIFY(!Matches(u"Gimbal 73", first));
    }

    // The well-formed rows imply records of scheme$iterations$salt$key in hex. Each row here
    // breaks one part: the scheme, the salt, the count or the key length.
    void malformedRecordsMatchNothing_data() {
        QTest::addColumn<QString>("record");
        QTest::newRow("clear text") << "Gimbal 73";
        QTest::newRow("empty") << "";
        QTest::newRow("other scheme") << "md5$1$00$00112233445566778899aabbccddeeff";
        QTest::newRow("no salt") << "pbkdf2-sha256$10$$00112233445566778899aabbccddeeff";
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$00$00112233445566778899aabbccddeeff";
        QTest::newRow("short key") << "pbkdf2-sha256$10$00$0011";
    }
    void malformedRecordsMatchNothing() {
        QFETCH(QString, record);
        QVERIFY(!IsRecord(record));
        // Neither the record's own text nor empty input matches, so a malformed value never acts
        // as a password in clear.
        QVERIFY(!Matches(record, record));
        QVERIFY(!Matches(u"", record));
    }

    void recordInTheSetupFile() {
        QTemporaryDir dir;
        const QString setup = dir.filePath(QStringLiteral("Tavlin_54_Setup.ini"));
        // No file exists yet in the fresh directory, so ReadRecord falls back to the shipped
        // record.
        QCOMPARE(ReadRecord(setup), ShippedRecord());

        WriteRecord(setup, u"Kestrel 12");
        // Reading the key directly shows that what WriteRecord stored is a hash and not the typed
        // text.
        const QString stored = platform::TIniFile(setup).ReadString(
            QStringLiteral("Maintenance"), QStringLiteral("Password Hash"), QString());
        QVERIFY(!stored.contains(QStringLiteral("Kestrel")));
        QCOMPARE(ReadRecord(setup), stored);
        QVERIFY(Matches(u"Kestrel 12", ReadRecord(setup)));
        QVERIFY(!Matches(u"Gimbal 73", ReadRecord(setup)));

        // A value that is not a record does not lock the column for good.
        platform::TIniFile(setup).WriteString(QStringLiteral("Maintenance"),
                                              QStringLiteral("Password Hash"),
                                              QStringLiteral("Kestrel 12"));
        // A clear-text value is ignored and the shipped record returns, rather than a value that
        // nothing could ever match.
        QCOMPARE(ReadRecord(setup), ShippedRecord());
    }
};

// QTEST_GUILESS_MAIN builds a main that runs every slot without a GUI application.
QTEST_GUILESS_MAIN(TestMaintenancePassword)
#include "tst_MaintenancePassword.moc"
