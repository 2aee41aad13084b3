#include "scan/ScanPrompts.h"
#include "scan/find.h"
#include "scan/wsc.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scan"));
    QApplication::setApplicationDisplayName(QStringLiteral("Automatic Tavlin Hardware Locator"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.54"));

    TQtSio sio;
    TQtScanPrompts prompts;
    TForm1 form(sio, prompts);
    prompts.setParentWidget(&form);
    form.show();
    return app.exec();
}
