// The calibration transform, the parameter fields and the setup file, without
// a window.

#include "microstage/stage/Calibration.h"
#include "microstage/stage/CalibrationFields.h"
#include "microstage/stage/LiveReading.h"
#include "microstage/stage/SetupFile.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

// Registers CalibrationParameters with the meta-type system, so that it can be a column in the
// data tables below and be read back with QFETCH.
Q_DECLARE_METATYPE(CalibrationParameters)

namespace {

// Compares results as text with six fixed decimals, so each expected row is an exact string; the
// float is widened to double first, so 10.0f gives "10.000000".
QString sixDecimals(float value) {
    return QString::number(double(value), 'f', 6);
}

// If the open fails, QVERIFY records the failure and returns only from this helper; the calling
// test function still goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestCalibrationSetup : public QObject {
    Q_OBJECT
private:
    // One temporary directory serves every test function of this object, so the setup file written
    // by one row would still be there for the next without init.
    QTemporaryDir dir_;
    QString setupPath() const { return dir_.filePath(QStringLiteral("Tavlin_54_Setup.ini")); }

private Q_SLOTS:
    // Qt Test runs init before each test function and before each of its data rows, so every row
    // starts with no setup file; the "no file" row relies on this.
    void init() { QFile::remove(setupPath()); }

    void applyCalibration_data() {
        QTest::addColumn<CalibrationParameters>("parameters");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("identity") << CalibrationParameters{}
                                  << QStringList{"10.000000", "20.000000", "5.000000"};
        // Each axis is multiplied by its own scale factor: 10·2 = 20, 20·0.5 = 10, 5·(−1) = −5.
        QTest::newRow("scaling only") << CalibrationParameters{2, 0.5f, -1, 0, 0, 0}
                                      << QStringList{"20.000000", "10.000000", "-5.000000"};
        QTest::newRow("worked example")
            << CalibrationParameters{1.002f, 0.998f, 1, 0.1f, -0.05f, 0.2f}
            << QStringList{"9.954689", "19.951153", "4.999990"};
        // The expected values are 10 − 20·sin 2° = 9.302010 for X and 20·cos 2° = 19.987816 for Y;
        // Z is unchanged.
        QTest::newRow("theta z 2") << CalibrationParameters{1, 1, 1, 0, 0, 2}
                                   << QStringList{"9.302010", "19.987816", "5.000000"};
        // sin^2 + sin^2 = 2: no real tilt factor, Z stops at 0 instead of NaN.
        QTest::newRow("outside the domain") << CalibrationParameters{1, 1, 1, 90, 90, 0}
                                            << QStringList{"5.000000", "15.000000", "0.000000"};
    }
    void applyCalibration() {
        QFETCH(CalibrationParameters, parameters);
        QFETCH(QStringList, expected);
        // Every row transforms the same point (10, 20, 5) in place.
        float x = 10, y = 20, z = 5;
        ApplyCalibration(x, y, z, parameters);
        QCOMPARE((QStringList{sixDecimals(x), sixDecimals(y), sixDecimals(z)}), expected);
    }

    void liveReadingGivesNoInfinity() {
        // A count field that overflows single precision is no position.
        const QString overflow = QStringLiteral("BR+9e99  000000 0000000");
        QVERIFY(!DecodeLiveReading(overflow, true, false, {}).has_value());
        // The same overflowing reply is refused with a calibration applied as well, so the
        // transform never receives an infinite count.
        QVERIFY(!DecodeLiveReading(overflow, true, true, {1, 1, 1, 0, 0, 2}).has_value());
        QVERIFY(DecodeLiveReading(u"BR 012345-002500 0008001", true, true, {}).has_value());
        // For this reply, a reading is produced only when the second argument is true.
        QVERIFY(!DecodeLiveReading(u"BR 012345-002500 0008001", false, true, {}).has_value());
    }

    void fieldsShowAndParse_data() {
        QTest::addColumn<float>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("readsBack"); // Apply keeps the stored value
        // Three decimals where they read back the same value, as always.
        QTest::newRow("three decimals") << 1.05f << "1.050" << true;
        QTest::newRow("negative angle") << -0.25f << "-0.250" << true;
        QTest::newRow("one") << 1.0f << "1.000" << true;
        // A solved value keeps its digits; Apply of the unedited field
        // must not make 1.000 live.
        QTest::newRow("solved scale") << 1.000498f << "1.000498" << true;
        QTest::newRow("four decimals") << 1.0004f << "1.0004" << true;
        QTest::newRow("small angle") << 0.0000859f << "0.0000859" << true;
        QTest::newRow("negative small angle") << -0.0123457f << "-0.0123457" << true;
        // Beyond seven significant digits the field holds the nearest seven.
        QTest::newRow("eight digits") << 12.345678f << "12.34568" << false;
    }
    void fieldsShowAndParse() {
        QFETCH(float, stored);
        QFETCH(QString, shown);
        // The fields are ordered Alpha X, Y, Z, then Theta X, Y, Z. Putting the value in index 0
        // and index 3 checks the scale field and the angle field with the same text.
        CalibrationParameters parameters{stored, 1, 1, stored, 0, 0};
        const CalibrationFields::TTexts texts = CalibrationFields::Show(parameters);
        QCOMPARE(texts[0], shown);
        QCOMPARE(texts[3], shown);
        QVERIFY(CalibrationFields::Parse(texts, parameters));
        QFETCH(bool, readsBack);
        // For "eight digits", the shown text "12.34568" parses to a float other than 12.345678f,
        // so the parsed value does not equal the stored one.
        QCOMPARE(parameters.AlphaX == stored, readsBack);
        // Both fields held the same text, so they must parse to the same float.
        QCOMPARE(parameters.ThetaX, parameters.AlphaX);
    }

    void fieldsWithBadText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << "1,05";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing letter") << "1.05x";
        // 1e39 is beyond the largest float (about 3.4e38), so it must be rejected rather than
        // become infinity.
        QTest::newRow("beyond single precision") << "1e39";
    }
    void fieldsWithBadText() {
        // The other five become live; the bad one keeps its value.
        QFETCH(QString, text);
        CalibrationParameters parameters{1.5f, 1, 1, 0, 0, 0};
        const CalibrationFields::TTexts texts{text, "2", "3", "4", "5", "6"};
        // Parse returns false when any single field is bad, yet it still applies the five good
        // ones, as the next comparison shows.
        QVERIFY(!CalibrationFields::Parse(texts, parameters));
        QCOMPARE(parameters, (CalibrationParameters{1.5f, 2, 3, 4, 5, 6}));
    }

    void readSetupFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("port");
        QTest::addColumn<CalibrationParameters>("parameters");
        // A null array means no file is written at all; the port then falls back to 99 and the
        // parameters to their defaults.
        QTest::newRow("no file") << QByteArray() << 99 << CalibrationParameters{};
        // "1.04999995231628" is 1.05f widened to double, so reading it back must give exactly
        // 1.05f.
        QTest::newRow("all keys")
            << QByteArray("[USB Comms]\r\nPort Number=7\r\n[Scale Factors]\r\nAlpha X=1.0004\r\n"
                          "Alpha Y=0.998\r\nAlpha Z=1.04999995231628\r\n[Offset Angles]\r\n"
                          "Theta X=0.1\r\nTheta Y=-0.05\r\nTheta Z=2\r\n")
            << 7 << CalibrationParameters{1.0004f, 0.998f, 1.05f, 0.1f, -0.05f, 2};
        QTest::newRow("hexadecimal port")
            << QByteArray("[USB Comms]\r\nPort Number=0x0A\r\n") << 10 << CalibrationParameters{};
        QTest::newRow("garbage gives defaults")
            << QByteArray("[USB Comms]\r\nPort Number=COM4\r\n[Scale Factors]\r\nAlpha X=one\r\n"
                          "Alpha Y=\r\nAlpha Z=1e39\r\n[Offset Angles]\r\nTheta X=\x01\xff\r\n")
            << 99 << CalibrationParameters{};
        // The length is given explicitly, so the embedded zero bytes stay in the content instead
        // of ending it.
        QTest::newRow("binary junk")
            << QByteArray("\0\xff\xfe[[[=\n=\r\0", 12) << 99 << CalibrationParameters{};
    }
    void readSetupFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, port);
        QFETCH(CalibrationParameters, parameters);
        // isNull, not isEmpty: only the "no file" row skips writing, while every other row writes
        // its bytes.
        if (!content.isNull())
            writeFile(setupPath(), content);
        const SetupFile::TValues values = SetupFile::Read(setupPath());
        QCOMPARE(values.PortNumber, port);
        QCOMPARE(values.Parameters, parameters);
    }

    void writeParameterWritesOnlyItsKey_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("1") << 1 << "Scale Factors"
                           << "Alpha X"
                           << "1.04999995231628";
        QTest::newRow("2") << 2 << "Scale Factors"
                           << "Alpha Y"
                           << "2";
        QTest::newRow("3") << 3 << "Scale Factors"
                           << "Alpha Z"
                           << "3";
        QTest::newRow("4") << 4 << "Offset Angles"
                           << "Theta X"
                           << "4";
        QTest::newRow("5") << 5 << "Offset Angles"
                           << "Theta Y"
                           << "5";
        QTest::newRow("6") << 6 << "Offset Angles"
                           << "Theta Z"
                           << "-6";
    }
    void writeParameterWritesOnlyItsKey() {
        QFETCH(int, tag);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeFile(setupPath(), "[USB Comms]\r\nPort Number=4\r\n");
        // Tags 1 to 6 select Alpha X through Theta Z, in the order of the data rows. Tag 1 stores
        // 1.05f widened to double with 15 significant digits, which gives "1.04999995231628".
        SetupFile::WriteParameter(setupPath(), tag, {1.05f, 2, 3, 4, 5, -6});

        const platform::TIniFile file(setupPath());
        QCOMPARE(file.ReadString(section, key, QString()), value);
        // Writing one parameter must leave the existing port key in place.
        QCOMPARE(file.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 0),
                 4);
        // None of the other five keys was written.
        const QStringList keys{"Alpha X", "Alpha Y", "Alpha Z", "Theta X", "Theta Y", "Theta Z"};
        for (const QString& other : keys) {
            if (other == key)
                continue;
            // Each other key is looked for in both sections, so a key written into the wrong
            // section also fails the test.
            for (const char* otherSection : {"Scale Factors", "Offset Angles"})
                QCOMPARE(file.ReadString(QLatin1String(otherSection), other, "absent"), "absent");
        }
    }

    void writeParameterToUnwritableFile() {
        // A folder where the file should be: it cannot be written.
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("Tavlin_54_Setup.ini")));
        try {
            SetupFile::WriteParameter(setupPath(), 1, {});
            QFAIL("no error");
        } catch (const platform::EIniFileError& error) {
            // Only the start of the message is checked; the path follows it.
            QVERIFY(QString::fromUtf8(error.what()).startsWith("Unable to write to "));
        }
        // The directory is removed again, so the QFile::remove in the next init and later writes
        // are not blocked by it.
        QVERIFY(QDir(dir_.path()).rmdir(QStringLiteral("Tavlin_54_Setup.ini")));
    }
};

// Creates a core application with no GUI, since these tests open no window.
QTEST_GUILESS_MAIN(TestCalibrationSetup)
#include "tst_CalibrationSetup.moc"
