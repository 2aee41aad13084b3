// A short recorded day through the window on a fake stage: the files it
// writes are pinned byte for byte, so moving the record of the work between
// classes cannot change what an operator gets on disk.

#include "WindowFixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// One recorded day; the files it saves are compared byte for byte.
class TestRecordedDay : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;

    // Waits for one more frame, whatever it is.
    void nextCycle() {
        const qsizetype before = f_.sent().size();
        QTRY_COMPARE(f_.sent().size(), before + 1);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        // A missing file reads as an empty array, so the comparison fails instead of the test
        // stopping.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() {
        WindowFixture::removeSetup();
        f_.start();
        f_.find<QTimer>("tCommsDelay")->setInterval(1);
    }
    void cleanup() { f_.form.reset(); }

    void filesOfARecordedDay() {
        f_.find<QLineEdit>("edProjectName")->setText(QStringLiteral("Bracket A"));
        QVERIFY(f_.click("sbOnLine"));
        // Answers the first poll with zeros and arms the cycle.
        f_.reply("BR 000000 000000 0000000");
        // A live reading, three measured points, and a zero acknowledged.
        const QByteArray replies[] = {"BR 004000 004000 0040000", "BR 001000 002000 0030001",
                                      "BR-000500 000000 0123451", "BR-010000-020000-0050001"};
        // Only the replies ending in status '1' record. "BR-000500 000000 0123451" becomes row 2
        // with the values 0.500, 0.000 and -12.345.
        for (const QByteArray& reply : replies) {
            nextCycle();
            f_.reply(reply);
        }
        // Zero goes out on the next cycle. Its "BZ" acknowledgement adds no point, so the counter
        // stays at 3.
        QVERIFY(f_.click("btnZero"));
        nextCycle();
        f_.reply("BZ");
        QCOMPARE(f_.project().PointCounter(), 3);

        const QByteArray rows = "1,-1.000,-2.000,-3.000\r\n"
                                "2,0.500,0.000,-12.345\r\n"
                                "3,10.000,20.000,5.000\r\n";
        const QString tablePath = f_.folder + QStringLiteral("/day coordinates.csv");
        // The scripted file dialog returns this path.
        f_.prompts.pushFile(tablePath);
        QVERIFY(f_.click("btnSaveCoordinates"));
        QCOMPARE(read(tablePath), rows);

        QVERIFY(WindowDriver::saveProject(f_.form));
        QByteArray project = read(f_.folder + QStringLiteral("/Data/Bracket A.prj"));
        // The text of the "Filed on" line is not pinned. The match proves the line is there, and
        // the line is then replaced with "-" before the byte comparison.
        const QRegularExpression filed(QStringLiteral("Filed on [^\r]+\r\n"));
        QVERIFY(filed.match(QString::fromLatin1(project)).hasMatch());
        project = QString::fromLatin1(project)
                      .replace(filed, QStringLiteral("Filed on -\r\n"))
                      .toLatin1();
        // With three points, the Distances and Angles sections hold only their header lines.
        QCOMPARE(project, QByteArray("[General]\r\n"
                                     "Project Name = Bracket A\r\n"
                                     "Filed on -\r\n"
                                     "[Coordinates]\r\n"
                                     "Point, X, Y, Z\r\n") +
                              rows +
                              "[Distances]\r\n"
                              "Pt 1, Pt 2, deltaX, deltaY, deltaZ, deltaR\r\n"
                              "[Angles]\r\n"
                              "Pt 1, Pt 2, Pt 3, theta3D, thetaXY, thetaXZ, thetaYZ\r\n"
                              "[End]\r\n");
    }
};

QTEST_MAIN(TestRecordedDay)
#include "tst_RecordedDay.moc"
