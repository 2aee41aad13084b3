// Every save of both programs replaces only a regular file: a FIFO, a link to
// a device and a folder stand where the file should go, and each save refuses
// with the same reason and leaves them as they were. One row per save action,
// through the function that action writes with.

#include "../SpecialFiles.h"

#include "PortManagerRS232/TLinkLog.h"
#include "microstage/calibrate/CalibrationRecord.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/link/TLinkLogWindow.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/report/MeasurementReport.h"
#include "microstage/stage/SetupFile.h"
#include "microstage/views/ViewPicture.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "testing/TScriptedPrompts.h"

#include <QPageSize>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// A save action: writes to the path, returns the message it would show.
using Save = std::function<QString(const QString& path)>;

QString linesSave(const QString& path) {
    QString error;
    TextFileCodec::WriteLines(path, {QStringLiteral("[General]")}, error);
    return error;
}

QString iniSave(const QString& path, const std::function<void(const QString&)>& write) {
    try {
        write(path);
    } catch (const platform::EIniFileError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Save)

class TestSaveTargets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Save>("save");

        const QList<std::pair<const char*, Save>> saves{
            // Project, the three table files, the CSV export and the
            // feature table file are written as lines of text.
            {"project, tables, CSV, feature table", linesSave},
            {"report",
             [](const QString& path) {
                 TTextTable table(4);
                 ReportContent content;
                 content.projectName = QStringLiteral("P");
                 content.tables = {&table, &table, &table};
                 const TMeasurementReport report(content);
                 QString error;
                 report.WritePdf(path, QPageSize(QPageSize::A4), error);
                 return error;
             }},
            {"picture",
             [](const QString& path) {
                 QString error;
                 ViewPicture::Write(
                     path, PictureFormat::Png, QSize(10, 10), 1.0, QStringLiteral("v"),
                     [](QPainter&) {}, error);
                 return error;
             }},
            {"calibration record",
             [](const QString& path) {
                 QString error;
                 Calibrate::WriteRecord(path, Calibrate::RecordInput{}, error);
                 return error;
             }},
            {"link log",
             [](const QString& path) {
                 TLinkLog log;
                 log.Add(TLinkLogEntry::Kind::Sent, QStringLiteral("BR00"));
                 platform::TScriptedPrompts prompts;
                 const TLinkLogWindow window(log, prompts, QString());
                 return window.SaveTo(path);
             }},
            {"setup file, calibration parameter",
             [](const QString& path) {
                 return iniSave(path, [](const QString& file) {
                     SetupFile::WriteParameter(file, SetupFile::FirstParameterTag, {});
                 });
             }},
            {"setup file, port of the port locator",
             [](const QString& path) {
                 return iniSave(path, [](const QString& file) {
                     platform::TIniFile(file).WriteInteger(QStringLiteral("USB Comms"),
                                                           QStringLiteral("Port Number"), 4);
                 });
             }},
        };
        for (const auto& [name, save] : saves)
            for (const char* kind : {"fifo", "link to a device", "folder"})
                QTest::addRow("%s, %s", name, kind) << QString::fromLatin1(kind) << save;
    }

    void refusesWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(Save, save);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        QVERIFY2(SpecialFiles::make(kind, path), "cannot make the special file here");

        const QString message = save(path);
        QVERIFY2(message.contains(platform::notRegularReason()), qPrintable(message));
        QVERIFY(SpecialFiles::stillSpecial(path));
        if (kind == QLatin1String("link to a device"))
            QVERIFY(!QFileInfo(QFileInfo(path).symLinkTarget()).isFile());
    }

    // The same saves succeed on a plain path: the refusal is about the
    // target, not a save that cannot write at all.
    void writesARegularFile() {
        QTemporaryDir dir;
        QCOMPARE(linesSave(dir.filePath(QStringLiteral("a.prj"))), QString());
        TLinkLog log;
        platform::TScriptedPrompts prompts;
        const TLinkLogWindow window(log, prompts, QString());
        QCOMPARE(window.SaveTo(dir.filePath(QStringLiteral("log.txt"))), QString());
    }
};

QTEST_MAIN(TestSaveTargets)
#include "tst_save_targets.moc"
