/*
 * Records every prompt as a call and answers it from queues filled beforehand, so code can run
 * without dialogs and its prompts can be inspected afterwards. Empty queues give fixed answers: No
 * for both kinds of question, and no file. The message, error and question lists read the recorded
 * texts back by call kind, in call order.
 */
#include "platform/TScriptedPrompts.h"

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

// Both kinds of question together, in the order they were asked.
QStringList TScriptedPrompts::questions() const {
    QStringList texts;
    for (const Call& call : calls_) {
        if (call.kind == CallKind::AskYesNo || call.kind == CallKind::AskYesNoCancel)
            texts.append(call.text);
    }
    return texts;
}

// Forgets the recorded calls and any unused scripted answers alike.
void TScriptedPrompts::clear() {
    calls_.clear();
    yesNo_.clear();
    answers_.clear();
    files_.clear();
}

bool TScriptedPrompts::askYesNo(DialogKind kind, const QString& text) {
    // The call is recorded before the answer is taken, so a question asked when no answer is left
    // is still listed.
    calls_.append({CallKind::AskYesNo, kind, text, {}, {}, {}});
    return yesNo_.isEmpty() ? false : yesNo_.dequeue();
}

Answer TScriptedPrompts::askYesNoCancel(DialogKind kind, const QString& text) {
    calls_.append({CallKind::AskYesNoCancel, kind, text, {}, {}, {}});
    return answers_.isEmpty() ? Answer::No : answers_.dequeue();
}

void TScriptedPrompts::showMessage(const QString& text) {
    calls_.append({CallKind::ShowMessage, DialogKind::Information, text, {}, {}, {}});
}

void TScriptedPrompts::showError(const QString& text) {
    calls_.append({CallKind::ShowError, DialogKind::Error, text, {}, {}, {}});
}

std::optional<QString> TScriptedPrompts::nextFile() {
    // Every file dialog, open or save, takes the next name from this one shared queue.
    return files_.isEmpty() ? std::nullopt : files_.dequeue();
}

std::optional<QString> TScriptedPrompts::chooseOpenFile(const QString& title, const QString& folder,
                                                        const QString& filter) {
    // File dialogs leave the text empty and record the title, folder and filter instead, so they
    // never appear in messages, errors or questions.
    calls_.append({CallKind::ChooseOpenFile, DialogKind::Information, {}, title, folder, filter});
    return nextFile();
}

std::optional<QString> TScriptedPrompts::chooseSaveFile(const QString& title, const QString& folder,
                                                        const QString& filter) {
    calls_.append({CallKind::ChooseSaveFile, DialogKind::Information, {}, title, folder, filter});
    return nextFile();
}

} // namespace platform
