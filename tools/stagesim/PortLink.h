#pragma once
// The link ports/COMn -> /dev/pts/N in the setup directory, through which the
// measuring program and the port locator find the simulated controller.

#include <QString>

namespace stagesim {

class PortLink {
public:
    PortLink() = default;
    ~PortLink() { remove(); }
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Links `linkPath` to `device`, creating the folder when needed. A link
    // left behind by an earlier simulator (to a pseudo-terminal, or to a
    // device that is gone) is replaced; a link to anything else is an
    // operator's mapping of a real port and is left alone unless `force`.
    bool create(const QString& linkPath, const QString& device, bool force, QString* error);
    // Removes the link, but only while it still points at our device: a
    // second simulator may have taken the port over in the meantime.
    void remove();

    QString path() const { return path_; }

private:
    QString path_;
    QString device_;
};

} // namespace stagesim
