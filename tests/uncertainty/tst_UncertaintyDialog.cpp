// "Uncertainty…" in the maintenance column and its dialog, in a window on a
// fake port with scripted prompts.

#include "microstage/uncertainty/ui/TUncertaintyDialog.h"
#include "window/WindowFixture.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Uncertainty::ReadBudget;

class TestUncertaintyDialog : public QObject {
    Q_OBJECT
private:
    WindowFixture window_;

    void unlock() {
        for (QLineEdit* edit : window_.form->findChildren<QLineEdit*>())
            if (edit->echoMode() == QLineEdit::Password)
                edit->setText(QStringLiteral("Gimbal 73"));
    }

    TUncertaintyDialog* openDialog() {
        auto* button = window_.form->findChild<QPushButton*>(QStringLiteral("btnUncertainty"));
        if (!button || !button->isEnabled())
            return nullptr;
        button->click();
        return window_.form->findChild<TUncertaintyDialog*>();
    }

    static QDoubleSpinBox* field(QDialog* dialog, const char* name) {
        return dialog->findChild<QDoubleSpinBox*>(QLatin1String(name));
    }

    static void pressOk(QDialog* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

private Q_SLOTS:
    void storesTheBudgetInItsOwnSection() {
        WindowFixture::writeSetup("[Scale Factors]\r\nAlpha X=1.0004\r\n");
        window_.start();
        QVERIFY(!openDialog()); // locked with the rest of the column
        unlock();
        TUncertaintyDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(field(dialog, "repeatabilityX")->value(), 1.0); // µm, the default
        QCOMPARE(field(dialog, "resolution")->value(), 1.0);
        field(dialog, "repeatabilityY")->setValue(0.8);
        field(dialog, "uAlphaX")->setValue(5);
        field(dialog, "uThetaZ")->setValue(0.0004);
        field(dialog, "certificateA")->setValue(0.3);
        pressOk(dialog);
        QTRY_VERIFY(!window_.form->findChild<TUncertaintyDialog*>());

        const Uncertainty::TPointBudget budget = ReadBudget(platform::setupFilePath());
        QCOMPARE(budget.repeatability[0], 0.001);
        QCOMPARE(budget.repeatability[1], 0.0008);
        QVERIFY(qFuzzyCompare(budget.calibration(0, 0), 25e-12));
        QVERIFY(qFuzzyCompare(budget.calibration(5, 5), 16e-8));
        QCOMPARE(budget.calibration(0, 5), 0.0);
        QCOMPARE(budget.certificateA, 0.0003);
        QFile file(platform::setupFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("[Scale Factors]\r\nAlpha X=1.0004\r\n"));
        QVERIFY(window_.prompts.errors().isEmpty());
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
        QVERIFY(QDir().rmdir(platform::setupFilePath()));
        dialog->reject();
    }
};

QTEST_MAIN(TestUncertaintyDialog)
#include "tst_UncertaintyDialog.moc"
