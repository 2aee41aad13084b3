// Everything the programs load at run time is there and readable: the logo,
// the sounds, the status panel's pictures and a font for the window.

#include "microstage/desktop/TLogoImage.h"
#include "platform/TQtSounds.h"
#include "window/WindowFixture.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

class TestDesktopResources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // The window pulls in the resources of every library it is made of.
        f_.start();
    }

    void logo() {
        QSvgRenderer renderer(TLogoImage::ResourcePath());
        QVERIFY2(renderer.isValid(), "the logo picture cannot be read");
        QVERIFY(f_.form->findChild<TLogoImage*>()->isValid());

        // It draws something besides its cream ground.
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y) != QColor(0xFF, 0xFB, 0xF0);
        QVERIFY(drawn > image.width() * image.height() / 10);
    }

    void sounds_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"hello.wav", "chimes.wav", "Chimes.wav"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void sounds() {
        QFETCH(QString, name);
        const QString file = platform::TQtSounds().resolve(name);
        QVERIFY2(file.startsWith(QStringLiteral(":/sounds/")), qPrintable(file));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const std::optional<platform::TPcmSound> sound = platform::decodeWav(in.readAll());
        QVERIFY2(sound.has_value(), "not a PCM WAV file");
        QVERIFY(sound->durationMs() > 0);
    }

    void panelPictures_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"TRANSMIT_ARROW", "RECEIVE_ARROW", "CONNECTION", "NO_CONNECTION",
                                 "POSSIBLE_CONNECTION"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void panelPictures() {
        QFETCH(QString, name);
        const QImage picture(QStringLiteral(":/PortManagerRS232/") + name);
        QVERIFY2(!picture.isNull(), "the picture cannot be read");
    }

    void windowFont() {
        // One of the faces the window asks for, not a fallback of the system.
        const QStringList faces = f_.form->font().families();
        const QString used = QFontInfo(f_.form->font()).family();
        QVERIFY2(faces.contains(used), qPrintable(used + QStringLiteral(" is not one of ") +
                                                  faces.join(QStringLiteral(", "))));
    }

private:
    WindowFixture f_;
};

QTEST_MAIN(TestDesktopResources)
#include "tst_DesktopResources.moc"
