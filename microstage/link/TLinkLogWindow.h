#pragma once
// The link log for service: the transaction component's last exchanges in a
// window that follows them live, and saves them as a text file on request.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TLinkLog;
struct TLinkLogEntry;

namespace platform {
class IPrompts;
}

class TLinkLogWindow : public QWidget {
    Q_OBJECT
public:
    // `log` and `prompts` must outlive the window. `folder` is where the save
    // dialog starts.
    TLinkLogWindow(const TLinkLog& log, platform::IPrompts& prompts, const QString& folder,
                   QWidget* parent = nullptr);

    QPlainTextEdit* Text() const { return text_; }
    QPushButton* SaveButton() const { return save_; }

    // Writes every entry to `path`; the error text when that failed.
    QString SaveTo(const QString& path) const;
    void Save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Append(const TLinkLogEntry& entry);
    void ShowCounts();

    const TLinkLog& log_;
    platform::IPrompts& prompts_;
    QString folder_;
    QLabel* counts_;
    QPlainTextEdit* text_;
    QPushButton* save_;
};
