// "Uncertainty…" in the maintenance column and its dialog, in a window on a
// fake port with scripted prompts.

#include "microstage/measure/TStringGrid.h"
#include "microstage/uncertainty/ui/TUncertaintyDialog.h"
#include "microstage/uncertainty/ui/TUncertaintyTips.h"
#include "window/WindowFixture.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using Uncertainty::ReadBudget;

class TestUncertaintyDialog : public QObject {
    Q_OBJECT
private:
    WindowFixture window_;

    // Types a password into every password-echo line edit on the form; until then the column's
    // buttons stay disabled, so openDialog returns null, as the first test shows.
    void unlock() {
        for (QLineEdit* edit : window_.form->findChildren<QLineEdit*>())
            if (edit->echoMode() == QLineEdit::Password)
                edit->setText(QStringLiteral("Gimbal 73"));
    }

    // Returns null when the button is missing or disabled, so a test can assert the locked state.
    // After the click the dialog is looked up among the form's children, so it must be parented to
    // the form.
    TUncertaintyDialog* openDialog() {
        auto* button = window_.form->findChild<QPushButton*>(QStringLiteral("btnUncertainty"));
        if (!button || !button->isEnabled())
            return nullptr;
        button->click();
        return window_.form->findChild<TUncertaintyDialog*>();
    }

    // Looks the spin box up by object name; a wrong name gives null, and the tests dereference the
    // result directly.
    static QDoubleSpinBox* field(QDialog* dialog, const char* name) {
        return dialog->findChild<QDoubleSpinBox*>(QLatin1String(name));
    }

    static void pressOk(QDialog* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

private Q_SLOTS:
    // The setup starts with another section. After OK the test checks that this section survives
    // word for word and that the values come back converted from the dialog's units.
    void storesTheBudgetInItsOwnSection() {
        WindowFixture::writeSetup("[Scale Factors]\r\nAlpha X=1.0004\r\n");
        window_.start();
        QVERIFY(!openDialog()); // locked with the rest of the column
        unlock();
        TUncertaintyDialog* dialog = openDialog();
        QVERIFY(dialog);
        // The dialog shows µm while the file holds mm: the default 1.0 here is read back as 0.001,
        // and 0.8 in Y as 0.0008.
        QCOMPARE(field(dialog, "repeatabilityX")->value(), 1.0); // µm, the default
        QCOMPARE(field(dialog, "resolution")->value(), 1.0);
        field(dialog, "repeatabilityY")->setValue(0.8);
        field(dialog, "uAlphaX")->setValue(5);
        field(dialog, "uThetaZ")->setValue(0.0004);
        field(dialog, "certificateA")->setValue(0.3);
        pressOk(dialog);
        // findChild also finds hidden children, so this polls until the dialog is gone and not
        // merely closed.
        QTRY_VERIFY(!window_.form->findChild<TUncertaintyDialog*>());

        const Uncertainty::TPointBudget budget = ReadBudget(platform::setupFilePath());
        QCOMPARE(budget.repeatability[0], 0.001);
        QCOMPARE(budget.repeatability[1], 0.0008);
        // The calibration entries hold squared standard uncertainties. The entered 5 gives 25e-12,
        // that is (5·10⁻⁶)², and 0.0004 gives 16e-8, that is 0.0004², unscaled. Entries not set,
        // like (0, 5), stay zero.
        QVERIFY(qFuzzyCompare(budget.calibration(0, 0), 25e-12));
        QVERIFY(qFuzzyCompare(budget.calibration(5, 5), 16e-8));
        QCOMPARE(budget.calibration(0, 5), 0.0);
        QCOMPARE(budget.certificateA, 0.0003);
        QFile file(platform::setupFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The earlier section must still open the file unchanged, CRLF line ends included.
        QVERIFY(file.readAll().startsWith("[Scale Factors]\r\nAlpha X=1.0004\r\n"));
        QVERIFY(window_.prompts.errors().isEmpty());
    }

    // A result cell's tool tip gives its U (k=2); a point number's cell none.
    void resultCellsShowTheirUncertainty() {
        // Only Repeatability X is given, as 0.002 mm (2 µm); every other budget entry keeps its
        // default.
        WindowFixture::writeSetup("[Uncertainty]\r\nRepeatability X=0.002\r\n");
        window_.start();
        TProject& project = window_.project();
        // Point 1 sits at the origin, point 2 lies 50 along X and point 3 lies 40 along Y. The
        // distance row joins 1 and 2, and the angle row measures at 2 between 1 and 3, with its
        // last two results undetermined.
        const QStringList points[] = {{"1", "0.000", "0.000", "0.000"},
                                      {"2", "50.000", "0.000", "0.000"},
                                      {"3", "0.000", "40.000", "0.000"}};
        // Cells are written from row 1 while the tips are read at model row 0, so the grid's row 1
        // is the model's first row.
        for (int row = 1; row <= 3; ++row)
            for (int col = 0; col < 4; ++col)
                project.Coordinates().SetCell(col, row, points[row - 1][col]);
        const QStringList distance{"1", "2", "50.000", "0.000", "0.000", "50.000"};
        for (int col = 0; col < distance.size(); ++col)
            project.Distances().SetCell(col, 1, distance[col]);
        const QStringList angle{"2", "1", "3", "90.000", "90.000", "***.***", "***.***"};
        for (int col = 0; col < angle.size(); ++col)
            project.Angles().SetCell(col, 1, angle[col]);

        auto* grid = window_.form->findChild<TStringGrid*>(QStringLiteral("sgDistance"));
        QVERIFY(grid);
        auto* tips = grid->findChild<TUncertaintyTips*>();
        QVERIFY(tips);
        // Repeatability 2 µm in X at both ends: U of delta X at least 2·√2·2 µm.
        const QString deltaX = tips->TipAt(grid->model()->index(0, 2));
        QVERIFY2(deltaX.startsWith(QStringLiteral("U (k=2) = 5.")), qPrintable(deltaX));
        QVERIFY(deltaX.endsWith(QStringLiteral(" µm")));
        // Column 0 holds the point number, which has no uncertainty.
        QCOMPARE(tips->TipAt(grid->model()->index(0, 0)), QString());

        // Through the real tool tip event on the grid's viewport.
        window_.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.form.get()));
        // visualRect is empty for a grid that is not shown, so the grid is made visible before the
        // rectangle is taken.
        grid->setVisible(true);
        const QRect cell = grid->visualRect(grid->model()->index(0, 5));
        QVERIFY(!cell.isEmpty());
        // The event goes to the viewport, with the local position and its global mapping, because
        // an item view takes tool tip events there.
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        QTRY_VERIFY(QToolTip::text().startsWith(QStringLiteral("U (k=2) = ")));
        QToolTip::hideText();

        auto* angles = window_.form->findChild<TStringGrid*>(QStringLiteral("sgAngles"));
        auto* angleTips = angles->findChild<TUncertaintyTips*>();
        // Angle results carry their U in arc seconds; the "***.***" cell gives no tip.
        QVERIFY(angleTips->TipAt(angles->model()->index(0, 3)).endsWith(QStringLiteral("″")));
        QCOMPARE(angleTips->TipAt(angles->model()->index(0, 5)), QString()); // undetermined
        auto* data = window_.form->findChild<TStringGrid*>(QStringLiteral("sgData"));
        QVERIFY(data->findChild<TUncertaintyTips*>()
                    ->TipAt(data->model()->index(1, 1))
                    .startsWith(QStringLiteral("U (k=2) = ")));
    }

    // The procedure: points recorded while setting on one feature fill the
    // repeatability; too few points are refused in words.
    void repeatabilityFromSettings() {
        WindowFixture::removeSetup();
        window_.start();
        // Twelve points: X alternates 10.000 and 10.003, Y stays at 20, and Z gains 0.001 at i =
        // 0, 3, 6 and 9 (4 of 12). Y therefore has zero spread and Z a positive one.
        for (int i = 0; i < 12; ++i)
            WindowDriver::recordPoint(window_.form, 10.0f + (i % 2 ? 0.003f : 0.0f), 20.0f,
                                      5.0f + (i % 3 == 0 ? 0.001f : 0.0f));
        unlock();
        TUncertaintyDialog* dialog = openDialog();
        QVERIFY(dialog);
        auto* points = dialog->findChild<QLineEdit*>(QStringLiteral("settingPoints"));
        auto* compute =
            dialog->findChild<QPushButton*>(QStringLiteral("btnRepeatabilityFromPoints"));
        QVERIFY(points && compute && compute->isEnabled());
        // Points 1 to 5 are too few: one message names the count, and the X field keeps its
        // default.
        points->setText(QStringLiteral("1-5"));
        compute->click();
        QCOMPARE(window_.prompts.messages().size(), 1);
        QVERIFY(window_.prompts.messages().first().contains(QStringLiteral("5 settings given")));
        QCOMPARE(field(dialog, "repeatabilityX")->value(), 1.0); // unchanged
        points->setText(QStringLiteral("1-12"));
        compute->click();
        // Still one message: the valid run of 12 adds none.
        QCOMPARE(window_.prompts.messages().size(), 1);
        // 12 settings alternating 0 and 3 µm: 1.5 µm · √(12/11).
        QCOMPARE(field(dialog, "repeatabilityX")->value(), 1.57);
        QCOMPARE(field(dialog, "repeatabilityY")->value(), 0.0);
        QVERIFY(field(dialog, "repeatabilityZ")->value() > 0);
        // Rejecting leaves the setup file unwritten.
        dialog->reject();
    }

    void saysWhyItCannotStore() {
        WindowFixture::removeSetup();
        window_.start();
        unlock();
        TUncertaintyDialog* dialog = openDialog();
        QVERIFY(dialog);
        // A folder where the setup file should be.
        QVERIFY(QDir().mkpath(platform::setupFilePath()));
        pressOk(dialog);
        QVERIFY(dialog->isVisible()); // stays open, nothing lost
        QCOMPARE(window_.prompts.errors().size(), 1);
        QVERIFY2(window_.prompts.errors().first().contains(QStringLiteral("was not saved")),
                 qPrintable(window_.prompts.errors().first()));
        // The directory is removed again, so the path is free for any later test.
        QVERIFY(QDir().rmdir(platform::setupFilePath()));
        dialog->reject();
    }
};

QTEST_MAIN(TestUncertaintyDialog)
#include "tst_UncertaintyDialog.moc"
