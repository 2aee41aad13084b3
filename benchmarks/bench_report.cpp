// What leaves the program for a full project (999 rows in each of the three
// tables, 999 points in every view) through the main window: the measurement
// report (pictures of the four views and the PDF), the spreadsheet export and a
// picture of a view.

#include "GlobalProcedures/NumberText.h"
#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "platform/TRecordingSounds.h"
#include "platform/TScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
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
    QTemporaryDir dir_;
    QString oldCurrent_;
    platform::TScriptedPrompts prompts_;
    platform::TRecordingSounds sounds_;
    std::unique_ptr<TTavlinForm> form_;
};

void BenchReport::initTestCase() {
    QVERIFY(dir_.isValid());
    oldCurrent_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    form_ = std::make_unique<TTavlinForm>(prompts_, sounds_);
    form_->show();
    for (TStringGrid* grid : {form_->sgData, form_->sgDistance, form_->sgAngles}) {
        TTextTable& table = grid->Table();
        for (int row = 1; row < table.RowCount(); ++row) {
            table.SetCell(0, row, QString::number(row));
            for (int col = 1; col < table.ColCount(); ++col)
                table.SetCell(col, row, NumberText::formatFixed3(row * 0.125 - col));
        }
    }
    for (int row = 1; row < form_->sgData->Table().RowCount(); ++row)
        form_->PlotMeasuredPoint(row * 0.17f - 80, row * 0.11f - 50, 60 - row * 0.09f);
    form_->edProjectName->setText(QStringLiteral("Full"));
}

void BenchReport::cleanupTestCase() {
    form_.reset();
    QDir::setCurrent(oldCurrent_);
}

void BenchReport::reportOfFullProject() {
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushFilter(0);
        prompts_.pushYesNo(false); // not printed
        form_->btnReportClick();
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

void BenchReport::csvOfFullProject() {
    const QString path = dir_.filePath(QStringLiteral("tables.csv"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushFilter(1); // semicolons and decimal commas: every number converted
        prompts_.pushItem(0);
        form_->btnExportCsvClick();
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

void BenchReport::pictureOfPlanView() {
    const QString path = dir_.filePath(QStringLiteral("view.png"));
    QBENCHMARK {
        prompts_.clear();
        prompts_.pushFile(path);
        prompts_.pushItem(1); // twice the size shown
        form_->SaveViewPicture(1);
    }
    QVERIFY(prompts_.errors().isEmpty());
    QVERIFY(QFile(path).size() > 0);
}

QTEST_MAIN(BenchReport)
#include "bench_report.moc"
