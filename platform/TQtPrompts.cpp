/*
 * Shows the program's questions, messages, text forms, item lists, printer dialog and file dialogs
 * with Qt widgets, each modal to the parent held in a QPointer. Texts pass through boxText, so
 * carriage-return line breaks become line feeds. File filters arrive as "Description|patterns|..."
 * pairs. qtNameFilters turns them into case-free Qt name filters and fileTypes adds each type's
 * suffix. chooseFile uses both to set up one QFileDialog for opening, for saving under an exact
 * name, or for saving by type, where the name's suffix follows the type the operator picks.
 */
#include "platform/TQtPrompts.h"

#include "platform/ApplicationTitle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {

// Rewrites a glob so that each letter matches both cases: "*.Prj" becomes "*.[pP][rR][jJ]".
// Characters inside an existing [...] set are copied untouched, and letters whose lower and upper
// forms are the same stay as they are.
QString caseFreePattern(QStringView pattern) {
    QString out;
    bool inClass = false; // inside a [...] set, which is kept as written
    for (QChar c : pattern) {
        if (inClass) {
            out += c;
            // The set closes at the next ']', which is copied too.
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
    // CR LF pairs go first, so that each becomes one line feed and not two.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// The icon and caption of a question box.
std::pair<QMessageBox::Icon, QString> questionLook(DialogKind kind) {
    // Information is the starting look, which the Information case keeps.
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
    // Enter answers Yes, and Escape or closing the box answers No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer TQtPrompts::askYesNoCancel(DialogKind kind, const QString& text) {
    const auto [icon, caption] = questionLook(kind);
    QMessageBox box(icon, caption, boxText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any result other than Yes or No counts as Cancel.
    default:
        return Answer::Cancel;
    }
}

void TQtPrompts::showMessage(const QString& text) {
    // A plain box with no icon and the program's title as caption, unlike the question boxes,
    // whose caption names their kind.
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), boxText(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

void TQtPrompts::showError(const QString& text) {
    // An error box with the critical icon, the program's title and a single Ok button.
    QMessageBox::critical(parent_, applicationTitle(), boxText(text));
}

std::optional<QString> TQtPrompts::chooseOpenFile(const QString& title, const QString& folder,
                                                  const QString& filter) {
    // Only the file name is kept; the type index that chooseFile also returns is dropped here.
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
    // ofType makes the name's suffix follow the chosen type, and an existing file is replaced only
    // after the dialog's overwrite question.
    return chooseFile(true, title, start, filter, selected, true);
}

std::optional<int> TQtPrompts::chooseItem(const QString& title, const QString& text,
                                          const QStringList& items, int current) {
    bool ok = false;
    // The list is not editable, so only an item's text can come back. indexOf maps that text to a
    // position, and where texts repeat, the first one wins.
    const QString item =
        QInputDialog::getItem(parent_, title, boxText(text), items, current, false, &ok);
    const int index = int(items.indexOf(item));
    // Cancel, or a text not in the list (as with an empty list), gives nullopt.
    if (!ok || index < 0)
        return std::nullopt;
    return index;
}

std::optional<QStringList> TQtPrompts::askTexts(const QString& title, const QString& text,
                                                const QStringList& labels,
                                                const QStringList& values) {
    // The layouts, label, fields and buttons are all parented to this stack-held dialog and go
    // with it when the method returns.
    QDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("textsDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    if (!text.isEmpty()) {
        auto* label = new QLabel(boxText(text), &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QList<QLineEdit*> fields;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // values.value(i) leaves a field empty where there are fewer values than labels; values
        // beyond the labels are ignored.
        auto* field = new QLineEdit(values.value(i), &dialog);
        // Object names "field0", "field1" and so on follow label order, so each field can be found
        // by name.
        field->setObjectName(QStringLiteral("field%1").arg(i));
        // The label without its colon names the field for screen readers.
        QString name = labels[i];
        if (name.endsWith(u':'))
            name.chop(1);
        field->setAccessibleName(name);
        form->addRow(labels[i], field);
        fields.append(field);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // With no labels the form is empty and only the text and the buttons show.
    if (!fields.isEmpty())
        fields.first()->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // One text for each label, in label order, as typed when OK was pressed.
    QStringList texts;
    for (const QLineEdit* field : fields)
        texts.append(field->text());
    return texts;
}

bool TQtPrompts::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    // True only when the operator accepts; the dialog writes its settings into `printer`.
    return dialog.exec() == QDialog::Accepted;
}

// Walks the parts two at a time as description and patterns, and drops a trailing description that
// has no patterns. For "Tables|*.tab; *.TBL" the result is "Tables (*.[tT][aA][bB]
// *.[tT][bB][lL])".
QStringList TQtPrompts::qtNameFilters(const QString& filter) {
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        // Blank patterns between semicolons are skipped, and each pattern is trimmed before it is
        // made case-free.
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                patterns.append(caseFreePattern(trimmed));
        }
        // A type whose pattern part is empty or blank matches every name.
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        filters.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

namespace {

// One type of a file dialog: its name, its Qt name filter and the suffix a
// name of that type ends in ("csv"; empty when the type takes any name).
struct FileType {
    QString name;
    QString qtFilter;
    QString suffix;
};

// Pairs each Qt filter with its description and a suffix taken from the type's first pattern only.
// "*.CSV;*.txt" gives "csv", while "*", "data.*" and "*.c?v" give no suffix.
QList<FileType> fileTypes(const QString& filter) {
    QList<FileType> types;
    const QStringList parts = filter.split(u'|');
    const QStringList qtFilters = TQtPrompts::qtNameFilters(filter);
    // Pair i of the split parts maps to Qt filter i / 2, and the bound keeps the two lists in
    // step.
    for (qsizetype i = 0; i + 1 < parts.size() && i / 2 < qtFilters.size(); i += 2) {
        const QString first = parts[i + 1].split(u';', Qt::SkipEmptyParts).value(0).trimmed();
        QString suffix = first.startsWith(QLatin1String("*.")) ? first.mid(2).toLower() : QString();
        if (suffix.contains(u'*') || suffix.contains(u'?') || suffix.contains(u'['))
            suffix.clear();
        types.append({parts[i].trimmed(), qtFilters[i / 2], suffix});
    }
    return types;
}

// The type a dialog reports as chosen: Qt gives the whole filter, or only its
// name when the patterns are hidden.
int typeIndex(const QList<FileType>& types, const QString& chosen) {
    // Returns -1 when the text matches no type, so that callers fall back to their own choice.
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (chosen == types[i].qtFilter || chosen == types[i].name)
            return int(i);
    }
    return -1;
}

// `name` with the suffix of `type` in place of any suffix one of the types
// gives (or of the pattern text Qt puts there), so that the name box holds a
// plain name of the chosen type.
QString nameOfType(const QString& name, const QList<FileType>& types, const FileType& type) {
    // With types csv and txt and txt chosen: "table.CSV" becomes "table.txt", "notes.v2" becomes
    // "notes.v2.txt", and pattern text such as "*.[cC][sS][vV]" becomes "*.txt".
    QString base = name;
    const qsizetype dot = base.lastIndexOf(u'.');
    // dot > 0 keeps a name that starts with its only dot, such as ".csv", whole, so it becomes
    // ".csv.txt" and is not emptied.
    if (dot > 0) {
        const QString suffix = base.mid(dot + 1);
        const bool known =
            suffix.contains(u'[') ||
            std::any_of(types.begin(), types.end(), [&suffix](const FileType& t) {
                return !t.suffix.isEmpty() && suffix.compare(t.suffix, Qt::CaseInsensitive) == 0;
            });
        if (known)
            base.truncate(dot);
    }
    // An empty name stays empty. A type without a suffix leaves the name bare: "table.csv" becomes
    // "table" when switching to an "All (*)" type.
    if (base.isEmpty() || type.suffix.isEmpty())
        return base;
    return base + u'.' + type.suffix;
}

} // namespace

std::optional<IPrompts::SaveChoice> TQtPrompts::chooseFile(bool save, const QString& title,
                                                           const QString& folder,
                                                           const QString& filter, int selected,
                                                           bool ofType) {
    QFileDialog dialog(parent_, title, folder);
    dialog.setObjectName(QStringLiteral("fileDialog"));
#ifndef Q_OS_WIN
    // Qt's own dialog: the patterns are matched as written above, whatever
    // the desktop's dialog would make of them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // Only the descriptions show, which is why typeIndex also accepts a bare description back from
    // the dialog.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QList<FileType> types = fileTypes(filter);
    // selected is clamped into the type list, so 5 with three types gives 2. With no types it
    // stays 0 and no filter is set.
    int chosen = types.isEmpty() ? 0 : qBound(0, selected, int(types.size()) - 1);
    if (!types.isEmpty()) {
        QStringList filters;
        for (const FileType& type : types)
            filters.append(type.qtFilter);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(types[chosen].qtFilter);
    }
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // For a plain save, the default suffix is left unset and the typed name is used as
        // written.
        if (!ofType) {
            // The operator names the file exactly; choosing an existing one
            // replaces it, as the table files always did.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            // The type decides what is written, so the name follows it: a name
            // typed without a suffix gets the chosen type's, and an existing
            // file is replaced only after the dialog's own question.
            if (!types.isEmpty())
                dialog.setDefaultSuffix(types[chosen].suffix);
            // Switching type updates chosen, the default suffix and the name in the name box, so
            // that the result and the name agree with the type picked last.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog, &types, &chosen](const QString& name) {
                                 const int index = typeIndex(types, name);
                                 if (index < 0)
                                     return;
                                 chosen = index;
                                 const QStringList typed = dialog.selectedFiles();
                                 dialog.setDefaultSuffix(types[index].suffix);
                                 // When nothing is typed or a folder is selected, the name box is
                                 // left as it is.
                                 if (typed.isEmpty() || QFileInfo(typed.first()).isDir())
                                     return;
                                 // For example, "table.csv" becomes "table.txt" when the operator
                                 // switches from a csv type to a txt type.
                                 dialog.selectFile(nameOfType(QFileInfo(typed.first()).fileName(),
                                                              types, types[index]));
                             });
        }
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Only a file that exists can be accepted when opening.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    // The dialog's final filter is preferred. chosen covers a filter text that typeIndex cannot
    // match; for open and plain-save dialogs it is the clamped `selected` value.
    const int reported = typeIndex(types, dialog.selectedNameFilter());
    return SaveChoice{files.first(), reported >= 0 ? reported : chosen};
}

} // namespace platform
