// The measuring program: one main window, run until it closes.

#include "microstage/TTavlinForm.h"
#include "platform/TQtPrompts.h"
#include "platform/TQtSounds.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("TavlinSoft"));
    QApplication::setApplicationName(QStringLiteral("TavlinSoft"));

    platform::TQtPrompts prompts(nullptr);
    // A site's own sounds in the data folder take precedence over ours.
    platform::TQtSounds sounds(QDir::currentPath() + QStringLiteral("/Data"));
    TTavlinForm form(prompts, sounds);
    form.show();
    return app.exec();
}
