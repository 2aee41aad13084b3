/*
 * Qt message boxes for the port locator. The parent is held by QPointer, so a deleted parent reads
 * as null and the box opens unparented.
 */
#include "scan/ScanPrompts.h"

#include "platform/ApplicationTitle.h"

#include <QMessageBox>

void TQtScanPrompts::messageBox(const QString& Text, const QString& Caption) {
    QMessageBox box(QMessageBox::NoIcon, Caption, Text, QMessageBox::Ok, parent_.data());
    box.exec();
}

void TQtScanPrompts::showError(const QString& Text) {
    QMessageBox::critical(parent_.data(), platform::applicationTitle(), Text);
}
