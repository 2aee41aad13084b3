#pragma once
// Records the scan's message boxes instead of showing them.

#include "scan/ScanPrompts.h"

#include <QStringList>

class TRecordingScanPrompts : public IScanPrompts {
public:
    QStringList boxes; // "caption: text", in order
    QStringList errors;

    void messageBox(const QString& Text, const QString& Caption) override {
        boxes.append(Caption + QStringLiteral(": ") + Text);
    }
    void showError(const QString& Text) override { errors.append(Text); }
};
