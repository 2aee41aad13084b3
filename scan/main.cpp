/*
 * Builds the real serial layer and prompts on the stack, hands both to the scan window, attaches
 * the prompts to that window and runs the event loop.
 */
#include "platform/ProgramOptions.h"
#include "scan/ScanIdentity.h"
#include "scan/ScanPrompts.h"
#include "scan/find.h"
#include "scan/wsc.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    SetScanIdentity();

    platform::TProgramOptions options(QStringLiteral(
        "Port locator of the microscope stage: tries COM2 to COM50 for the stage controller "
        "and writes the port found into the setup file."));
    options.answerInfoOptions(argc, argv);

    QApplication app(argc, argv);
    options.process(app);

    TQtSio sio;
    TQtScanPrompts prompts;
    // The form keeps references to sio and prompts; because they are declared first, they are
    // destroyed after it.
    TForm1 form(sio, prompts);
    prompts.setParentWidget(&form);
    form.show();
    return app.exec();
}
