#pragma once
// The logo picture inside the logo panel. It is drawn from its SVG on every
// paint, so it is sharp at any scale factor, and Qt SVG is linked at build
// time: a missing module fails the build instead of leaving the panel empty.

#include <QLabel>
#include <QSvgRenderer>

class TLogoImage : public QLabel {
    Q_OBJECT
public:
    // The program's logo, from the resources of the main window's library.
    static QString ResourcePath() { return QStringLiteral(":/microstage/logo.svg"); }

    explicit TLogoImage(const QString& svgFile, QWidget* parent = nullptr);

    // False when the picture could not be read; the label then shows the
    // program's name instead, so that the double-click target stays visible.
    bool isValid() const { return renderer_.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer renderer_;
};
