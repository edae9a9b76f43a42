#pragma once

#include <QString>
#include <QStringList>

// The platform's INI file, with the rules of the Windows profile functions: section and key names
// match ignoring case and the blanks around them; a value is read without the blanks around it and
// without one pair of enclosing quotes, to at most 2047 characters; a written key replaces its line
// in place or is added at the end of its section, and the file and section are made when missing.
//
// Every call reads the file anew; nothing is cached. A file with a UTF-16 byte-order mark is read
// and written in UTF-16; an odd last byte there is half a character of no line and stays the last
// byte. Any other file is read line by line: a line that is valid UTF-8 as UTF-8,
// any other line as Windows-1252; lines written into it are UTF-8. A write leaves every line it does
// not replace byte for byte as it was. Only a regular file is read or written: a pipe, a device or a
// folder in its place reads as missing and refuses writes, and never makes a call wait.
class TIniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    explicit TIniFile(QString fileName);

    const QString& FileName() const { return m_fileName; }

    // The value, or the default when the file, the section or the key is missing or unreadable.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Raises EIniFileException "Unable to write to <file>" when the file cannot be written. The old
    // file stays whole: the new one is written beside it and renamed over it.
    void WriteString(const QString& section, const QString& ident, const QString& value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;

private:
    QString m_fileName;
};
