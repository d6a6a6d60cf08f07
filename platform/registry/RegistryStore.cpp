/*
 * Stores each registry hive as an XML file and keeps it in memory as a TRegKeyNode tree, in which
 * key and value names ignore case, sub-keys stay sorted and values keep the order they were first
 * written. LoadHive reads a file only after checking its type and size, parses it, and caches the
 * parse keyed by the exact bytes, so readers share one immutable snapshot. UpdateHive serialises
 * writers with a process mutex and an flock on a side ".lock" file, clones the current snapshot,
 * lets the caller edit the clone, and writes the result atomically. It then stores the written
 * bytes and tree in the cache for later readers.
 */
#include "RegistryStore.h"

#include <platform/rtl/Exception.h>

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/FdCloser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringConverter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every key and value lookup in the tree goes through this comparison, so "Software" and
// "SOFTWARE" name the same entry.
bool SameName(const QString& aLeft, const QString& aRight) {
  return QString::compare(aLeft, aRight, Qt::CaseInsensitive) == 0;
}

// Empty unless a test installs one, in which case Fault does nothing. The hook is called by name
// before the lock step and before each step of the atomic replace.
std::function<void(const char*)>& FaultHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

void Fault(const char* aStep) {
  if (FaultHook()) FaultHook()(aStep);
}

// Serialises writers of this process; flock alone would do on a local file
// system, but on NFS Linux emulates flock with per-process fcntl locks.
std::mutex& WriterMutex() {
  static std::mutex mutex;
  return mutex;
}

// --- XML -----------------------------------------------------------------

// Whether XML 1.0 can carry the text (tab, line feed, carriage return, and
// the characters from U+0020 up without U+FFFE, U+FFFF or an unpaired
// surrogate).
bool XmlCanCarry(const QString& aText) {
  // For example, "a\x01" is refused, while a high surrogate followed by a low one is accepted and
  // both code units are skipped together.
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const char16_t c = aText.at(i).unicode();
    if (c == u'\t' || c == u'\n' || c == u'\r') continue;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= aText.size() || !QChar::isLowSurrogate(aText.at(i + 1).unicode())) return false;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}

// Any type other than expand-string and dword, including rdUnknown, is written as "string", which
// ParseValue reads back as rdString.
QString TypeName(TRegDataType aType) {
  switch (aType) {
    case TRegDataType::rdExpandString:
      return QStringLiteral("expand-string");
    case TRegDataType::rdInteger:
      return QStringLiteral("dword");
    default:
      return QStringLiteral("string");
  }
}

// Writes a text so that it reads back unchanged: a carriage return goes out
// as a character reference (a raw one would come back as a line feed).
void WriteText(QXmlStreamWriter& aWriter, const QString& aText) {
  // Example: "a\r\nb" is written as "a", then &#13;, then "\nb", so the carriage return survives
  // the XML parser's line-end normalisation.
  qsizetype start = 0;
  for (qsizetype i = 0; i < aText.size(); ++i) {
    if (aText.at(i) != u'\r') continue;
    aWriter.writeCharacters(aText.mid(start, i - start));
    aWriter.writeEntityReference(QStringLiteral("#13"));
    start = i + 1;
  }
  aWriter.writeCharacters(aText.mid(start));
}

// Values come before sub-keys, and each element is followed by its own children, so the file
// mirrors the tree depth-first.
void WriteKey(QXmlStreamWriter& aWriter, const TRegKeyNode& aKey) {
  for (const TRegValue& value : aKey.Values) {
    aWriter.writeStartElement(QStringLiteral("value"));
    aWriter.writeAttribute(QStringLiteral("name"), value.Name);
    aWriter.writeAttribute(QStringLiteral("type"), TypeName(value.Type));
    if (value.Type == TRegDataType::rdInteger) {
      aWriter.writeCharacters(QString::number(value.Number));
    } else if (XmlCanCarry(value.Text)) {
      WriteText(aWriter, value.Text);
    } else {
      aWriter.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
      QByteArray bytes;
      bytes.reserve(value.Text.size() * 2);
      for (QChar c : value.Text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
      }
      aWriter.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    }
    aWriter.writeEndElement();
  }
  for (const auto& key : aKey.Keys) {
    aWriter.writeStartElement(QStringLiteral("key"));
    aWriter.writeAttribute(QStringLiteral("name"), key->Name);
    WriteKey(aWriter, *key);
    aWriter.writeEndElement();
  }
}

// A dword as written by hand: decimal 0..4294967295, a negative decimal down
// to -2147483648 (stored as its 32-bit pattern) or 0x followed by hex digits.
bool ParseDword(const QString& aText, std::uint32_t& aNumber) {
  // Examples: "0x1F" gives 31, "-1" gives 0xFFFFFFFF, and "4294967296" or a bare "0x" is refused.
  const QString text = aText.trimmed();
  bool ok = false;
  if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    const qulonglong value = text.mid(2).toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFull) return false;
    aNumber = static_cast<std::uint32_t>(value);
    return true;
  }
  const qlonglong value = text.toLongLong(&ok, 10);
  if (!ok || value < -2147483648LL || value > 4294967295LL) return false;
  aNumber = static_cast<std::uint32_t>(value);
  return true;
}

// A missing type attribute means string. raiseError stops the whole parse, and the caller sees it
// through hasError.
void ParseValue(QXmlStreamReader& aReader, TRegKeyNode& aKey) {
  const QXmlStreamAttributes attributes = aReader.attributes();
  TRegValue value;
  value.Name = attributes.value(QStringLiteral("name")).toString();
  const QString type = attributes.value(QStringLiteral("type")).toString();
  const bool base64 = attributes.value(QStringLiteral("encoding")) == QStringLiteral("base64");
  if (type.isEmpty() || type == QStringLiteral("string"))
    value.Type = TRegDataType::rdString;
  else if (type == QStringLiteral("expand-string"))
    value.Type = TRegDataType::rdExpandString;
  else if (type == QStringLiteral("dword"))
    value.Type = TRegDataType::rdInteger;
  else
    return aReader.raiseError(QStringLiteral("unknown value type \"%1\"").arg(type));
  // Child elements inside a value are an error. Only the text content is taken.
  const QString text = aReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (aReader.hasError()) return;
  if (value.Type == TRegDataType::rdInteger) {
    if (!ParseDword(text, value.Number))
      return aReader.raiseError(QStringLiteral("bad dword \"%1\" for value \"%2\"").arg(text, value.Name));
  } else if (base64) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An odd byte count cannot form UTF-16 code units, so it is rejected instead of dropping the
    // last byte.
    if (!decoded || decoded.decoded.size() % 2 != 0)
      return aReader.raiseError(QStringLiteral("bad base64 text for value \"%1\"").arg(value.Name));
    const QByteArray& bytes = decoded.decoded;
    for (qsizetype i = 0; i < bytes.size(); i += 2)
      value.Text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8))));
  } else {
    value.Text = text;
  }
  // A name repeated in the file, ignoring case, replaces the earlier value's data but keeps the
  // first spelling.
  aKey.SetValue(value);
}

// aDepth: how many keys enclose aKey's content (0 for the root).
void ParseKeyContent(QXmlStreamReader& aReader, TRegKeyNode& aKey, int aDepth) {
  // readNextStartElement returns false at the end element of the current key, so each call
  // consumes exactly this key's children. A repeated key name merges into the existing node
  // through AddKey.
  while (aReader.readNextStartElement()) {
    if (aReader.name() == u"key") {
      const QString name = aReader.attributes().value(QStringLiteral("name")).toString();
      if (name.isEmpty() || name.contains(u'\\'))
        return aReader.raiseError(QStringLiteral("a key needs a name without \"\\\""));
      // Parsing, writing and copying recurse once per level.
      if (aDepth >= kMaxKeyDepth)
        return aReader.raiseError(QStringLiteral("keys are nested deeper than %1 levels").arg(kMaxKeyDepth));
      ParseKeyContent(aReader, *aKey.AddKey(name), aDepth + 1);
    } else if (aReader.name() == u"value") {
      ParseValue(aReader, aKey);
    } else {
      return aReader.raiseError(QStringLiteral("unexpected element <%1>").arg(aReader.name()));
    }
    if (aReader.hasError()) return;
  }
}

}  // namespace

bool RegistryNameIsStorable(const QString& aName) { return XmlCanCarry(aName); }

// --- TRegKeyNode ------------------------------------------------------------

TRegKeyNode* TRegKeyNode::FindKey(const QString& aName) const {
  for (const auto& key : Keys)
    if (SameName(key->Name, aName)) return key.get();
  return nullptr;
}

// The insertion point keeps Keys sorted ignoring case. For example, adding "beta" to {alpha,
// Gamma} inserts it before Gamma, and adding "ALPHA" returns the existing node.
TRegKeyNode* TRegKeyNode::AddKey(const QString& aName) {
  auto position = Keys.begin();
  for (; position != Keys.end(); ++position) {
    const int order = QString::compare((*position)->Name, aName, Qt::CaseInsensitive);
    if (order == 0) return position->get();
    if (order > 0) break;
  }
  return Keys.insert(position, std::make_unique<TRegKeyNode>(aName))->get();
}

bool TRegKeyNode::RemoveKey(const QString& aName) {
  for (auto it = Keys.begin(); it != Keys.end(); ++it) {
    if (!SameName((*it)->Name, aName)) continue;
    Keys.erase(it);
    return true;
  }
  return false;
}

const TRegValue* TRegKeyNode::FindValue(const QString& aName) const {
  for (const TRegValue& value : Values)
    if (SameName(value.Name, aName)) return &value;
  return nullptr;
}

// A match keeps its stored name spelling and position; a new name is appended, which gives
// GetValueNames its first-written order.
void TRegKeyNode::SetValue(const TRegValue& aValue) {
  for (TRegValue& value : Values) {
    if (!SameName(value.Name, aValue.Name)) continue;
    const QString name = value.Name;
    value = aValue;
    value.Name = name;
    return;
  }
  Values.push_back(aValue);
}

bool TRegKeyNode::RemoveValue(const QString& aName) {
  for (auto it = Values.begin(); it != Values.end(); ++it) {
    if (!SameName(it->Name, aName)) continue;
    Values.erase(it);
    return true;
  }
  return false;
}

TRegKeyNode* TRegKeyNode::Find(const QStringList& aPath) {
  return const_cast<TRegKeyNode*>(std::as_const(*this).Find(aPath));
}

// An empty path returns this node itself, which is how callers address a hive's root.
const TRegKeyNode* TRegKeyNode::Find(const QStringList& aPath) const {
  const TRegKeyNode* key = this;
  for (const QString& name : aPath) {
    key = key->FindKey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Snapshots are shared and const, so UpdateHive edits this deep copy and never the tree other
// readers hold.
std::unique_ptr<TRegKeyNode> TRegKeyNode::Clone() const {
  auto copy = std::make_unique<TRegKeyNode>(Name);
  copy->Values = Values;
  copy->Keys.reserve(Keys.size());
  for (const auto& key : Keys) copy->Keys.push_back(key->Clone());
  return copy;
}

// --- files ------------------------------------------------------------------

std::unique_ptr<TRegKeyNode> ParseHive(const QByteArray& aXml, const QString& aFileName) {
  auto root = std::make_unique<TRegKeyNode>();
  // A missing or whitespace-only file is an empty hive rather than an error, so writing to a fresh
  // empty file works.
  if (aXml.trimmed().isEmpty()) return root;
  // Without a byte-order mark the reader would take zero bytes for UTF-16
  // and read the file as that: a NUL byte is no character of a hive in
  // UTF-8, and UTF-16 is read only with its mark.
  const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(aXml);
  const bool wide = marked && *marked != QStringConverter::Utf8;
  if (const qsizetype nul = wide ? -1 : aXml.indexOf('\0'); nul >= 0) {
    const qsizetype lineStart = aXml.lastIndexOf('\n', nul) + 1;
    throw ERegistryException(
        QStringLiteral("Registry file \"%1\" is not valid: line %2, column %3: a NUL byte (UTF-16 needs a byte-order mark)")
            .arg(aFileName)
            .arg(aXml.left(nul).count('\n') + 1)
            .arg(nul - lineStart + 1));
  }
  QXmlStreamReader reader(aXml);
  // Up to the root element by hand: readNextStartElement would accept a
  // DOCTYPE and expand the entities it declares.
  while (!reader.atEnd() && !reader.hasError()) {
    reader.readNext();
    if (reader.isDTD()) reader.raiseError(QStringLiteral("a DOCTYPE is not allowed"));
    if (reader.isStartElement()) break;
  }
  if (!reader.hasError()) {
    if (reader.name() != u"registry")
      reader.raiseError(QStringLiteral("the root element must be <registry>"));
    else
      ParseKeyContent(reader, *root, 0);
  }
  while (!reader.atEnd() && !reader.hasError()) reader.readNext();
  if (reader.hasError())
    throw ERegistryException(QStringLiteral("Registry file \"%1\" is not valid: line %2, column %3: %4")
                                 .arg(aFileName)
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber())
                                 .arg(reader.errorString()));
  return root;
}

// The output is the form ParseHive reads: a <registry> root holding the root key's values and
// keys, in which dwords are decimal and text that XML cannot carry is base64.
QByteArray SerializeHive(const TRegKeyNode& aRoot) {
  QByteArray xml;
  QXmlStreamWriter writer(&xml);
  writer.setAutoFormatting(true);
  writer.setAutoFormattingIndent(2);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("registry"));
  writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  WriteKey(writer, aRoot);
  writer.writeEndElement();
  writer.writeEndDocument();
  Q_ASSERT(!writer.hasError());
  return xml;
}

namespace {

struct CachedHive {
  QByteArray bytes;
  THiveSnapshot hive;
};

// The last bytes read or written for each hive file, with their parse.
// Keyed by content, not by time stamps, so it can never be stale.
class HiveCache {
public:
  // Returns a null snapshot unless the file's last recorded bytes match exactly. Any change to the
  // file therefore forces a fresh parse.
  THiveSnapshot Find(const QString& aFileName, const QByteArray& aBytes) {
    std::lock_guard<std::mutex> guard(mMutex);
    const auto it = mHives.constFind(aFileName);
    return it != mHives.cend() && it->bytes == aBytes ? it->hive : THiveSnapshot();
  }
  void Store(const QString& aFileName, const QByteArray& aBytes, THiveSnapshot aHive) {
    std::lock_guard<std::mutex> guard(mMutex);
    mHives.insert(aFileName, CachedHive{aBytes, std::move(aHive)});
  }

private:
  std::mutex mMutex;
  QHash<QString, CachedHive> mHives;
};

HiveCache& Cache() {
  static HiveCache cache;
  return cache;
}

}  // namespace

namespace {

// The bytes of the hive file; nullopt when it does not exist. Only a regular
// file of at most kMaxHiveSize bytes is read: a link is not followed (a
// linked hive would be replaced by a plain file on the next write), and a
// pipe or device would hang the program or fill its memory.
std::optional<QByteArray> ReadHiveFile(const QString& aFileName) {
  auto refused = [&aFileName](const QString& aReason) {
    return ERegistryException(QStringLiteral("Registry file \"%1\" is refused: %2").arg(aFileName, aReason));
  };
  auto failed = [&aFileName](int aErrno) {
    return ERegistryException(QStringLiteral("Cannot read registry file \"%1\": %2").arg(aFileName, SystemErrorText(aErrno)));
  };
  // O_NOFOLLOW turns a symbolic link into ELOOP, and O_NONBLOCK stops the open of a FIFO from
  // waiting for a writer. A path component that is a plain file (ENOTDIR) counts as a missing
  // hive.
  const int fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    if (errno == ELOOP) throw refused(QStringLiteral("it is a symbolic link"));
    throw failed(errno);
  }
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw failed(errno);
  if (!S_ISREG(st.st_mode)) throw refused(QStringLiteral("it is not a regular file"));
  const QString tooLarge = QStringLiteral("it is larger than %1 MiB").arg(kMaxHiveSize / (1024 * 1024));
  // The size is checked before reading and again while reading, because the file can grow after
  // fstat.
  if (st.st_size > kMaxHiveSize) throw refused(tooLarge);
  QByteArray xml;
  xml.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw failed(errno);
    }
    xml.append(buffer, count);
    if (xml.size() > kMaxHiveSize) throw refused(tooLarge);  // grew while read
  }
  return xml;
}

}  // namespace

THiveSnapshot LoadHive(const QString& aFileName) {
  const std::optional<QByteArray> xml = ReadHiveFile(aFileName);
  // A missing file gives a new empty root each time without touching the cache.
  if (!xml) return std::make_shared<const TRegKeyNode>();
  if (THiveSnapshot cached = Cache().Find(aFileName, *xml)) return cached;
  THiveSnapshot hive = ParseHive(*xml, aFileName);
  Cache().Store(aFileName, *xml, hive);
  return hive;
}

namespace {

// Parents are created first, each with aMode. EEXIST is tolerated because another process may
// create the same folder between stat and mkdir.
void MakeFolder(const QString& aFolder, unsigned aMode) {
  const QByteArray native = QFile::encodeName(aFolder);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0) return;
  const QString parent = QFileInfo(aFolder).path();
  if (parent != aFolder) MakeFolder(parent, aMode);
  if (::mkdir(native.constData(), aMode) != 0 && errno != EEXIST)
    throw ERegistryException(QStringLiteral("Cannot create registry folder \"%1\": %2").arg(aFolder, SystemErrorText(errno)));
}

}  // namespace

// Steps run in order: process mutex, folders, lock file, flock, load, clone, change, write, cache.
// The flock is released when lockCloser closes the descriptor on every return or throw.
void UpdateHive(const QString& aFileName, const std::function<bool(TRegKeyNode&)>& aChange,
                unsigned aFolderMode, unsigned aFileMode) {
  std::lock_guard<std::mutex> guard(WriterMutex());
  const QString folder = QFileInfo(aFileName).path();
  MakeFolder(folder, aFolderMode);

  auto failure = [&aFileName](const QString& aWhat, int aErrno) {
    return ERegistryException(
        QStringLiteral("Cannot %1 registry file \"%2\": %3").arg(aWhat, aFileName, SystemErrorText(aErrno)));
  };

  Fault("lock");
  // The lock is taken on a separate file because the hive itself is replaced on each write, and a
  // lock on the replaced file would not exclude the next writer.
  const QByteArray lockName = QFile::encodeName(aFileName + QStringLiteral(".lock"));
  const int lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, aFileMode);
  if (lockFd < 0) throw failure(QStringLiteral("lock"), errno);
  FdCloser lockCloser(lockFd);
  while (::flock(lockFd, LOCK_EX) != 0)
    if (errno != EINTR) throw failure(QStringLiteral("lock"), errno);
  // Temporaries that killed writers left are removed by the atomic replace
  // below, as for every atomically written file.

  std::unique_ptr<TRegKeyNode> root = LoadHive(aFileName)->Clone();
  // A change that returns false, or one that throws, leaves the file and the cache as they were.
  if (!aChange(*root)) return;
  const QByteArray xml = SerializeHive(*root);

  TAtomicWriteOptions options;
  options.Mode = aFileMode;
  struct stat st {};
  // LoadHive has refused anything but a regular file (or none).
  if (::lstat(QFile::encodeName(aFileName).constData(), &st) == 0) options.Mode = st.st_mode & 07777;
  options.BeforeStep = [](const char* aStep) { Fault(aStep); };
  if (const auto failed = ReplaceFileAtomically(aFileName, xml, options)) throw failure(failed->Step, failed->Errno);
  // The cache gets exactly the bytes just written, so the next LoadHive of this file reuses this
  // tree without parsing.
  Cache().Store(aFileName, xml, THiveSnapshot(std::move(root)));
}

// Replaces any earlier hook. An empty function turns fault injection off again.
void SetRegistryFaultHookForTesting(std::function<void(const char* aStep)> aHook) {
  FaultHook() = std::move(aHook);
}
