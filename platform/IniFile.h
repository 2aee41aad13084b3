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

    // Reads never fail: a missing file, section or key gives Default, and so
    // does an empty value or one that does not convert for ReadInteger and
    // ReadFloat (ReadString gives the empty value itself, as the profile
    // functions do). Sections and keys are matched without regard to case.
    // The file is read as UTF-8, bytes that are not valid UTF-8 as
    // Windows-1252 (platform/TextCodec.h). Only a regular file (or a link to
    // one) of at most 1 MB is read; anything else reads as a missing file.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;

    // Why a file that is there is not read (no regular file, too large,
    // unreadable); empty when it is read or missing.
    QString ReadProblem() const;

    // Writes one key and keeps every other line (sections, keys, comments,
    // blank lines) byte for byte, line ends included; a new key goes after
    // the last key of its section, a new section at the end. The written
    // line is UTF-8, a new one ends with CR LF. The file (and its folder) is
    // made when missing and replaced atomically. Throws
    // EIniFileError("Unable to write to " + file name) when the file cannot
    // be written or exists but cannot be read, with the reason appended when
    // it is no regular file or too large to be a setup file.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    void WriteFloat(const QString& Section, const QString& Ident, float Value);

private:
    QString fileName_;
};

} // namespace platform
