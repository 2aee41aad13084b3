#pragma once
// The prompts of the tests: every call is recorded in order, and the answers
// come from queues that the test fills beforehand. With no answer left a
// question is answered No and a file dialog is cancelled.

#include "platform/Prompts.h"

#include <QList>
#include <QQueue>

namespace platform {

class TScriptedPrompts : public IPrompts {
public:
    enum class CallKind {
        AskYesNo,
        AskYesNoCancel,
        ShowMessage,
        ShowError,
        ChooseOpenFile,
        ChooseSaveFile, // also the save dialog with a filter choice
        ChooseItem,
        ChoosePrinter,
        AskTexts
    };

    struct Call {
        CallKind kind;
        DialogKind dialogKind; // AskYesNo only; Information otherwise, Error for ShowError
        QString text;          // question or message; empty for file dialogs
        QString title;         // file dialogs only
        QString folder;        // file dialogs only
        QString filter;        // file dialogs only
        QStringList items;     // ChooseItem only; AskTexts: the values offered
    };

    // Answers, taken in order.
    void pushYesNo(bool yes) { yesNo_.enqueue(yes); }
    void pushAnswer(Answer answer) { answers_.enqueue(answer); }
    void pushFile(std::optional<QString> fileName) { files_.enqueue(std::move(fileName)); }
    // The filter index a save dialog with a filter choice returns with its file;
    // without one it keeps the filter it showed first.
    void pushFilter(int index) { filters_.enqueue(index); }
    void pushItem(std::optional<int> index) { items_.enqueue(index); }
    // The texts a form returns, or cancelled. With none left a form is
    // accepted with the values it offered.
    void pushTexts(std::optional<QStringList> texts) { texts_.enqueue(std::move(texts)); }
    // The print dialog: printing into a PDF file at the path, or cancelled.
    void pushPrinter(std::optional<QString> pdfPath) { printers_.enqueue(std::move(pdfPath)); }

    const QList<Call>& calls() const { return calls_; }
    QStringList messages() const;  // texts of showMessage, in order
    QStringList errors() const;    // texts of showError, in order
    QStringList questions() const; // texts of askYesNo and askYesNoCancel, in order
    int pendingAnswers() const {
        return int(yesNo_.size() + answers_.size() + files_.size() + filters_.size() +
                   items_.size() + printers_.size() + texts_.size());
    }

    void clear(); // forgets the calls and the answers not yet given

    bool askYesNo(DialogKind kind, const QString& text) override;
    // Answered from pushAnswer's queue; No when it is empty.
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

private:
    QStringList textsOf(CallKind kind) const;
    std::optional<QString> nextFile();

    QList<Call> calls_;
    QQueue<bool> yesNo_;
    QQueue<Answer> answers_;
    QQueue<std::optional<QString>> files_;
    QQueue<int> filters_;
    QQueue<std::optional<int>> items_;
    QQueue<std::optional<QString>> printers_;
    QQueue<std::optional<QStringList>> texts_;
};

} // namespace platform
