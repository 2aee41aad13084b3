/*
 * Exercises TIniFile, the reader and writer of the setup file, against files written byte for byte
 * into a fresh temporary folder. Each test writes raw bytes with writeAll, runs a read or write on
 * path(), then checks the values returned or the file's bytes read back with readAll. Data-driven
 * tests pair a _data function that fills columns with a test function that fetches them. The cases
 * fix these behaviours: defaults for missing or malformed entries, case-insensitive lookup,
 * untouched lines keeping their exact bytes, one-byte and UTF-8 decoding, refusal of non-regular
 * or oversized files, and the text of the error a failed write raises.
 */
#include "SpecialFiles.h"
#include "platform/IniFile.h"

#include <QtTest>

using platform::TIniFile;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare alike in the checks that use it.
QByteArray readAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// WriteOnly truncates an existing file or creates a new one; a failed open is recorded against the
// running test.
void writeAll(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// CRLF lines with comments, a blank line between the sections and a comment between two keys.
// Tests that write to this file compare the whole file, so every byte here is part of their
// expected result.
const QByteArray sample = "; written by hand\r\n"
                          "[USB Comms]\r\n"
                          "Port Number=5\r\n"
                          "\r\n"
                          "; factors of the three axes\r\n"
                          "[Scale Factors]\r\n"
                          "Alpha X=1.002\r\n"
                          "; y was measured twice\r\n"
                          "Alpha Y=0.998\r\n"
                          "Alpha Z=1\r\n";

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readsWithDefaults_data();
    void readsWithDefaults();
    void readsString_data();
    void readsString();
    void writeChangesOnlyItsKey_data();
    void writeChangesOnlyItsKey();
    void writeCreatesFileAndFolder();
    void writeFailureNamesTheFile();
    void unreadableFileIsNotReplaced();
    void readsWindows1252_data();
    void readsWindows1252();
    void writeKeepsOtherLinesBytes_data();
    void writeKeepsOtherLinesBytes();
    void onlyRegularFilesAreUsed_data();
    void onlyRegularFilesAreUsed();
    void floatsRoundTrip();
    void valueStaysOnItsLine();
    void arbitraryBytesAreSafe();

private:
    // A fixed name inside the per-test folder; init makes a new folder before each test, so no
    // test sees another's file.
    QString path() const { return dir_->filePath(QStringLiteral("Tavlin_54_Setup.ini")); }
    // Replaced in init; the old QTemporaryDir's destructor then removes the previous test's folder
    // and its contents.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls init before every test function and before every data row, so each row starts with
// an empty folder.
void TestIniFile::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestIniFile::readsWithDefaults_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("real");
    // Prefix for the rows that differ only in the text after "Port Number=".
    const QByteArray s = "[USB Comms]\r\nPort Number=";
    QTest::newRow("missing file") << QByteArray() << "USB Comms"
                                  << "Port Number" << 99 << 1.0;
    QTest::newRow("missing section") << sample << "Offset Angles"
                                     << "Theta X" << 99 << 1.0;
    QTest::newRow("missing key") << sample << "USB Comms"
                                 << "Baud" << 99 << 1.0;
    // Rows from here to "trailing garbage" hold no valid number, so both reads fall back to their
    // defaults, 99 and 1.0.
    QTest::newRow("empty value") << QByteArray(s + "\r\n") << "USB Comms"
                                 << "Port Number" << 99 << 1.0;
    QTest::newRow("not a number") << QByteArray(s + "five\r\n") << "USB Comms"
                                  << "Port Number" << 99 << 1.0;
    // A value counts only when the whole text is a number: "1.5x" gives neither 1 nor 1.5.
    QTest::newRow("trailing garbage") << QByteArray(s + "1.5x\r\n") << "USB Comms"
                                      << "Port Number" << 99 << 1.0;
    QTest::newRow("decimal") << sample << "USB Comms"
                             << "Port Number" << 5 << 5.0;
    // ReadInteger accepts a hexadecimal prefix (0x0A gives 10), while ReadFloat rejects the same
    // text and returns its default 1.0.
    QTest::newRow("hexadecimal") << QByteArray(s + "0x0A\r\n") << "USB Comms"
                                 << "Port Number" << 10 << 1.0;
    // 1.002 is no integer, so ReadInteger gives its default 99 while ReadFloat reads the value.
    QTest::newRow("real is no integer") << sample << "Scale Factors"
                                        << "Alpha X" << 99 << 1.002;
    // Section and key are asked for in other letter cases than the file uses and are still found.
    QTest::newRow("any case") << sample << "scale FACTORS"
                              << "alpha y" << 99 << 0.998;
    // Blanks around the section name, the key and the value are dropped before matching and
    // parsing.
    QTest::newRow("blanks around") << QByteArray("[ A ]\r\n  k  =  3  \r\n") << "A"
                                   << "k" << 3 << 3.0;
    QTest::newRow("LF line ends") << QByteArray("[A]\nk=4\n") << "A"
                                  << "k" << 4 << 4.0;
    // A UTF-8 signature at the start of the file is skipped, so the first section header is still
    // recognized.
    QTest::newRow("UTF-8 signature") << QByteArray("\xEF\xBB\xBF[A]\r\nk=6\r\n") << "A"
                                     << "k" << 6 << 6.0;
}

void TestIniFile::readsWithDefaults() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, integer);
    QFETCH(double, real);
    // An empty row writes nothing, so the reader finds no file at all.
    if (!content.isEmpty())
        writeAll(path(), content);
    // Declared const: both reads work on a const object.
    const TIniFile ini(path());
    QCOMPARE(ini.ReadInteger(section, key, 99), integer);
    QCOMPARE(ini.ReadFloat(section, key, 1.0), real);
}

void TestIniFile::readsString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");
    QTest::newRow("missing file") << QByteArray() << "default";
    QTest::newRow("value") << QByteArray("[S]\r\nK=some text\r\n") << "some text";
    // As the profile functions do: an empty value is an empty string.
    QTest::newRow("empty value") << QByteArray("[S]\r\nK=\r\n") << "";
    QTest::newRow("UTF-8") << QByteArray("[S]\r\nK=Caf\xC3\xA9\r\n")
                           << QStringView(u"Caf\u00e9").toString();
}

void TestIniFile::readsString() {
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    if (!content.isEmpty())
        writeAll(path(), content);
    // Asks for lower-case s and k against the file's S and K, so every row also checks
    // case-insensitive lookup.
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("s"), QStringLiteral("k"),
                                         QStringLiteral("default")),
             value);
}

void TestIniFile::writeChangesOnlyItsKey_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected");
    // Each expected file is the sample with one line changed or inserted. The rewritten key keeps
    // the spelling it has in the file, not the caller's letter case.
    QTest::newRow("existing key, other case")
        << "usb comms"
        << "PORT NUMBER" << QByteArray(sample).replace("Port Number=5", "Port Number=12");
    // Alpha Y sits below a comment line; the comment stays above it and only the key's own line
    // changes.
    QTest::newRow("commented key")
        << "Scale Factors"
        << "Alpha Y" << QByteArray(sample).replace("Alpha Y=0.998", "Alpha Y=12");
    // A new key goes right after the section's last key, before the blank line that separates it
    // from the next section.
    QTest::newRow("new key in a section")
        << "USB Comms"
        << "Baud"
        << QByteArray(sample).replace("Port Number=5\r\n", "Port Number=5\r\nBaud=12\r\n");
    // A new section is appended at the end of the file after one blank line, with CRLF line ends.
    QTest::newRow("new section") << "Offset Angles"
                                 << "Theta X"
                                 << QByteArray(sample + "\r\n[Offset Angles]\r\nTheta X=12\r\n");
}

void TestIniFile::writeChangesOnlyItsKey() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    writeAll(path(), sample);
    // The integer 12 is written as plain decimal text.
    TIniFile(path()).WriteInteger(section, key, 12);
    QCOMPARE(readAll(path()), expected);
}

void TestIniFile::writeCreatesFileAndFolder() {
    // The subfolder does not exist yet, so the write has to create it before the file.
    const QString fileName = dir_->filePath(QStringLiteral("TavlinSoft/Tavlin_54_Setup.ini"));
    TIniFile ini(fileName);
    ini.WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 7);
    // A new file gets CRLF line ends and no blank line before its first section.
    QCOMPARE(readAll(fileName), QByteArray("[USB Comms]\r\nPort Number=7\r\n"));
    // The same object reads back its own write.
    QCOMPARE(ini.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99), 7);
}

void TestIniFile::writeFailureNamesTheFile() {
    // A folder that cannot be made: a file stands in its place.
    writeAll(dir_->filePath(QStringLiteral("blocked")), "x");
    // The folder part of this path is the plain file written above, so neither the folder nor the
    // setup file can be made.
    const QString fileName = dir_->filePath(QStringLiteral("blocked/Tavlin_54_Setup.ini"));
    try {
        TIniFile(fileName).WriteFloat(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"),
                                      1.05f);
        QFAIL("no error raised");
    } catch (const platform::EIniFileError& e) {
        // The message is the fixed prefix followed by the full path, with no reason appended in
        // this case.
        QCOMPARE(QString::fromStdString(e.what()),
                 QStringLiteral("Unable to write to ") + fileName);
    }
}

void TestIniFile::unreadableFileIsNotReplaced() {
    // A folder where the file should be: it can be neither read nor replaced.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("Tavlin_54_Setup.ini")));
    // The write throws rather than deleting the folder to put a file in its place.
    QVERIFY_THROWS_EXCEPTION(
        platform::EIniFileError,
        TIniFile(path()).WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 1));
    // The folder is still there after the refused write.
    QVERIFY(QFileInfo(path()).isDir());
    // Reading the unreadable path gives the default instead of throwing.
    QCOMPARE(TIniFile(path()).ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 42), 42);
}

void TestIniFile::readsWindows1252_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // Written in the one-byte encoding: one byte per character.
    QTest::newRow("e acute, euro")
        << QByteArray("Caf\xE9 \x80") << QStringView(u"Caf\u00e9 \u20ac").toString();
    // The bytes the code page leaves undefined read as the control characters
    // of the same value, as Windows reads them, and as the table files do.
    QTest::newRow("undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                     << QStringView(u"\u0081\u008d\u008f\u0090\u009d").toString();
    // One line of each: one-byte and UTF-8.
    QTest::newRow("mixed with UTF-8")
        << QByteArray("f\xFCr f\xC3\xBCr") << QStringView(u"f\u00fcr f\u00fcr").toString();
}

void TestIniFile::readsWindows1252() {
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    // Each value goes into one Text key under [Notes], with its bytes pasted in unchanged.
    writeAll(path(), "[Notes]\r\nText=" + value + "\r\n");
    // The expected strings show that bytes forming UTF-8 sequences and bytes that do not are both
    // decoded, even within the same value.
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("Notes"), QStringLiteral("Text"), {}),
             expected);
}

void TestIniFile::writeKeepsOtherLinesBytes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The comment's byte is left exactly as it was; it is not converted to UTF-8 when the file is
    // written back.
    QTest::newRow("Windows-1252 comment")
        << QByteArray("; f\xFCr die Messung\r\n[USB Comms]\r\nPort Number=3\r\n")
        << QByteArray("; f\xFCr die Messung\r\n[USB Comms]\r\nPort Number=4\r\n");
    QTest::newRow("undefined bytes")
        << QByteArray("[Notes]\r\nText=\x81\x8D\x8F\x90\x9D\r\n[USB Comms]\r\nPort Number=3\r\n")
        << QByteArray("[Notes]\r\nText=\x81\x8D\x8F\x90\x9D\r\n[USB Comms]\r\nPort Number=4\r\n");
    // A file with LF-only line ends keeps them when a line is rewritten in place.
    QTest::newRow("line feeds only")
        << QByteArray("[USB Comms]\n; \xE9\nPort Number=3\n\n[X]\ny=1\n")
        << QByteArray("[USB Comms]\n; \xE9\nPort Number=4\n\n[X]\ny=1\n");
    // The signature stays at the start of the file and the lone CR line ends are kept.
    QTest::newRow("signature, lone CR") << QByteArray("\xEF\xBB\xBF[USB Comms]\rPort Number=3\r")
                                        << QByteArray("\xEF\xBB\xBF[USB Comms]\rPort Number=4\r");
    // The last line, which had no line end, gets CRLF, and the new key follows with its own CRLF.
    QTest::newRow("new key after a last line without its end")
        << QByteArray("[USB Comms]\r\nBaud=9600")
        << QByteArray("[USB Comms]\r\nBaud=9600\r\nPort Number=4\r\n");
    // The existing LF lines and the unterminated last line stay as they are; the appended parts
    // use CRLF, with a blank line before the new section.
    QTest::newRow("new section")
        << QByteArray("; \x80\n[A]\nk=\x9D")
        << QByteArray("; \x80\n[A]\nk=\x9D\r\n\r\n[USB Comms]\r\nPort Number=4\r\n");
}

// Writing one key changes that line only: every other line keeps its bytes
// and its line end, whatever code page wrote it.
void TestIniFile::writeKeepsOtherLinesBytes() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeAll(path(), before);
    TIniFile(path()).WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 4);
    QCOMPARE(readAll(path()), after);
}

void TestIniFile::onlyRegularFilesAreUsed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The same message tail is shared by every kind of path that is not a regular file.
    const QString notRegular =
        QStringLiteral(": it is not a regular file (a folder, a device or a pipe). Remove it, "
                       "so that the setup file can be made there.");
    QTest::newRow("fifo") << "fifo" << notRegular;
    QTest::newRow("link to fifo") << "link to fifo" << notRegular;
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << notRegular;
    // A regular file over the size limit is refused with a message tail of its own.
    QTest::newRow("larger than 1 MB")
        << "large"
        << ": it is larger than 1 MB, far more than a setup file holds. Check the file, or remove "
           "it.";
}

// A FIFO would block the reader (and so the program's start) until something
// writes to it, a device never ends: they read as an unreadable file, and a
// write refuses to replace them.
void TestIniFile::onlyRegularFilesAreUsed() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The valid first lines followed by 1024 * 1024 semicolons put the file just past the limit,
    // so it must be refused for its size and not for its content.
    const QByteArray large = "[USB Comms]\r\nPort Number=5\r\n" + QByteArray(1024 * 1024, ';');
    if (kind == QLatin1String("large"))
        writeAll(path(), large);
    else
        QVERIFY(SpecialFiles::make(kind, path()));

    TIniFile ini(path());
    // Reading treats the path as unreadable and returns the default 99, without blocking on a FIFO
    // or reading a device without end.
    QCOMPARE(ini.ReadInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 99), 99);
    try {
        ini.WriteInteger(QStringLiteral("USB Comms"), QStringLiteral("Port Number"), 4);
        QFAIL("no error raised");
    } catch (const platform::EIniFileError& e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 QStringLiteral("Unable to write to ") + path() + reason);
    }
    // The refused write leaves the large file byte for byte as it was, and leaves the special file
    // in place.
    if (kind == QLatin1String("large"))
        QCOMPARE(readAll(path()), large);
    else
        QVERIFY(SpecialFiles::stillSpecial(path()));
}

// A float is written with the digits of its double value, so 1.05f appears as 1.04999995231628 and
// 1.0f as 1. The first write creates the file and the second adds a key to the existing section.
void TestIniFile::floatsRoundTrip() {
    TIniFile ini(path());
    ini.WriteFloat(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"), 1.05f);
    ini.WriteFloat(QStringLiteral("Scale Factors"), QStringLiteral("Alpha Y"), 1.0f);
    QCOMPARE(readAll(path()),
             QByteArray("[Scale Factors]\r\nAlpha X=1.04999995231628\r\nAlpha Y=1\r\n"));
    // ReadFloat returns a double; narrowing it to float gives back exactly the float that was
    // written.
    QCOMPARE(float(ini.ReadFloat(QStringLiteral("Scale Factors"), QStringLiteral("Alpha X"), 0)),
             1.05f);
}

// A value holding line breaks must not create new lines. Each CR and each LF is written as one
// blank, so "one\r\n[B]" becomes "one  [B]" on k's line and no section B ever appears.
void TestIniFile::valueStaysOnItsLine() {
    TIniFile ini(path());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("one\r\n[B]\r\nx=1"));
    QCOMPARE(ini.ReadString(QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}),
             QStringLiteral("one  [B]  x=1"));
}

// Whatever bytes the file holds, reading and writing it is safe (run under
// the sanitizers).
void TestIniFile::arbitraryBytesAreSafe() {
    // A fixed seed makes the same 200 inputs on every run, so a failing round can be repeated.
    QRandomGenerator random(3);
    // Characters that carry meaning in the file format, tab and line ends, an embedded NUL, and
    // bytes above 0x7F that may or may not form UTF-8.
    static const char characters[] = "[]=;#\r\n \tAbk1\0\x80\xC3\xFF\"";
    // sizeof counts the literal's terminating NUL; dropping that one keeps the embedded NUL as a
    // character.
    const QByteArray alphabet(characters, sizeof characters - 1);
    TIniFile ini(path());
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        // Each round writes 0 to 79 random bytes.
        const int length = random.bounded(80);
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random.bounded(int(alphabet.size()))];
        writeAll(path(), bytes);
        ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {});
        ini.ReadInteger(QStringLiteral("b"), QStringLiteral("K"), 0);
        // Whatever the file held, the write must leave k readable under A with the new value. On
        // failure, the message shows the input and the resulting file, both percent-encoded.
        ini.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), round);
        QVERIFY2(
            ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), -1) == round,
            QByteArray(bytes.toPercentEncoding() + " -> " + readAll(path()).toPercentEncoding())
                .constData());
    }
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_IniFile.moc"
