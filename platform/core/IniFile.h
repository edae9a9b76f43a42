#pragma once

#include <QString>
#include <QStringList>

// The platform's INI file, with the rules of the Windows profile functions: section and key names
// match ignoring case and the blanks around them; a value is read without the blanks around it and
// without one pair of enclosing quotes, to at most 2047 characters; a written key replaces its line
// in place or is added at the end of its section, and the file and section are made when missing.
//
// Every call reads the file anew; nothing is cached. Files are written in UTF-8; UTF-8 (with or
// without a byte-order mark), UTF-16 with a byte-order mark and Windows-1252 files are read.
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
