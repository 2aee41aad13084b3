#pragma once
// Message boxes and file dialogs behind one interface, so that tests answer
// them from a script instead of blocking.

#include <QString>
#include <QStringList>
#include <optional>

class QPrinter;

namespace platform {

enum class DialogKind { Information, Warning, Error, Confirmation };

enum class Answer { Yes, No, Cancel };

class IPrompts {
public:
    virtual ~IPrompts() = default;

    // A question with the buttons Yes and No; true for Yes.
    virtual bool askYesNo(DialogKind kind, const QString& text) = 0;

    // A question with the buttons Yes, No and Cancel; Escape is Cancel.
    virtual Answer askYesNoCancel(DialogKind kind, const QString& text) = 0;

    // A plain message box with an OK button.
    virtual void showMessage(const QString& text) = 0;

    // The platform's standard error box: stop icon, OK button, the
    // application title as caption.
    virtual void showError(const QString& text) = 0;

    // A file dialog with a title, initial folder and filter
    // ("Tavlin Project Files (*.prj)|*.PRJ" style: description|pattern).
    // nullopt when cancelled.
    virtual std::optional<QString> chooseOpenFile(const QString& title, const QString& folder,
                                                  const QString& filter) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString& title, const QString& folder,
                                                  const QString& filter) = 0;

    // A save dialog whose filter is a choice too (a file format, a separator):
    // the file, and the index of the filter in force when the operator accepted.
    // `start` is the folder, or a file in it to offer; `selected` the filter
    // shown first. nullopt when cancelled.
    struct SaveChoice {
        QString fileName;
        int filterIndex = 0;
    };
    virtual std::optional<SaveChoice> chooseSaveFileAndFilter(const QString& title,
                                                              const QString& start,
                                                              const QString& filter,
                                                              int selected) = 0;

    // One of `items` (`current` shown first): its index; nullopt when cancelled.
    virtual std::optional<int> chooseItem(const QString& title, const QString& text,
                                          const QStringList& items, int current) = 0;

    // A form of one-line fields: `text` above, each of `labels` beside a field
    // filled with the matching entry of `values`. The texts as the operator
    // left them; nullopt when cancelled.
    virtual std::optional<QStringList> askTexts(const QString& title, const QString& text,
                                                const QStringList& labels,
                                                const QStringList& values) = 0;

    // The system's print dialog for `printer`; true when the operator chose to
    // print (the printer then holds the choices made in the dialog).
    virtual bool choosePrinter(QPrinter& printer) = 0;
};

} // namespace platform
