/*
 * Records every prompt call as a Call in calls_ and answers it from the matching queue. When that
 * queue is empty, a fixed default is used: No, Answer::No, a cancelled dialog, no item, the
 * offered values or no printer. The query methods filter calls_ by kind, and clear empties the
 * record and every queue.
 */
#include "testing/TScriptedPrompts.h"

#include <QPrinter>

namespace platform {

QStringList TScriptedPrompts::textsOf(CallKind kind) const {
    QStringList texts;
    for (const Call& call : calls_) {
        if (call.kind == kind)
            texts.append(call.text);
    }
    return texts;
}

QStringList TScriptedPrompts::messages() const {
    return textsOf(CallKind::ShowMessage);
}

QStringList TScriptedPrompts::errors() const {
    return textsOf(CallKind::ShowError);
}

QStringList TScriptedPrompts::questions() const {
    QStringList texts;
    for (const Call& call : calls_) {
        // Both question kinds are merged in call order.
        if (call.kind == CallKind::AskYesNo || call.kind == CallKind::AskYesNoCancel)
            texts.append(call.text);
    }
    return texts;
}

void TScriptedPrompts::clear() {
    calls_.clear();
    yesNo_.clear();
    answers_.clear();
    files_.clear();
    filters_.clear();
    items_.clear();
    printers_.clear();
    texts_.clear();
}

bool TScriptedPrompts::askYesNo(DialogKind kind, const QString& text) {
    // The call is recorded before the answer is taken, so it appears in calls() even when no
    // answer was queued.
    calls_.append({CallKind::AskYesNo, kind, text, {}, {}, {}, {}});
    return yesNo_.isEmpty() ? false : yesNo_.dequeue();
}

Answer TScriptedPrompts::askYesNoCancel(DialogKind kind, const QString& text) {
    calls_.append({CallKind::AskYesNoCancel, kind, text, {}, {}, {}, {}});
    return answers_.isEmpty() ? Answer::No : answers_.dequeue();
}

void TScriptedPrompts::showMessage(const QString& text) {
    calls_.append({CallKind::ShowMessage, DialogKind::Information, text, {}, {}, {}, {}});
}

void TScriptedPrompts::showError(const QString& text) {
    calls_.append({CallKind::ShowError, DialogKind::Error, text, {}, {}, {}, {}});
}

std::optional<QString> TScriptedPrompts::nextFile() {
    return files_.isEmpty() ? std::nullopt : files_.dequeue();
}

std::optional<QString> TScriptedPrompts::chooseOpenFile(const QString& title, const QString& folder,
                                                        const QString& filter) {
    calls_.append(
        {CallKind::ChooseOpenFile, DialogKind::Information, {}, title, folder, filter, {}});
    return nextFile();
}

std::optional<QString> TScriptedPrompts::chooseSaveFile(const QString& title, const QString& folder,
                                                        const QString& filter) {
    calls_.append(
        {CallKind::ChooseSaveFile, DialogKind::Information, {}, title, folder, filter, {}});
    return nextFile();
}

std::optional<IPrompts::SaveChoice> TScriptedPrompts::chooseSaveFileAndFilter(const QString& title,
                                                                              const QString& start,
                                                                              const QString& filter,
                                                                              int selected) {
    // Recorded as ChooseSaveFile, with start in the folder field.
    calls_.append(
        {CallKind::ChooseSaveFile, DialogKind::Information, {}, title, start, filter, {}});
    // The filter queue is consumed even when the file is cancelled, so one pushFilter pairs with
    // each such dialog.
    const std::optional<QString> file = nextFile();
    // Without a queued index, the caller's selected filter comes back: selected 2 with an empty
    // queue gives index 2.
    const int index = filters_.isEmpty() ? selected : filters_.dequeue();
    if (!file)
        return std::nullopt;
    return SaveChoice{*file, index};
}

std::optional<int> TScriptedPrompts::chooseItem(const QString& title, const QString& text,
                                                const QStringList& items, int) {
    // The current index is not recorded.
    calls_.append({CallKind::ChooseItem, DialogKind::Information, text, title, {}, {}, items});
    return items_.isEmpty() ? std::nullopt : items_.dequeue();
}

std::optional<QStringList> TScriptedPrompts::askTexts(const QString& title, const QString& text,
                                                      const QStringList&,
                                                      const QStringList& values) {
    calls_.append({CallKind::AskTexts, DialogKind::Information, text, title, {}, {}, values});
    // An empty queue accepts the form unchanged and returns the values passed in. A queued nullopt
    // means cancelled.
    return texts_.isEmpty() ? std::optional<QStringList>(values) : texts_.dequeue();
}

bool TScriptedPrompts::choosePrinter(QPrinter& printer) {
    calls_.append({CallKind::ChoosePrinter, DialogKind::Information, {}, {}, {}, {}, {}});
    // A queued nullopt and an empty queue both cancel. A path sends the printer's output to a PDF
    // file there and reports the dialog accepted.
    const std::optional<QString> pdfPath = printers_.isEmpty() ? std::nullopt : printers_.dequeue();
    if (!pdfPath)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*pdfPath);
    return true;
}

} // namespace platform
