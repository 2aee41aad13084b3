/*
 * Shows a TLinkLog in a read-only fixed-width view, with a line of running totals for replies not
 * understood and lines nobody asked for, and saves the log as a CR LF text file. The view is
 * rebuilt from the whole log each time the window is shown. While it is visible, each Added entry
 * is appended, and the view scrolls along only if it was already at the bottom. Save asks for a
 * path through the prompts and reports any SaveTo error there.
 */
#include "microstage/link/TLinkLogWindow.h"

#include "PortManagerRS232/TLinkLog.h"
#include "platform/Prompts.h"
#include "platform/RegularFile.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

TLinkLogWindow::TLinkLogWindow(const TLinkLog& log, platform::IPrompts& prompts,
                               const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , log_(log)
    , prompts_(prompts)
    , folder_(folder)
    , counts_(new QLabel(this))
    , text_(new QPlainTextEdit(this))
    , save_(new QPushButton(QStringLiteral("Save..."), this)) {
    setWindowTitle(QStringLiteral("Link Log"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view never holds more blocks than the log's capacity; the oldest drop out first.
    text_->setMaximumBlockCount(TLinkLog::Capacity);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setAccessibleName(QStringLiteral("Link log"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    counts_->setObjectName(QStringLiteral("linkLogCounts"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(720, 420);
    connect(save_, &QPushButton::clicked, this, &TLinkLogWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Entries arrive for the window's whole life; Append ignores them while hidden, and showEvent
    // catches up.
    connect(&log_, &TLinkLog::Added, this, &TLinkLogWindow::Append);
}

void TLinkLogWindow::ShowCounts() {
    // Counted since the start, also what has dropped out of the log.
    counts_->setText(QStringLiteral("Replies not understood: %1. Lines nobody asked for: %2.")
                         .arg(log_.Total(TLinkLogEntry::Kind::NotUnderstood))
                         .arg(log_.Total(TLinkLogEntry::Kind::Unrequested)));
}

void TLinkLogWindow::showEvent(QShowEvent* event) {
    ShowCounts();
    // Hidden, the window follows nothing; shown, it starts from the whole log.
    text_->setPlainText(log_.Text());
    // Starts at the newest entry, which Append then keeps in view.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
    QWidget::showEvent(event);
}

void TLinkLogWindow::Append(const TLinkLogEntry& entry) {
    if (!isVisible())
        return;
    if (entry.kind == TLinkLogEntry::Kind::NotUnderstood ||
        entry.kind == TLinkLogEntry::Kind::Unrequested)
        ShowCounts();
    QScrollBar* bar = text_->verticalScrollBar();
    // Must be read before appending, because the append raises the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    text_->appendPlainText(TLinkLog::Format(entry));
    // Follows the newest entry unless the reader has scrolled back.
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString TLinkLogWindow::SaveTo(const QString& path) const {
    // Renaming a new file over a device or a FIFO would replace it (run as
    // root on a link to /dev/null: /dev/null itself).
    if (!platform::mayReplace(path))
        return platform::notRegularReason();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Text files of this program end their lines with CR LF.
    const QByteArray text = log_.Text().replace(u'\n', QStringLiteral("\r\n")).toUtf8();
    // On a short write commit is skipped, and the temporary file is discarded with the QSaveFile.
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

void TLinkLogWindow::Save() {
    const auto path = prompts_.chooseSaveFile(QStringLiteral("Save the link log"), folder_,
                                              QStringLiteral("Text files (*.txt)|*.txt"));
    // With no path chosen, nothing is written or reported.
    if (!path)
        return;
    // SaveTo returns an empty string on success.
    const QString error = SaveTo(*path);
    if (!error.isEmpty())
        prompts_.showError(QStringLiteral("The link log was not saved to %1: %2. Choose another "
                                          "folder or free some space, then save again.")
                               .arg(*path, error));
}
