#pragma once
// The message boxes of the port locator, behind an interface so that tests
// record them instead of blocking. Its boxes carry captions of their own
// ("FOUND!", "ERROR!"), which the shared prompts have no place for.

#include <QPointer>
#include <QString>

class QWidget;

class IScanPrompts {
public:
    virtual ~IScanPrompts() = default;

    // A plain message box with Caption as its title and one OK button;
    // returns when it has been closed.
    virtual void messageBox(const QString& Text, const QString& Caption) = 0;

    // The platform's standard error box: stop icon, OK button, the
    // application title as caption.
    virtual void showError(const QString& Text) = 0;
};

class TQtScanPrompts : public IScanPrompts {
public:
    explicit TQtScanPrompts(QWidget* Parent = nullptr)
        : parent_(Parent) {}
    void setParentWidget(QWidget* Parent) { parent_ = Parent; }

    void messageBox(const QString& Text, const QString& Caption) override;
    void showError(const QString& Text) override;

private:
    QPointer<QWidget> parent_;
};
