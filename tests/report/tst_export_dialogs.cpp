// The picture, report and spreadsheet dialogs as the operator meets them: Qt's
// own file dialog, a type chosen in its type box, a name typed without a
// suffix, accepted with Return. The type decides what is written and the name
// box shows a plain name of that type; an existing file is replaced only after
// a question. Under the C and the German locale, whose default types differ.

#include "report/ReadBack.h"
#include "report/TFakeResultHost.h"

#include "microstage/report/TResultExport.h"
#include "platform/TQtPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Answers the modal dialogs of one operation in the order they appear, each
// step on the next dialog that comes to the front. Every step runs from a
// fresh single-shot timer, so a step may open a further dialog (the question
// before replacing a file) that a later step answers.
class DialogScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    explicit DialogScript(QList<Step> steps)
        : steps_(std::move(steps)) {
        QTimer::singleShot(10, this, &DialogScript::poll);
    }
    bool finished() const { return steps_.isEmpty(); }

private:
    void poll() {
        if (steps_.isEmpty())
            return;
        QWidget* dialog = QApplication::activeModalWidget();
        QTimer::singleShot(10, this, &DialogScript::poll);
        if (!dialog || dialog == last_ || !dialog->isVisible())
            return;
        last_ = dialog;
        steps_.takeFirst()(dialog);
    }

    QList<Step> steps_;
    QPointer<QWidget> last_;
};

QLineEdit* NameBox(QWidget* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Chooses type `index` with the keyboard, as an operator would, and records
// what the name box then holds; -1 keeps the type offered.
void ChooseType(QWidget* dialog, int index, QString& nameShown, QString& typeShown) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!types)
        return;
    if (index >= 0) {
        types->setFocus();
        while (types->currentIndex() < index)
            QTest::keyClick(types, Qt::Key_Down);
        while (types->currentIndex() > index)
            QTest::keyClick(types, Qt::Key_Up);
    }
    typeShown = types->currentText();
    if (QLineEdit* name = NameBox(dialog))
        nameShown = name->text();
}

// Types `name` into the name box and accepts with Return.
void TypeAndAccept(QWidget* dialog, const QString& name) {
    QLineEdit* box = NameBox(dialog);
    if (!box) {
        dialog->close();
        return;
    }
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, name);
    QTest::keyClick(box, Qt::Key_Return);
}

void AcceptItem(QWidget* dialog) {
    if (auto* input = qobject_cast<QInputDialog*>(dialog))
        input->accept();
    else
        dialog->close();
}

// The report's form of operator, part, drawing and serial number, as offered.
void AcceptForm(QWidget* dialog) {
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        buttons->button(QDialogButtonBox::Ok)->click();
    else
        dialog->close();
}

enum class Kind { Picture, Report, Csv };

void AnswerBox(QWidget* dialog, QMessageBox::StandardButton answer, QString& text) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) {
        dialog->close();
        return;
    }
    text = box->text();
    box->button(answer)->click();
}

// Opens the dialog of `kind` (the picture of view 1); true when written.
bool Export(TResultExport& exporter, Kind kind) {
    switch (kind) {
    case Kind::Picture:
        return exporter.SaveViewPicture(1);
    case Kind::Report:
        return exporter.WriteReport();
    case Kind::Csv:
        break;
    }
    return exporter.ExportCsv();
}

} // namespace

class TestExportDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void typeDecides_data();
    void typeDecides();
    void existingFileAsks_data();
    void existingFileAsks();
};

void TestExportDialogs::typeDecides_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("type"); // -1: the type offered
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("suffix");
    // Picture: the format; report: the page (points); CSV: the header and a value.
    QTest::addColumn<QString>("expected");
    for (const char* locale : {"C", "de_DE"}) {
        const bool german = qstrcmp(locale, "de_DE") == 0;
        const auto row = [locale](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", locale, name) << QString::fromLatin1(locale);
        };
        row("PNG") << Kind::Picture << 0 << "PNG picture"
                   << "png"
                   << "png";
        row("SVG") << Kind::Picture << 1 << "SVG drawing"
                   << "svg"
                   << "svg";
        row("PDF picture") << Kind::Picture << 2 << "PDF document"
                           << "pdf"
                           << "pdf";
        row("picture, offered") << Kind::Picture << -1 << "PNG picture"
                                << "png"
                                << "png";
        row("A4") << Kind::Report << 0 << "PDF report, A4 pages"
                  << "pdf"
                  << "595x842";
        row("Letter") << Kind::Report << 1 << "PDF report, Letter pages"
                      << "pdf"
                      << "612x792";
        row("report, offered") << Kind::Report << -1 << "PDF report, A4 pages"
                               << "pdf"
                               << "595x842";
        row("comma, point") << Kind::Csv << 0 << "CSV, comma separated, decimal point"
                            << "csv"
                            << "Pt,X value (mm)|1,1.500";
        row("semicolon, comma") << Kind::Csv << 1 << "CSV, semicolon separated, decimal comma"
                                << "csv"
                                << "Pt;X value (mm)|1;1,500";
        row("semicolon, point") << Kind::Csv << 2 << "CSV, semicolon separated, decimal point"
                                << "csv"
                                << "Pt;X value (mm)|1;1.500";
        if (german)
            row("CSV, offered") << Kind::Csv << -1 << "CSV, semicolon separated, decimal comma"
                                << "csv"
                                << "Pt;X value (mm)|1;1,500";
        else
            row("CSV, offered") << Kind::Csv << -1 << "CSV, comma separated, decimal point"
                                << "csv"
                                << "Pt,X value (mm)|1,1.500";
    }
}

void TestExportDialogs::typeDecides() {
    QFETCH(QString, locale);
    QFETCH(Kind, kind);
    QFETCH(int, type);
    QFETCH(QString, typeName);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));

    QTemporaryDir dir;
    TFakeResultHost host;
    host.folder = dir.path();
    host.setRow(TableKind::Coordinates, 1, {"1", "1.500", "-2.250", "0.000"});
    QWidget window;
    platform::TQtPrompts prompts(&window);
    TResultExport exporter(host, prompts);

    QString nameShown, typeShown, question;
    QList<DialogScript::Step> steps{[&](QWidget* dialog) {
        ChooseType(dialog, type, nameShown, typeShown);
        TypeAndAccept(dialog, QStringLiteral("typed"));
    }};
    if (kind == Kind::Picture && suffix == QLatin1String("png"))
        steps.append(AcceptItem); // the pixel size
    if (kind == Kind::Report)     // the form, then "print it now?"
        steps << AcceptForm
              << [&](QWidget* dialog) { AnswerBox(dialog, QMessageBox::No, question); };
    if (kind == Kind::Csv)
        steps.append(AcceptItem); // one file for the three tables
    DialogScript script(steps);

    const bool done = Export(exporter, kind);
    QVERIFY(done);
    QVERIFY(script.finished());
    // The type box shows the type, the name box a plain name of it.
    QCOMPARE(typeShown, typeName);
    const QString base =
        kind == Kind::Picture ? QStringLiteral("Bracket A View 1") : QStringLiteral("Bracket A");
    QCOMPARE(nameShown, base + u'.' + suffix);
    const QString written = dir.filePath(QStringLiteral("typed.") + suffix);
    QVERIFY2(QFile::exists(written), qPrintable(written));

    QString error;
    switch (kind) {
    case Kind::Picture: {
        QCOMPARE(host.saved.size(), 1);
        QCOMPARE(host.saved.first().path, written);
        const char* const formats[] = {"png", "svg", "pdf"};
        QCOMPARE(QString::fromLatin1(formats[int(host.saved.first().format)]), expected);
        break;
    }
    case Kind::Report: {
        const auto info = ReadBack::Info(written, error);
        QVERIFY2(info, qPrintable(error));
        const QSize size = info->pageSize.toSize();
        QCOMPARE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), expected);
        break;
    }
    case Kind::Csv: {
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& part : expected.split(u'|'))
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in\n") + text));
        break;
    }
    }
}

void TestExportDialogs::existingFileAsks_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("picture, replaced") << Kind::Picture << true << "svg";
    QTest::newRow("picture, kept") << Kind::Picture << false << "svg";
    QTest::newRow("report, replaced") << Kind::Report << true << "pdf";
    QTest::newRow("report, kept") << Kind::Report << false << "pdf";
    QTest::newRow("CSV, replaced") << Kind::Csv << true << "csv";
    QTest::newRow("CSV, kept") << Kind::Csv << false << "csv";
}

void TestExportDialogs::existingFileAsks() {
    QFETCH(Kind, kind);
    QFETCH(bool, replace);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("typed.") + suffix);
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    TFakeResultHost host;
    host.folder = dir.path();
    host.setRow(TableKind::Coordinates, 1, {"1", "1.500", "-2.250", "0.000"});
    QWidget window;
    platform::TQtPrompts prompts(&window);
    TResultExport exporter(host, prompts);

    const int type = kind == Kind::Picture ? 1 : 0;
    QString ignored, question, printQuestion;
    QList<DialogScript::Step> steps{
        [&](QWidget* dialog) {
            ChooseType(dialog, type, ignored, ignored);
            TypeAndAccept(dialog, QStringLiteral("typed"));
        },
        [&](QWidget* dialog) {
            AnswerBox(dialog, replace ? QMessageBox::Yes : QMessageBox::No, question);
        }};
    if (!replace)
        steps.append([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    else if (kind == Kind::Report)
        steps << AcceptForm
              << [&](QWidget* dialog) { AnswerBox(dialog, QMessageBox::No, printQuestion); };
    else if (kind == Kind::Csv)
        steps.append(AcceptItem);
    DialogScript script(steps);

    const bool done = Export(exporter, kind);
    QVERIFY(script.finished());
    QCOMPARE(done, replace);
    QVERIFY2(question.contains(QStringLiteral("typed.") + suffix) &&
                 question.contains(QStringLiteral("replace")),
             qPrintable(question));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (kind == Kind::Picture)
        QCOMPARE(host.saved.size(), replace ? 1 : 0); // the fake leaves the file empty
    else
        QCOMPARE(file.readAll() == "old", !replace);
}

QTEST_MAIN(TestExportDialogs)
#include "tst_export_dialogs.moc"
