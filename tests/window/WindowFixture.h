#pragma once
// A main window on a fake serial port, with scripted dialogs and recorded
// sounds, started in a private working folder, and the driver the tests reach
// it through: controls by object name or accessible name, the project and
// the stage session by their own interfaces.

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/TTavlinForm.h"
#include "microstage/views/TPlotViews.h"
#include "platform/SetupDirectory.h"
#include "testing/TFakeSerialPort.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "window/WindowDriver.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct WindowFixture {
    QTemporaryDir workDir;
    platform::TScriptedPrompts prompts;
    platform::TRecordingSounds sounds;
    std::unique_ptr<TTavlinForm> form;
    TFakeSerialPort* port = nullptr;
    QString folder; // the working folder of the window last started
    int runs = 0;

    // A fresh working folder for the next window.
    QString newFolder() {
        folder = workDir.filePath(QString::number(++runs));
        QDir().mkpath(folder);
        return folder;
    }

    // Starts a window in `folder` (a fresh one unless the test prepared it).
    void start(bool freshFolder = true) {
        if (freshFolder)
            newFolder();
        QDir::setCurrent(folder);
        prompts.clear();
        sounds.clear();
        form = std::make_unique<TTavlinForm>(prompts, sounds);
        auto fake = std::make_unique<TFakeSerialPort>();
        port = fake.get();
        drive::control<TPortManagerRS232>(form, "USB")->SetSerialPort(std::move(fake));
    }

    // A control of the window by its object name (the window names each after
    // its member), or by its accessible name when no object has that name.
    template <class T = QWidget> T* find(const QString& name) const {
        return drive::find<T>(form, name);
    }
    QAbstractButton* button(const QString& name) const { return find<QAbstractButton>(name); }
    // Clicks a button like the operator; false when there is none of that name.
    bool click(const QString& name) const {
        QAbstractButton* b = button(name);
        if (b)
            b->click();
        return b != nullptr;
    }
    bool isDown(const QString& name) const {
        const QAbstractButton* b = button(name);
        return b && b->isChecked();
    }
    // The text a label, line edit or button shows (empty when none is found).
    QString text(const QString& name) const {
        if (const auto* label = find<QLabel>(name))
            return label->text();
        if (const auto* edit = find<QLineEdit>(name))
            return edit->text();
        if (const auto* b = button(name))
            return b->text();
        return {};
    }

    TProject& project() const { return drive::project(form); }
    TStageSession& session() const { return drive::session(form); }

    TPlotViews* views() const {
        return form->findChild<TPlotViews*>(QString(), Qt::FindDirectChildrenOnly);
    }

    static void writeSetup(const QByteArray& content) {
        QDir().mkpath(platform::setupDirectory());
        QFile file(platform::setupFilePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    static void removeSetup() { QFile::remove(platform::setupFilePath()); }

    // The controller's answer to the exchange in flight. While the next poll
    // waits its delay, the answer waits for it: a line that comes with no
    // exchange in flight is no reply.
    void reply(const QByteArray& text) {
        (void)QTest::qWaitFor([this] {
            return drive::control<TPortManagerRS232>(form, "USB")->Busy() ||
                   !drive::control<QTimer>(form, "tCommsDelay")->isActive();
        });
        port->Deliver(text + '\r');
    }

    QStringList sent() const {
        QStringList commands;
        for (const QByteArray& frame : port->Sent())
            commands << QString::fromLatin1(frame.chopped(1));
        return commands;
    }
};
