// The file buttons of the main window: table files, project New/Load/Save,
// the save offered on closing, and where the file groups sit.

#include "window/WindowFixture.h"

#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using platform::TScriptedPrompts;

Q_DECLARE_METATYPE(platform::Answer)

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFilesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void groupsAreReachable();
    void tableFileButtons();
    void loadedPointsContinueNumbering();
    void saveButtonsShowThreeDialogs();
    void projectNewSaveLoad();
    void closeOffersToSave_data();
    void closeOffersToSave();
    void buttonsAskBeforeUnsavedDataGoes_data();
    void buttonsAskBeforeUnsavedDataGoes();

private:
    TTextTable& Coordinates() { return drive::control<TStringGrid>(form_, "sgData")->Table(); }
    void Record(int points);
    int Plotted() const;
    QString InData(const QString& name) const { return QDir(dataFolder_).filePath(name); }

    WindowFixture f_;
    std::unique_ptr<TTavlinForm>& form_ = f_.form;
    TScriptedPrompts& prompts_ = f_.prompts;
    QString dataFolder_;
};

void TestFilesWindow::init() {
    f_.start();
    dataFolder_ = WindowDriver::startDirectory(form_) + QStringLiteral("/Data");
    QVERIFY(QDir(dataFolder_).exists());
    form_->show();
}

void TestFilesWindow::cleanup() {
    form_.reset();
}

void TestFilesWindow::Record(int points) {
    for (int i = 1; i <= points; ++i)
        WindowDriver::recordPoint(form_, float(i), 2.0f, -0.5f);
}

int TestFilesWindow::Plotted() const {
    const auto* views = form_->findChild<TPlotViews*>();
    return views ? views->Count(1) : -1;
}

void TestFilesWindow::groupsAreReachable() {
    const auto* views = form_->findChild<TPlotViews*>();
    QVERIFY(views);
    const QRect client = form_->rect();
    for (QGroupBox* group : {drive::control<QGroupBox>(form_, "gbSaveToFile"),
                             drive::control<QGroupBox>(form_, "gbLoad")}) {
        QVERIFY(group->isVisible());
        QVERIFY(client.contains(group->geometry()));
        for (int chart = 1; chart <= 4; ++chart)
            QVERIFY(!views->Chart(chart)->geometry().intersects(group->geometry()));
        for (QGroupBox* other :
             form_->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != group && other->isVisible())
                QVERIFY2(!other->geometry().intersects(group->geometry()),
                         qPrintable(other->title()));
        }
        for (QPushButton* button : group->findChildren<QPushButton*>()) {
            QVERIFY(group->rect().contains(button->geometry()));
            QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
        }
    }
}

void TestFilesWindow::tableFileButtons() {
    Record(2);
    prompts_.pushFile(InData("points.txt"));
    drive::control<QPushButton>(form_, "btnSaveCoordinates")->click();
    QCOMPARE(prompts_.calls().last().title, QStringLiteral("Select save file for coordinate data"));
    QCOMPARE(prompts_.calls().last().folder, WindowDriver::dataFolder(form_));
    QCOMPARE(prompts_.calls().last().filter, WindowDriver::dialogFilter(form_));
    QCOMPARE(ReadAll(InData("points.txt")),
             QByteArray("1,1.000,2.000,-0.500\r\n2,2.000,2.000,-0.500\r\n"));

    WindowDriver::clearAll(form_);
    QCOMPARE(Plotted(), 0);
    prompts_.pushFile(InData("points.txt"));
    drive::control<QPushButton>(form_, "btnLoadCoordinates")->click();
    QCOMPARE(Coordinates().Cell(1, 2), QStringLiteral("2.000"));
    QCOMPARE(drive::project(form_).PointCounter(), 2);
    QCOMPARE(Plotted(), 2);
    QVERIFY(prompts_.errors().isEmpty());
}

void TestFilesWindow::loadedPointsContinueNumbering() {
    QFile file(InData("twelve.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 12; ++i)
        file.write(QByteArray::number(i) + ",0.000,0.000," + QByteArray::number(i) + ".000\r\n");
    file.close();
    Record(20);
    drive::control<TStringGrid>(form_, "sgData")->SetTopRow(5);

    prompts_.pushFile(InData("twelve.txt"));
    drive::control<QPushButton>(form_, "btnLoadCoordinates")->click();
    QCOMPARE(drive::control<TStringGrid>(form_, "sgData")->TopRow(), 1);
    QVERIFY(!Coordinates().RowInUse(13));
    Record(1);
    QCOMPARE(Coordinates().Cell(0, 13), QStringLiteral("13"));
}

void TestFilesWindow::saveButtonsShowThreeDialogs() {
    for (QPushButton* save : {drive::control<QPushButton>(form_, "Button1"),
                              drive::control<QPushButton>(form_, "Button3")}) {
        prompts_.clear();
        prompts_.pushFile(std::nullopt);
        save->click();
        QCOMPARE(prompts_.calls().size(), 3);
        QCOMPARE(prompts_.calls().at(2).title, QStringLiteral("Select save file for angle data"));
    }
}

void TestFilesWindow::projectNewSaveLoad() {
    Record(3);
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Bracket A"));
    drive::control<QPushButton>(form_, "btnSaveAll")->click();
    const QByteArray saved = ReadAll(InData("Bracket A.prj"));
    QVERIFY(saved.startsWith("[General]\r\nProject Name = Bracket A\r\nFiled on "));
    QVERIFY(saved.contains("\r\n3,3.000,2.000,-0.500\r\n[Distances]\r\n"));
    QVERIFY(prompts_.messages().isEmpty());

    drive::control<QPushButton>(form_, "btnNew")->click();
    QVERIFY(drive::control<QLineEdit>(form_, "edProjectName")->text().isEmpty());
    QVERIFY(!WindowDriver::hasRecordedPoints(form_));
    QCOMPARE(drive::project(form_).PointCounter(), 0);
    QCOMPARE(prompts_.messages(), QStringList{"Please enter a project name"});

    prompts_.pushFile(InData("Bracket A.prj"));
    drive::control<QPushButton>(form_, "btnLoadAll")->click();
    QCOMPARE(prompts_.calls().last().folder, WindowDriver::dataFolder(form_));
    QCOMPARE(drive::control<QLineEdit>(form_, "edProjectName")->text(),
             QStringLiteral("Bracket A"));
    QCOMPARE(drive::project(form_).PointCounter(), 3);
    QCOMPARE(Plotted(), 3);
    QCOMPARE(Coordinates().Cell(3, 3), QStringLiteral("-0.500"));
}

void TestFilesWindow::closeOffersToSave_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::newRow("named") << "Closing" << true;
    QTest::newRow("no name") << "  " << false;
    QTest::newRow("name with a path") << "../Closing" << false;
}

void TestFilesWindow::closeOffersToSave() {
    QFETCH(QString, name);
    QFETCH(bool, written);
    Record(1);
    drive::control<QLineEdit>(form_, "edProjectName")->setText(name);
    prompts_.clear();
    prompts_.pushYesNo(true); // Save current data?
    QVERIFY(!form_->close());

    QCOMPARE(prompts_.questions(), QStringList{"Save current data?"});
    QCOMPARE(QFile::exists(InData("Closing.prj")), written);
    QCOMPARE(prompts_.messages().contains("Data has been saved to disk"), written);
    QVERIFY(!QFile::exists(QDir(f_.folder).filePath("Closing.prj")));
}

void TestFilesWindow::buttonsAskBeforeUnsavedDataGoes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<platform::Answer>("answer");
    QTest::addColumn<int>("pointsLeft");
    QTest::newRow("Clear, cancel") << "Clear" << platform::Answer::Cancel << 2;
    QTest::newRow("Clear, yes") << "Clear" << platform::Answer::Yes << 0;
    QTest::newRow("New, cancel") << "New" << platform::Answer::Cancel << 2;
    QTest::newRow("Load, cancel") << "Load" << platform::Answer::Cancel << 2;
}

// "Clear" sits next to "Zero": one click there must not lose a morning's points.
void TestFilesWindow::buttonsAskBeforeUnsavedDataGoes() {
    QFETCH(QString, button);
    QFETCH(platform::Answer, answer);
    QFETCH(int, pointsLeft);
    Record(2);
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Morning"));
    prompts_.clear();
    prompts_.pushAnswer(answer);
    QPushButton* clicked =
        button == QLatin1String("Clear") ? drive::control<QPushButton>(form_, "btnClear")
        : button == QLatin1String("New") ? drive::control<QPushButton>(form_, "btnNew")
                                         : drive::control<QPushButton>(form_, "btnLoadAll");
    clicked->click();

    QCOMPARE(prompts_.questions(), QStringList{"Save current data?"});
    QCOMPARE(drive::project(form_).PointCounter(), pointsLeft);
    QCOMPARE(Coordinates().LastUsedRow(), pointsLeft);
    QCOMPARE(QFile::exists(InData("Morning.prj")), answer == platform::Answer::Yes);

    // Saved: nothing is asked any more.
    drive::control<QPushButton>(form_, "btnSaveAll")->click();
    prompts_.clear();
    drive::control<QPushButton>(form_, "btnClear")->click();
    QVERIFY(prompts_.questions().isEmpty());
    QCOMPARE(drive::project(form_).PointCounter(), 0);
}

QTEST_MAIN(TestFilesWindow)
#include "tst_files_window.moc"
