// The measuring program: one main window, run until it closes.

#include "microstage/TTavlinForm.h"
#include "microstage/desktop/ProgramIdentity.h"
#include "platform/ProgramOptions.h"
#include "platform/StartFolder.h"
#include "platform/TQtPrompts.h"
#include "platform/TQtSounds.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    SetMicrostageIdentity();

    platform::TProgramOptions options(
        QStringLiteral("Measuring program for the motorised three-axis microscope stage.\n"
                       "The data folder is Data/ in the folder the program is started in; with "
                       "--from-menu it is Data/ in ") +
        platform::menuStartFolder() + u'.');
    const QCommandLineOption fromMenu(
        QStringLiteral("from-menu"),
        QStringLiteral("Started from the desktop menu: keep the data in the per-user folder "
                       "instead of the start folder."));
    options.parser().addOption(fromMenu);
    options.answerInfoOptions(argc, argv);

    QApplication app(argc, argv);
    options.process(app);

    // Has no parent window because the form does not exist yet; the form receives these prompts.
    platform::TQtPrompts prompts(nullptr);
    QString folderError;
    // Only --from-menu changes the working folder. This must happen before the sounds are set up,
    // because their Data/ path is taken from the current directory. A failure is shown, and the
    // program still starts.
    if (options.parser().isSet(fromMenu) && !platform::enterMenuStartFolder(&folderError))
        prompts.showError(folderError);

    // A site's own sounds in the data folder take precedence over ours.
    platform::TQtSounds sounds(QDir::currentPath() + QStringLiteral("/Data"));
    TTavlinForm form(prompts, sounds);
    form.show();
    // Returns the event loop's exit code once the last window has closed.
    return app.exec();
}
