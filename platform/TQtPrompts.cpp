#include "platform/TQtPrompts.h"

#include "platform/ApplicationTitle.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>

namespace platform {

namespace {

QString caseFreePattern(QStringView pattern) {
    QString out;
    bool inClass = false; // inside a [...] set, which is kept as written
    for (QChar c : pattern) {
        if (inClass) {
            out += c;
            inClass = c != u']';
        } else if (c == u'[') {
            out += c;
            inClass = true;
        } else if (c.isLetter() && c.toLower() != c.toUpper()) {
            out += u'[';
            out += c.toLower();
            out += c.toUpper();
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

// Message texts break lines with a carriage return, as the Windows message
// boxes did; Qt's boxes break at a line feed.
QString boxText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// The icon and caption of a question box.
std::pair<QMessageBox::Icon, QString> questionLook(DialogKind kind) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption = QStringLiteral("Information");
    switch (kind) {
    case DialogKind::Information:
        break;
    case DialogKind::Warning:
        icon = QMessageBox::Warning;
        caption = QStringLiteral("Warning");
        break;
    case DialogKind::Error:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
    case DialogKind::Confirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
    }
    return {icon, caption};
}

} // namespace

TQtPrompts::TQtPrompts(QWidget* parent)
    : parent_(parent) {}

bool TQtPrompts::askYesNo(DialogKind kind, const QString& text) {
    const auto [icon, caption] = questionLook(kind);
    QMessageBox box(icon, caption, boxText(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer TQtPrompts::askYesNoCancel(DialogKind kind, const QString& text) {
    const auto [icon, caption] = questionLook(kind);
    QMessageBox box(icon, caption, boxText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

void TQtPrompts::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), boxText(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

void TQtPrompts::showError(const QString& text) {
    QMessageBox::critical(parent_, applicationTitle(), boxText(text));
}

std::optional<QString> TQtPrompts::chooseOpenFile(const QString& title, const QString& folder,
                                                  const QString& filter) {
    if (auto choice = chooseFile(false, title, folder, filter))
        return choice->fileName;
    return std::nullopt;
}

std::optional<QString> TQtPrompts::chooseSaveFile(const QString& title, const QString& folder,
                                                  const QString& filter) {
    if (auto choice = chooseFile(true, title, folder, filter))
        return choice->fileName;
    return std::nullopt;
}

std::optional<IPrompts::SaveChoice> TQtPrompts::chooseSaveFileAndFilter(const QString& title,
                                                                        const QString& start,
                                                                        const QString& filter,
                                                                        int selected) {
    return chooseFile(true, title, start, filter, selected);
}

std::optional<int> TQtPrompts::chooseItem(const QString& title, const QString& text,
                                          const QStringList& items, int current) {
    bool ok = false;
    const QString item =
        QInputDialog::getItem(parent_, title, boxText(text), items, current, false, &ok);
    const int index = int(items.indexOf(item));
    if (!ok || index < 0)
        return std::nullopt;
    return index;
}

bool TQtPrompts::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    return dialog.exec() == QDialog::Accepted;
}

QStringList TQtPrompts::qtNameFilters(const QString& filter) {
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                patterns.append(caseFreePattern(trimmed));
        }
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        filters.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

std::optional<IPrompts::SaveChoice> TQtPrompts::chooseFile(bool save, const QString& title,
                                                           const QString& folder,
                                                           const QString& filter, int selected) {
    QFileDialog dialog(parent_, title, folder);
#ifndef Q_OS_WIN
    // Qt's own dialog: the patterns are matched as written above, whatever
    // the desktop's dialog would make of them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtNameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(selected, filters.first()));
    }
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The operator names the file; choosing an existing one replaces it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return SaveChoice{files.first(),
                      int(qMax<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

} // namespace platform
