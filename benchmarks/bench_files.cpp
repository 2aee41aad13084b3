// Saving and loading a full project (999 rows in each of the three tables)
// through the main window: the file itself, the grids' change signals and
// the re-plotting of every loaded point are all included.

#include "FullData.h"
#include "microstage/files/TextFileCodec.h"
#include "window/WindowFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

// All slots share one window: initTestCase fills it once, and every benchmark saves or loads on
// that same form.
class BenchFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void saveFullProject();
    void loadFullProject();
    void loadFileAtTheBound_data();
    void loadFileAtTheBound();

private:
    WindowFixture f_;
    TTavlinForm* form_ = nullptr;
    // Declared after f_, so the fixture already exists when the reference is bound. Files are
    // queued on it before each load, and its errors and messages are checked afterwards.
    platform::TScriptedPrompts& prompts_ = f_.prompts;
};

void BenchFiles::initTestCase() {
    f_.start();
    form_ = f_.form.get();
    form_->show();
    FillTables(*form_);
    // The name "Full" is what loadFullProject's path Data/Full.prj relies on.
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Full"));
}

void BenchFiles::cleanupTestCase() {
    // The form is destroyed here, before the rest of the fixture goes with the test object.
    f_.form.reset();
}

void BenchFiles::saveFullProject() {
    bool saved = false;
    // Every round writes the whole project again. Only the last round's result is checked.
    QBENCHMARK {
        saved = WindowDriver::saveProject(form_);
    }
    QVERIFY(saved);
}

void BenchFiles::loadFullProject() {
    const QString path = WindowDriver::startDirectory(form_) + QStringLiteral("/Data/Full.prj");
    // Saving first makes sure the file exists whatever order the slots run in.
    QVERIFY(WindowDriver::saveProject(form_));
    // Each click on the load button takes one queued file, so the path is pushed again every
    // round.
    QBENCHMARK {
        prompts_.pushFile(path);
        drive::control<QPushButton>(form_, "btnLoadAll")->click();
    }
    // 999 points must be loaded, and row 999 of the angle table must hold its number in column 0.
    QCOMPARE(drive::project(form_).PointCounter(), 999);
    QCOMPARE(drive::control<TStringGrid>(form_, "sgAngles")->Table().Cell(0, 999),
             QStringLiteral("999"));
    QVERIFY(prompts_.errors().isEmpty() && prompts_.messages().isEmpty());
}

void BenchFiles::loadFileAtTheBound_data() {
    QTest::addColumn<bool>("project");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = "[General]\r\nProject Name = Bound\r\nFiled on x\r\n[Coordinates]\r\n"
                            "Point, X, Y, Z\r\n";
    const qsizetype bound = TextFileCodec::MaxFileBytes;
    // Appends whole units while the result stays within MaxFileBytes. A filled file is therefore
    // never over the bound and at most one unit short of it. The long-field unit is 8008 bytes.
    const auto filled = [](QByteArray start, const QByteArray& unit) {
        while (start.size() + unit.size() <= TextFileCodec::MaxFileBytes)
            start += unit;
        return start;
    };
    QTest::newRow("table, one field, no line break") << false << QByteArray(bound, '9');
    QTest::newRow("table, 999 rows of long fields")
        << false << filled({}, "1," + QByteArray(8000, '7') + ",2,3\r\n");
    QTest::newRow("table, empty lines") << false << QByteArray(bound, '\n');
    // Padding with the bound minus the head's size brings each of these files exactly to the
    // bound.
    QTest::newRow("project, one field, no line break")
        << true << head + QByteArray(bound - head.size(), '9');
    QTest::newRow("project, short rows") << true << filled(head, "1,1.000,2.000,3.000\r\n");
    QTest::newRow("project, empty lines") << true << head + QByteArray(bound - head.size(), '\n');
    // A project with every section and its closing [End], so the filler after it tests text past
    // the end marker.
    const QByteArray closed = head + "[Distances]\r\nx\r\n[Angles]\r\nx\r\n[End]\r\n";
    QTest::newRow("project, empty lines after [End]")
        << true << closed + QByteArray(bound - closed.size(), '\n');
    QTest::newRow("project, short lines after [End]") << true << filled(closed, "x\r\n");
}

// The worst files a load accepts, at the size bound: each must load, be
// reported and be painted in well under a second.
void BenchFiles::loadFileAtTheBound() {
    QFETCH(bool, project);
    QFETCH(QByteArray, bytes);
    // Checks the generated data: every file must lie within the bound.
    QCOMPARE(bytes.size() <= TextFileCodec::MaxFileBytes, true);
    const QString path = f_.workDir.filePath(QStringLiteral("bound.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        if (project)
            drive::control<QPushButton>(form_, "btnLoadAll")->click();
        else
            drive::control<QPushButton>(form_, "btnLoadCoordinates")->click();
        (void)form_->grab();
    }
    QVERIFY(prompts_.errors().isEmpty());
}

QTEST_MAIN(BenchFiles)
#include "bench_files.moc"
