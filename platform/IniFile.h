#pragma once
// The initialization-file object: private-profile style access to one INI
// file. The file is opened for each read or write and not kept open.

#include <QString>
#include <stdexcept>

namespace platform {

class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return fileName_; }

    // Reads never fail: a missing file, section or key, an empty value or one
    // that does not convert gives Default. Sections and keys are matched
    // without regard to case.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;

    // Writes one key and keeps every other section, key and comment as it
    // was; CR LF line ends. Throws EIniFileError("Unable to write to " +
    // file name) when the file cannot be written.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    void WriteFloat(const QString& Section, const QString& Ident, float Value);

private:
    QString fileName_;
};

} // namespace platform
