// What leaves the program for a full project (999 rows in each of the three
// tables, 999 points in every view) through the main window: the measurement
// report (pictures of the four views and the PDF), the spreadsheet export and a
// picture of a view.

#include "FullData.h"
#include "window/WindowFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTest>

class BenchReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void reportOfFullProject();
    void csvOfFullProject();
    void pictureOfPlanView();

private:
    WindowFixture f_;
    TTavlinForm* form_ = nullptr;
    platform::TScriptedPrompts& prompts_ = f_.prompts;
};

void BenchReport::initTestCase() {
    f_.start();
    form_ = f_.form.get();
    form_->show();
    FillTables(*form_);
    for (int row = 1; row < drive::control<TStringGrid>(form_, "sgData")->Table().RowCount(); ++row)
        WindowDriver::plotMeasuredPoint(form_, row * 0.17f - 80, row * 0.11f - 50,
                                        60 - row * 0.09f);
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Full"));
}

void BenchReport::cleanupTestCase() {
    f_.form.reset();
}

void BenchReport::reportOfFullProject() {
    const QString path = f_.workDir.filePath(QStringLiteral("report.pdf"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushFilter(0);
        prompts_.pushYesNo(false); // not printed
        drive::control<QAction>(form_, "actReport")->trigger();
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

void BenchReport::csvOfFullProject() {
    const QString path = f_.workDir.filePath(QStringLiteral("tables.csv"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushFilter(1); // semicolons and decimal commas: every number converted
        prompts_.pushItem(0);
        drive::control<QAction>(form_, "actExportCsv")->trigger();
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

void BenchReport::pictureOfPlanView() {
    const QString path = f_.workDir.filePath(QStringLiteral("view.png"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushItem(1); // twice the size shown
        WindowDriver::saveViewPicture(form_, 1);
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

QTEST_MAIN(BenchReport)
#include "bench_report.moc"
