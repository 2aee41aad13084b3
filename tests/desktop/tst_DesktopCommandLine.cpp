// The programs' command lines (--help, --version, unknown options) and the
// per-user data folder of a start from the desktop menu.

#include "platform/StartFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built programs as separate processes and checks what they print and return, then checks
// where a start from the desktop menu sets the working folder.
class TestDesktopCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program is a path under the build folder; the last column is a piece of text that must
    // appear in the joined standard output and error.
    void options_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // expected in standard output or error
        QTest::newRow("microstage --help")
            << "microstage/microstage" << QStringList{"--help"} << 0 << "--from-menu";
        QTest::newRow("microstage -h")
            << "microstage/microstage" << QStringList{"-h"} << 0 << "Usage: ";
        QTest::newRow("microstage --version")
            << "microstage/microstage" << QStringList{"--version"} << 0 << "microstage 1.0.0\n";
        QTest::newRow("microstage unknown")
            << "microstage/microstage" << QStringList{"--bogus"} << 1 << "Unknown option 'bogus'";
        QTest::newRow("scan --help")
            << "scan/microstage-scan" << QStringList{"--help"} << 0 << "--version";
        // One version for the whole system.
        QTest::newRow("scan --version")
            << "scan/microstage-scan" << QStringList{"--version"} << 0 << "microstage-scan 1.0.0\n";
        QTest::newRow("scan unknown")
            << "scan/microstage-scan" << QStringList{"--bogus"} << 1 << "Unknown option 'bogus'";
    }

    void options() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess process;
        // --help and --version need no display; an unknown option is refused
        // once the application exists, offscreen here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only successful cases lose their display variables, which proves that --help and
        // --version run without a display.
        if (exitCode == 0) {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        process.setProcessEnvironment(environment);
        // The build folder comes from the environment; the program is started directly, with no
        // shell in between.
        process.start(qEnvironmentVariable("TAVLIN_BUILD_DIR") + u'/' + program, arguments);
        // One minute before a hang counts as a failure.
        QVERIFY(process.waitForFinished(60000));
        // Both streams are joined because the expected text may be in either one.
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput() +
                                                   process.readAllStandardError());
        // A crash would still give an exit code, so the test first checks that the process exited
        // normally.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(out.contains(output), qPrintable(out));
        QCOMPARE(process.exitCode(), exitCode);
    }

    void menuStartFolder() {
        // The documents folder named in the user's XDG folders file.
        QTemporaryDir documents;
        const QString userDirs =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/user-dirs.dirs");
        QFile file(userDirs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Points the XDG documents folder at a temporary folder, so the start folder is derived
        // from it.
        file.write("XDG_DOCUMENTS_DIR=\"" + documents.path().toUtf8() + "\"\n");
        file.close();
        const QString before = QDir::currentPath();

        QString error;
        QCOMPARE(platform::menuStartFolder(), documents.path() + QStringLiteral("/TavlinSoft"));
        QVERIFY(platform::enterMenuStartFolder(&error));
        QCOMPARE(QDir::currentPath(), documents.path() + QStringLiteral("/TavlinSoft"));
        QVERIFY(error.isEmpty());

        // A documents folder that cannot hold it: the start folder stays, and
        // the operator is told.
        QDir::setCurrent(before);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The documents folder now names a plain file, so a TavlinSoft folder cannot be made under
        // it.
        file.write("XDG_DOCUMENTS_DIR=\"" + documents.path().toUtf8() + "/file\"\n");
        file.close();
        QFile blocker(documents.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!platform::enterMenuStartFolder(&error));
        QCOMPARE(QDir::currentPath(), before);
        // The error names the full folder that could not be made.
        QVERIFY2(error.contains(documents.path() + QStringLiteral("/file/TavlinSoft")),
                 qPrintable(error));
        // Removes the folders file this test wrote into the config location.
        QFile::remove(userDirs);
    }
};

// No GUI application is needed here, because the programs under test run in their own processes.
QTEST_GUILESS_MAIN(TestDesktopCommandLine)
#include "tst_DesktopCommandLine.moc"
