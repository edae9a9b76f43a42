#include "core/FileVersion.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <set>
#include <utility>
#include <vector>

#include <QFile>
#include <QIODevice>

namespace {

// Real executables carry a handful of notes; a file that needs more to reach ours is not one of them.
constexpr int MaxNotes = 1024;

// Reads a piece of the file at an offset; false when the file is too short.
bool readAt(QIODevice& file, quint64 offset, void* out, quint64 size)
{
    const auto fileSize = static_cast<quint64>(file.size());
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (!file.seek(static_cast<qint64>(offset)))
        return false;
    return file.read(static_cast<char*>(out), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// The headers of a table that lie within the file, in one read.
template <typename Header> std::vector<Header> readTable(QIODevice& file, quint64 offset, quint64 count)
{
    const auto fileSize = static_cast<quint64>(file.size());
    if (offset > fileSize)
        return {};
    count = std::min(count, (fileSize - offset) / sizeof(Header));
    std::vector<Header> table(count);
    if (count == 0 || !readAt(file, offset, table.data(), count * sizeof(Header)))
        return {};
    return table;
}

struct Range
{
    quint64 offset;
    quint64 size;
};

// Both widths of ELF, in the byte order of the machine that reads them; the note is only ever
// read back from files built for this machine.
template <typename Ehdr, typename Shdr, typename Phdr> std::vector<Range> noteRanges(QIODevice& file)
{
    std::vector<Range> ranges;
    std::set<std::pair<quint64, quint64>> seen;
    const auto add = [&](quint64 offset, quint64 size) {
        // Many headers may name the same bytes; they are read once.
        if (seen.emplace(offset, size).second)
            ranges.push_back({offset, size});
    };
    Ehdr eh;
    if (!readAt(file, 0, &eh, sizeof eh))
        return ranges;
    if (eh.e_shentsize == sizeof(Shdr)) {
        for (const Shdr& sh : readTable<Shdr>(file, eh.e_shoff, eh.e_shnum))
            if (sh.sh_type == SHT_NOTE)
                add(sh.sh_offset, sh.sh_size);
    }
    // A file stripped of its section table still has the note segments.
    if (ranges.empty() && eh.e_phentsize == sizeof(Phdr)) {
        for (const Phdr& ph : readTable<Phdr>(file, eh.e_phoff, eh.e_phnum))
            if (ph.p_type == PT_NOTE)
                add(ph.p_offset, ph.p_filesz);
    }
    return ranges;
}

quint64 align4(quint64 n)
{
    return (n + 3) & ~quint64(3);
}

// notesLeft is shared by all the ranges of the file.
std::optional<TFileVersion> findVersion(QIODevice& file, const Range& range, int& notesLeft)
{
    constexpr quint64 ownerSize = sizeof VersionNoteOwner;
    quint64 pos = 0;
    while (range.size - pos >= sizeof(Elf64_Nhdr) && pos < range.size && notesLeft > 0) {
        --notesLeft;
        Elf64_Nhdr nh; // the same three 32-bit words as Elf32_Nhdr
        if (!readAt(file, range.offset + pos, &nh, sizeof nh))
            return std::nullopt;
        const quint64 nameAt = pos + sizeof nh;
        const quint64 descAt = nameAt + align4(nh.n_namesz);
        const quint64 next = descAt + align4(nh.n_descsz);
        if (next > range.size)
            return std::nullopt;
        if (nh.n_type == VersionNoteType && nh.n_namesz == ownerSize && nh.n_descsz == 4 * sizeof(std::uint32_t)) {
            char owner[ownerSize];
            std::uint32_t parts[4];
            if (readAt(file, range.offset + nameAt, owner, ownerSize) &&
                std::memcmp(owner, VersionNoteOwner, ownerSize) == 0 &&
                readAt(file, range.offset + descAt, parts, sizeof parts))
                return TFileVersion{parts[0], parts[1], parts[2], parts[3]};
        }
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<TFileVersion> ReadFileVersion(const QString& fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadFileVersion(file);
}

std::optional<TFileVersion> ReadFileVersion(QIODevice& file)
{
    unsigned char ident[EI_NIDENT];
    if (!readAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    constexpr unsigned char ownOrder = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownOrder)
        return std::nullopt;

    std::vector<Range> ranges;
    if (ident[EI_CLASS] == ELFCLASS64)
        ranges = noteRanges<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>(file);
    else if (ident[EI_CLASS] == ELFCLASS32)
        ranges = noteRanges<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>(file);
    int notesLeft = MaxNotes;
    for (const Range& range : ranges)
        if (auto version = findVersion(file, range, notesLeft))
            return version;
    return std::nullopt;
}
