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
    , m_log(log)
    , m_prompts(prompts)
    , m_folder(folder)
    , m_counts(new QLabel(this))
    , m_text(new QPlainTextEdit(this))
    , m_save(new QPushButton(QStringLiteral("Save..."), this)) {
    setWindowTitle(QStringLiteral("Link Log"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setMaximumBlockCount(TLinkLog::Capacity);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setAccessibleName(QStringLiteral("Link log"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    m_counts->setObjectName(QStringLiteral("linkLogCounts"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(720, 420);
    connect(m_save, &QPushButton::clicked, this, &TLinkLogWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_log, &TLinkLog::Added, this, &TLinkLogWindow::Append);
}

void TLinkLogWindow::ShowCounts() {
    // Counted since the start, also what has dropped out of the log.
    m_counts->setText(QStringLiteral("Replies not understood: %1. Lines nobody asked for: %2.")
                          .arg(m_log.Total(TLinkLogEntry::Kind::NotUnderstood))
                          .arg(m_log.Total(TLinkLogEntry::Kind::Unrequested)));
}

void TLinkLogWindow::showEvent(QShowEvent* event) {
    ShowCounts();
    // Hidden, the window follows nothing; shown, it starts from the whole log.
    m_text->setPlainText(m_log.Text());
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
    QWidget::showEvent(event);
}

void TLinkLogWindow::Append(const TLinkLogEntry& entry) {
    if (!isVisible())
        return;
    if (entry.kind == TLinkLogEntry::Kind::NotUnderstood ||
        entry.kind == TLinkLogEntry::Kind::Unrequested)
        ShowCounts();
    QScrollBar* bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_text->appendPlainText(TLinkLog::Format(entry));
    // Follows the newest entry unless the reader has scrolled back.
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString TLinkLogWindow::SaveTo(const QString& path) const {
    // Renaming a new file over a device or a FIFO would replace it (run as
    // root on a link to /dev/null: /dev/null itself).
    if (!platform::mayReplace(path))
        return platform::notRegularReason();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Text files of this program end their lines with CR LF.
    const QByteArray text = m_log.Text().replace(u'\n', QStringLiteral("\r\n")).toUtf8();
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

void TLinkLogWindow::Save() {
    const auto path = m_prompts.chooseSaveFile(QStringLiteral("Save the link log"), m_folder,
                                               QStringLiteral("Text files (*.txt)|*.txt"));
    if (!path)
        return;
    const QString error = SaveTo(*path);
    if (!error.isEmpty())
        m_prompts.showError(QStringLiteral("The link log was not saved to %1: %2. Choose another "
                                           "folder or free some space, then save again.")
                                .arg(*path, error));
}
