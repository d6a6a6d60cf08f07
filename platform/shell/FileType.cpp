#include "FileType.h"

#include <platform/rtl/AtomicFile.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace shell {
namespace {

[[noreturn]] void Fail(const QString& aWhat, const QString& aReason) {
  throw EShellError(QStringLiteral("RegisterFileType: ") + aWhat +
                    (aReason.isEmpty() ? QString() : QStringLiteral(": ") + aReason));
}

QString Folder(QStandardPaths::StandardLocation aLocation, const char* aName) {
  const QString folder = QStandardPaths::writableLocation(aLocation);
  if (folder.isEmpty()) Fail(QString::fromLatin1(aName), QStringLiteral("unknown folder"));
  return QDir::cleanPath(folder);
}

void MakeFolder(const QString& aFolder) {
  if (!QDir().mkpath(aFolder) || !QFileInfo(aFolder).isDir())
    Fail(QStringLiteral("cannot create \"") + aFolder + u'"', QString());
}

void Write(const QString& aFileName, const QByteArray& aData) {
  try {
    WriteFileAtomically(aFileName, aData);
  } catch (const std::exception& e) {
    Fail(QStringLiteral("cannot write \"") + aFileName + u'"', ExceptionMessage(e));
  }
}

// Writes aData unless the file holds exactly that; true when it wrote.
bool WriteIfChanged(const QString& aFileName, const QByteArray& aData) {
  QFile file(aFileName);
  if (file.open(QIODevice::ReadOnly) && file.size() == aData.size() && file.readAll() == aData) return false;
  file.close();
  Write(aFileName, aData);
  return true;
}

// True when the cache an updater makes from aSource is missing or older than
// it (a run that failed, or one made before the file was last written).
bool CacheStale(const QString& aCache, const QString& aSource) {
  const QFileInfo cache(aCache);
  return !cache.exists() || cache.lastModified() < QFileInfo(aSource).lastModified();
}

// Escapes of the desktop-entry file format for a string value.
QString EscapeDesktopString(const QString& aText) {
  QString result;
  for (const QChar c : aText) {
    if (c == u'\\') result += QStringLiteral("\\\\");
    else if (c == u'\n') result += QStringLiteral("\\n");
    else if (c == u'\t') result += QStringLiteral("\\t");
    else if (c == u'\r') result += QStringLiteral("\\r");
    else result += c;
  }
  return result;
}

// One Exec argument: quoted when it holds a reserved character (with the
// characters " ` $ and backslash escaped inside the quotes), "%" doubled so
// it is not a field code.
QString ExecArgument(const QString& aArgument) {
  static const QRegularExpression reserved(QStringLiteral("[ \\t\\n\"'\\\\><~|&;$*?#()`]"));
  QString result;
  if (aArgument.contains(reserved)) {
    result += u'"';
    for (const QChar c : aArgument) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') result += u'\\';
      result += c;
    }
    result += u'"';
  } else {
    result = aArgument;
  }
  result.replace(u'%', QStringLiteral("%%"));
  return result;
}

bool HasControlCharacter(const QString& aText) {
  for (const QChar c : aText)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

QByteArray MimePackage(const TFileTypeRegistration& aType) {
  QByteArray xml;
  QXmlStreamWriter writer(&xml);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  writer.writeStartElement(QStringLiteral("mime-info"));
  writer.writeStartElement(QStringLiteral("mime-type"));
  writer.writeAttribute(QStringLiteral("type"), aType.MimeType);
  writer.writeTextElement(QStringLiteral("comment"), aType.Comment);
  if (aType.IsXml) {
    writer.writeEmptyElement(QStringLiteral("sub-class-of"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("application/xml"));
  }
  writer.writeEmptyElement(QStringLiteral("glob"));
  writer.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + aType.Extension);
  writer.writeEndElement();
  writer.writeEndElement();
  writer.writeEndDocument();
  return xml;
}

QByteArray DesktopEntry(const TFileTypeRegistration& aType) {
  const QString text = QStringLiteral("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=") +
                       EscapeDesktopString(aType.ProgramName) + QStringLiteral("\nExec=") +
                       EscapeDesktopString(ExecArgument(aType.Program)) +
                       QStringLiteral(" %f\nMimeType=") + aType.MimeType +
                       QStringLiteral(";\nNoDisplay=true\nTerminal=false\n");
  return text.toUtf8();
}

// aText with "<type>=<id>" set in its [Default Applications] group; every
// other line unchanged.
QString SetDefaultApplication(const QString& aText, const QString& aMimeType, const QString& aDesktopId) {
  QStringList lines = aText.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString entry = aMimeType + u'=' + aDesktopId;
  const QString group = QStringLiteral("[Default Applications]");
  qsizetype start = -1;
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines.at(i).trimmed() == group) {
      start = i;
      break;
    }
  if (start < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
    lines.append(group);
    lines.append(entry);
    return lines.join(u'\n') + u'\n';
  }
  qsizetype insertAt = start + 1;
  for (qsizetype i = start + 1; i < lines.size(); ++i) {
    const QString line = lines.at(i).trimmed();
    if (line.startsWith(u'[')) break;
    if (line.section(u'=', 0, 0).trimmed() == aMimeType && line.contains(u'=')) {
      lines[i] = entry;
      return lines.join(u'\n') + u'\n';
    }
    if (!line.isEmpty()) insertAt = i + 1;
  }
  lines.insert(insertAt, entry);
  return lines.join(u'\n') + u'\n';
}

void RunUpdater(const QString& aTool, const QString& aFolder) {
  if (FindOnPath(aTool).isEmpty()) return;  // optional: not every desktop has it
  QString error;
  const int code = RunTool(aTool, {aFolder}, nullptr, &error);
  if (code != 0)
    Fail(aTool + QStringLiteral(" failed") +
             (code > 0 ? QStringLiteral(" (exit code ") + QString::number(code) + u')' : QString()),
         error);
}

}  // namespace

void RegisterFileType(const TFileTypeRegistration& aType) {
  static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]*$"));
  static const QRegularExpression mimeType(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]*/[A-Za-z0-9][A-Za-z0-9._+-]*$"));
  if (!token.match(aType.Extension).hasMatch()) Fail(QStringLiteral("bad extension"), aType.Extension);
  if (!mimeType.match(aType.MimeType).hasMatch()) Fail(QStringLiteral("bad MIME type"), aType.MimeType);
  if (!token.match(aType.DesktopId).hasMatch() || !aType.DesktopId.endsWith(QStringLiteral(".desktop")))
    Fail(QStringLiteral("bad desktop id"), aType.DesktopId);
  if (!QDir::isAbsolutePath(aType.Program) || HasControlCharacter(aType.Program))
    Fail(QStringLiteral("bad program path"), aType.Program);

  const QString data = Folder(QStandardPaths::GenericDataLocation, "XDG_DATA_HOME");
  const QString config = Folder(QStandardPaths::GenericConfigLocation, "XDG_CONFIG_HOME");
  const QString packages = data + QStringLiteral("/mime/packages");
  const QString applications = data + QStringLiteral("/applications");
  MakeFolder(packages);
  MakeFolder(applications);
  MakeFolder(config);

  QString packageName = aType.MimeType;
  packageName.replace(u'/', u'-');
  // A program registers its type at every start: when nothing changed, no
  // file is rewritten and the updaters (the slow part) do not run.
  const QString package = packages + u'/' + packageName + QStringLiteral(".xml");
  const QString desktop = applications + u'/' + aType.DesktopId;
  const bool packageChanged = WriteIfChanged(package, MimePackage(aType));
  const bool desktopChanged = WriteIfChanged(desktop, DesktopEntry(aType));

  const QString mimeApps = config + QStringLiteral("/mimeapps.list");
  QString existing;
  QFile file(mimeApps);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly))
      Fail(QStringLiteral("cannot read \"") + mimeApps + u'"', file.errorString());
    existing = QString::fromUtf8(file.readAll());
    file.close();
  }
  WriteIfChanged(mimeApps, SetDefaultApplication(existing, aType.MimeType, aType.DesktopId).toUtf8());

  const QString mime = data + QStringLiteral("/mime");
  if (packageChanged || CacheStale(mime + QStringLiteral("/mime.cache"), package))
    RunUpdater(QStringLiteral("update-mime-database"), mime);
  if (desktopChanged || CacheStale(applications + QStringLiteral("/mimeinfo.cache"), desktop))
    RunUpdater(QStringLiteral("update-desktop-database"), applications);
}

}  // namespace shell
