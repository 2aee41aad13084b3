/*
 * Assembles the About text from the given facts, finds the README by trying three places in turn,
 * and shows the text in a modal message box.
 */
#include "microstage/desktop/AboutBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace desktop {

QString AboutText(const AboutFacts& facts) {
    // An empty data folder is reported in words rather than as a blank path.
    const QString data = facts.dataFolder.isEmpty()
                             ? QStringLiteral("(not available: the Data folder could not be made)")
                             : QDir::toNativeSeparators(facts.dataFolder);
    // Every path is shown with the platform's native separators.
    return QStringLiteral("TavlinSoft microstage %1\n"
                          "Measuring program of the motorised three-axis microscope stage.\n\n"
                          "Licence: GNU General Public License, version 3 or any later version "
                          "(%2). It comes with no warranty.\n\n"
                          "Data folder: %3\n"
                          "Setup file: %4\n"
                          "README: %5")
        .arg(facts.version, QString::fromUtf16(LicenceId), data,
             QDir::toNativeSeparators(facts.setupFile), QDir::toNativeSeparators(facts.readme));
}

QString ReadmeLocation() {
    // The installed README sits relative to the executable, in ../share/doc/tavlinsoft beside its
    // folder.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/doc/tavlinsoft/README.md"));
    if (QFileInfo::exists(installed))
        return installed;
    // TAVLIN_SOURCE_DIR is a build-time macro naming the source tree.
    const QString source = QStringLiteral(TAVLIN_SOURCE_DIR "/README.md");
    // If neither file exists, the system documentation path is returned without checking it.
    return QFileInfo::exists(source) ? source
                                     : QStringLiteral("/usr/share/doc/tavlinsoft/README.md");
}

void ShowAboutBox(QWidget* parent, const AboutFacts& facts) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("About TavlinSoft"), AboutText(facts),
                    QMessageBox::Close, parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    // Selectable text lets the operator copy the paths.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

} // namespace desktop
