#pragma once
// The "About" box of the measuring program: what it is, its version and
// licence, where the operator's data and the setup file live, and where the
// README is.

#include <QString>

class QWidget;

namespace desktop {

struct AboutFacts {
    QString version;
    QString dataFolder; // empty when the data folder could not be made
    QString setupFile;
    QString readme;
};

// The licence of the program's own code, which every linked library allows.
inline constexpr char16_t LicenceId[] = u"GPL-3.0-or-later";

QString AboutText(const AboutFacts& facts);

// The README: beside the installed package's documents, else in the source
// tree the program was built from.
QString ReadmeLocation();

// Shows the box, modal to `parent`, until the operator closes it.
void ShowAboutBox(QWidget* parent, const AboutFacts& facts);

} // namespace desktop
