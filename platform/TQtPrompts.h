#pragma once
// Message boxes and file dialogs of the running program.

#include "platform/Prompts.h"

#include <QPointer>

class QWidget;

namespace platform {

class TQtPrompts : public IPrompts {
public:
    // Dialogs are modal to `parent` (may be null, or change later).
    explicit TQtPrompts(QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent) { parent_ = parent; }

    bool askYesNo(DialogKind kind, const QString& text) override;
    Answer askYesNoCancel(DialogKind kind, const QString& text) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& folder,
                                          const QString& filter) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& folder,
                                          const QString& filter) override;
    std::optional<SaveChoice> chooseSaveFileAndFilter(const QString& title, const QString& start,
                                                      const QString& filter, int selected) override;
    std::optional<int> chooseItem(const QString& title, const QString& text,
                                  const QStringList& items, int current) override;
    std::optional<QStringList> askTexts(const QString& title, const QString& text,
                                        const QStringList& labels,
                                        const QStringList& values) override;
    bool choosePrinter(QPrinter& printer) override;

    // "Description|*.A;*.b|..." pairs as a Qt name filter list, each pattern
    // matching names in either letter case ("*.PRJ" finds "x.prj" too), the
    // patterns themselves hidden behind the description.
    static QStringList qtNameFilters(const QString& filter);

private:
    std::optional<SaveChoice> chooseFile(bool save, const QString& title, const QString& folder,
                                         const QString& filter, int selected = 0,
                                         bool ofType = false);

    QPointer<QWidget> parent_;
};

} // namespace platform
