#include "qvVersion.h"

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvStrings.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/StrUtils.h>
#include <platform/zip/Zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

#include <elf.h>

namespace {

// --- version note --------------------------------------------------------
// in-step: version-note (cmake/QvVersion.cmake writes the note).
constexpr char kNoteOwner[] = "QvPrism";
constexpr std::uint32_t kNoteType = 1;
constexpr std::uint32_t kNoteDescSize = 16;
constexpr qint64 kMaxNoteArea = 1 << 20;

enum class NoteResult { Found, Malformed, Missing };

// Reads the ELF headers of an open file through explicit offsets, in the
// file's own class and byte order, with every offset checked against the
// file's size.
class ElfNotes {
public:
  explicit ElfNotes(QFile& aFile) : mFile(aFile) {}

  // Empty when the file is no ELF file.
  std::optional<NoteResult> Find(std::array<std::uint32_t, 4>& aParts) {
    QByteArray ident;
    if (!Read(0, EI_NIDENT, ident) || !ident.startsWith(QByteArray(ELFMAG, SELFMAG)))
      return std::nullopt;
    m64 = ident[EI_CLASS] == ELFCLASS64;
    mLittle = ident[EI_DATA] == ELFDATA2LSB;
    if ((!m64 && ident[EI_CLASS] != ELFCLASS32) ||
        (!mLittle && ident[EI_DATA] != ELFDATA2MSB))
      return std::nullopt;
    QByteArray header;
    if (!Read(0, m64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr), header)) return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const quint64 phoff = m64 ? U(h + 32, 8) : U(h + 28, 4);
    const quint64 shoff = m64 ? U(h + 40, 8) : U(h + 32, 4);
    const int at = m64 ? 54 : 42;  // e_phentsize, e_phnum, e_shentsize, e_shnum
    const quint64 phentsize = U(h + at, 2), phnum = U(h + at + 2, 2);
    const quint64 shentsize = U(h + at + 4, 2), shnum = U(h + at + 6, 2);

    // Sections first (what readelf -n shows), then note segments for a file
    // stripped of its section table.
    bool malformed = false;
    for (quint64 i = 0; shoff && i < shnum; ++i) {
      QByteArray s;
      if (!Read(shoff + i * shentsize, m64 ? 64 : 40, s)) break;
      const auto* p = reinterpret_cast<const uchar*>(s.constData());
      if (U(p + 4, 4) != SHT_NOTE) continue;
      const quint64 offset = m64 ? U(p + 24, 8) : U(p + 16, 4);
      const quint64 size = m64 ? U(p + 32, 8) : U(p + 20, 4);
      const quint64 align = m64 ? U(p + 48, 8) : U(p + 32, 4);
      const auto r = Scan(offset, size, align, aParts);
      if (r == NoteResult::Found) return r;
      malformed |= r == NoteResult::Malformed;
    }
    for (quint64 i = 0; phoff && i < phnum; ++i) {
      QByteArray s;
      if (!Read(phoff + i * phentsize, m64 ? 56 : 32, s)) break;
      const auto* p = reinterpret_cast<const uchar*>(s.constData());
      if (U(p, 4) != PT_NOTE) continue;
      const quint64 offset = m64 ? U(p + 8, 8) : U(p + 4, 4);
      const quint64 size = m64 ? U(p + 32, 8) : U(p + 16, 4);
      const quint64 align = m64 ? U(p + 48, 8) : U(p + 28, 4);
      const auto r = Scan(offset, size, align, aParts);
      if (r == NoteResult::Found) return r;
      malformed |= r == NoteResult::Malformed;
    }
    return malformed ? NoteResult::Malformed : NoteResult::Missing;
  }

private:
  bool Read(quint64 aOffset, quint64 aSize, QByteArray& aData) {
    if (aOffset > static_cast<quint64>(mFile.size()) ||
        aSize > static_cast<quint64>(mFile.size()) - aOffset || !mFile.seek(aOffset))
      return false;
    aData = mFile.read(static_cast<qint64>(aSize));
    return static_cast<quint64>(aData.size()) == aSize;
  }

  quint64 U(const uchar* aData, int aSize) const {
    quint64 value = 0;
    for (int i = 0; i < aSize; ++i) {
      const int shift = 8 * (mLittle ? i : aSize - 1 - i);
      value |= static_cast<quint64>(aData[i]) << shift;
    }
    return value;
  }

  NoteResult Scan(quint64 aOffset, quint64 aSize, quint64 aAlign,
                  std::array<std::uint32_t, 4>& aParts) {
    QByteArray area;
    if (aSize > kMaxNoteArea || !Read(aOffset, aSize, area)) return NoteResult::Missing;
    const quint64 align = aAlign == 8 ? 8 : 4;
    const auto pad = [align](quint64 n) { return (n + align - 1) / align * align; };
    const auto* p = reinterpret_cast<const uchar*>(area.constData());
    const quint64 size = static_cast<quint64>(area.size());
    bool malformed = false;
    for (quint64 at = 0; size - at >= 12;) {
      const quint64 nameSize = U(p + at, 4), descSize = U(p + at + 4, 4), type = U(p + at + 8, 4);
      const quint64 name = at + 12;
      if (pad(nameSize) > size - name) break;
      const quint64 desc = name + pad(nameSize);
      if (pad(descSize) > size - desc) break;
      const bool ours = nameSize == sizeof kNoteOwner &&
                        QByteArray(reinterpret_cast<const char*>(p + name), sizeof kNoteOwner) ==
                            QByteArray(kNoteOwner, sizeof kNoteOwner);
      if (ours && type == kNoteType) {
        if (descSize != kNoteDescSize) {
          malformed = true;
        } else {
          for (int i = 0; i < 4; ++i) aParts[i] = static_cast<std::uint32_t>(U(p + desc + 4 * i, 4));
          return NoteResult::Found;
        }
      }
      at = desc + pad(descSize);
    }
    return malformed ? NoteResult::Malformed : NoteResult::Missing;
  }

  QFile& mFile;
  bool m64 = true;
  bool mLittle = true;
};

// --- parts ---------------------------------------------------------------

QString Part(const QString& aVersion, int aIndex) {
  return SafeGetnParameter(aVersion, QStringLiteral("."), aIndex, u'"');
}

struct Parts {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
};

Parts Split(const QString& aVersion) {
  Parts p;
  TqvVersion::ExtractVersionParts(aVersion, p.Major, p.Minor, p.Release, p.Build);
  return p;
}

int Compare(int aMajor1, int aMinor1, int aRelease1, int aBuild1, int aMajor2, int aMinor2,
            int aRelease2, int aBuild2) {
  for (const auto& [a, b] : {std::pair{aMajor1, aMajor2}, std::pair{aMinor1, aMinor2},
                            std::pair{aRelease1, aRelease2}, std::pair{aBuild1, aBuild2}})
    if (a != b) return a < b ? -1 : 1;
  return 0;
}

}  // namespace

QString TqvVersion::ProgramVersion(const QString& iFilename) {
  const QString file = iFilename.isEmpty() ? folders::RunningProgramFile() : iFilename;
  const auto fail = [&file](const QString& aReason) {
    return EqvVersion::createFmt(QStringLiteral("ProgramVersion(%s): %s"), {file, aReason});
  };
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw fail(f.errorString());
  std::array<std::uint32_t, 4> parts{};
  const auto result = ElfNotes(f).Find(parts);
  if (!result) throw fail(QStringLiteral("not an executable file or shared library"));
  if (*result == NoteResult::Missing) throw fail(QStringLiteral("the file carries no version"));
  if (*result == NoteResult::Malformed) return QString();
  return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

bool TqvVersion::ProgramVersionMatches(const QString& aVersion, bool aJustToRelease) {
  return VersionsMatch(aVersion, ProgramVersion(), aJustToRelease);
}

bool TqvVersion::VersionsMatch(const QString& aVersion1, const QString& aVersion2,
                               bool aJustToRelease) {
  for (int i = 1; i <= (aJustToRelease ? 3 : 4); ++i)
    if (Part(aVersion1, i) != Part(aVersion2, i)) return false;
  return true;
}

bool TqvVersion::ExtractVersionParts(const QString& aVersionString, int& aMajor, int& aMinor,
                                     int& aRelease, int& aBuild) {
  int* targets[] = {&aMajor, &aMinor, &aRelease, &aBuild};
  for (int i = 0; i < 4; ++i)
    if (!TryStrToInt(Part(aVersionString, i + 1), *targets[i])) return false;
  return true;
}

bool TqvVersion::VersionIsLess(int aMajor1, int aMinor1, int aRelease1, int aBuild1,
                               int aMajor2, int aMinor2, int aRelease2, int aBuild2) {
  return Compare(aMajor1, aMinor1, aRelease1, aBuild1, aMajor2, aMinor2, aRelease2, aBuild2) < 0;
}

bool TqvVersion::VersionIsEqual(int aMajor1, int aMinor1, int aRelease1, int aBuild1,
                                int aMajor2, int aMinor2, int aRelease2, int aBuild2) {
  return Compare(aMajor1, aMinor1, aRelease1, aBuild1, aMajor2, aMinor2, aRelease2, aBuild2) == 0;
}

bool TqvVersion::VersionIsGreater(int aMajor1, int aMinor1, int aRelease1, int aBuild1,
                                  int aMajor2, int aMinor2, int aRelease2, int aBuild2) {
  return Compare(aMajor1, aMinor1, aRelease1, aBuild1, aMajor2, aMinor2, aRelease2, aBuild2) > 0;
}

bool TqvVersion::VersionIsGreater(const QString& aVersion1, const QString& aVersion2) {
  try {
    const Parts a = Split(aVersion1);
    const Parts b = Split(aVersion2);
    return VersionIsGreater(a.Major, a.Minor, a.Release, a.Build, b.Major, b.Minor, b.Release,
                            b.Build);
  } catch (const std::exception& e) {
    throw EqvVersion(QStringLiteral("VersionIsGreater"), &e);
  }
}

int TqvVersion::Major(const QString& aVersion) { return Split(aVersion).Major; }

std::int64_t TqvVersion::GetVersionAsInt64(const QString& aVersion) {
  const Parts p = Split(aVersion);
  for (const int part : {p.Minor, p.Release, p.Build})
    if (part < 0 || part > 9999)
      throw EqvStrings::createFmt(
          QStringLiteral("GetVersionAsInt64(%s): part %d is outside 0..9999"), {aVersion, part});
  std::int64_t result = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(p.Major), std::int64_t{1000000000000},
                             &result) ||
      __builtin_add_overflow(result,
                             std::int64_t{p.Minor} * 100000000 + std::int64_t{p.Release} * 10000 +
                                 p.Build,
                             &result))
    throw EIntOverflow(QStringLiteral("Integer overflow"));
  return result;
}

QString TqvVersion::GetVersionFromInt64(std::int64_t aInt64) {
  const std::int64_t major = aInt64 / 1000000000000;
  std::int64_t rest = aInt64 % 1000000000000;
  const std::int64_t minor = rest / 100000000;
  rest %= 100000000;
  return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(rest / 10000).arg(rest % 10000);
}

QString TqvVersion::GetFileVersionInZip(const QString& aZipFileName,
                                        const QString& aFileNameWithPath) {
  QString folder;
  try {
    const QString entry = QString(aFileNameWithPath).replace(u'\\', u'/');
    const QString cleaned = QDir::cleanPath(entry);
    // The entry lands below the temporary folder: no way out of it.
    if (entry.isEmpty() || QDir::isAbsolutePath(entry) || cleaned == QStringLiteral("..") ||
        cleaned.startsWith(QStringLiteral("../")))
      throw EqvVersion(QStringLiteral("Invalid file name in archive \"") + aFileNameWithPath + u'"');
    folder = qvGetTempFolderName(QStringLiteral("zip"));
    const QString target = folder + u'/' + cleaned;
    const zipfile::TExtractResult extracted = zipfile::ExtractEntry(aZipFileName, entry, target);
    switch (extracted.Outcome) {
      case zipfile::TExtract::Done:
      case zipfile::TExtract::NoSuchEntry:
        break;
      case zipfile::TExtract::CannotOpen:
        throw EqvVersion(QStringLiteral("Cannot open \"") + aZipFileName + QStringLiteral("\": ") + extracted.Reason);
      case zipfile::TExtract::CannotRead:
        throw EqvVersion(QStringLiteral("Cannot read \"") + entry + QStringLiteral("\": ") + extracted.Reason);
      case zipfile::TExtract::CannotWrite:
        throw EqvVersion(QStringLiteral("Cannot write \"") + target + QStringLiteral("\": ") + extracted.Reason);
    }
    const QString version = ProgramVersion(target);
    QDir(folder).removeRecursively();
    return version;
  } catch (const std::exception& e) {
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    // One element: the cause's chain flattened to text, not nested as XML.
    throw EqvVersion(QStringLiteral("GetFileVersionInZip failed. ") +
                     ExceptionSimpleFormat(&e, false).simplified());
  }
}
