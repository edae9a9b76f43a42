#pragma once

#include <cstdint>
#include <optional>

#include <QString>

class QIODevice;

// Linux executables carry no version resource, so ours carry an ELF note instead (the build adds it
// with calmora_add_version_note): owner "Calmora", type VersionNoteType, and as description four
// 32-bit numbers in the file's byte order: major, minor, release, build.
inline constexpr char VersionNoteOwner[] = "Calmora";
inline constexpr std::uint32_t VersionNoteType = 1;

struct TFileVersion
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t release = 0;
    std::uint32_t build = 0;
};

// The version note of the named file; nothing for a missing file, a file that is not ELF, or an
// ELF file without the note. Never throws. However the file is crafted, the work stays bounded:
// each byte range of notes is scanned once, and only so many notes are looked at in all.
std::optional<TFileVersion> ReadFileVersion(const QString& fileName);
// The same for a file already open for reading.
std::optional<TFileVersion> ReadFileVersion(QIODevice& file);
