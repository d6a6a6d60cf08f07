#include "DERecordLog.h"

#include "DESettings.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvFiles.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/AtomicFile.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kPending = QStringLiteral("Pending");
const QString kLockSuffix = QStringLiteral(".lock");

QString StateName(TDERecordLog aOutcome) {
  switch (aOutcome) {
    case TDERecordLog::Success: return QStringLiteral("Success");
    case TDERecordLog::Fail: return QStringLiteral("Fail");
    case TDERecordLog::Unknown: return QStringLiteral("Unknown");
  }
  return QStringLiteral("Unknown");
}

// RecordProcessing/<state>, made private.
QString MadeFolder(const QString& aState) {
  const QString base = DEUserDataFolder() + QStringLiteral("/RecordProcessing");
  folders::EnsurePrivateFolder(base);
  const QString folder = base + QLatin1Char('/') + aState;
  folders::EnsurePrivateFolder(folder);
  return folder;
}

QString SystemText(int aErrno) { return QString::fromLocal8Bit(std::strerror(aErrno)); }

void SaveDocument(const QString& aXML, const QString& aFile, bool aIndent) {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, aXML);
  // A record holds what the clerk typed about people: private from the
  // first byte.
  TqvXmlDom::Save(document, aFile, aIndent, TFileAccess::Private);
}

// Moves aFile into aFolder under its own name (another free name when that
// is taken); returns the new path.
QString MoveInto(const QString& aFile, const QString& aFolder) {
  const QFileInfo info(aFile);
  QString target = aFolder + QLatin1Char('/') + info.fileName();
  if (QFileInfo::exists(target)) target = CreateUniqueFileName(info.completeBaseName(), QStringLiteral("xml"), false, aFolder, false);
  // rename(2), never a copy: the document is in one place or the other.
  if (::rename(QFile::encodeName(aFile).constData(), QFile::encodeName(target).constData()) != 0)
    throw EqvException(QStringLiteral("Cannot move \"%1\" to \"%2\": %3").arg(aFile, aFolder, SystemText(errno)));
  return target;
}

}  // namespace

QString DERecordLogFolder(const QString& aState) {
  return DEUserDataPath() + QStringLiteral("/RecordProcessing/") + aState;
}

TDERecordLogEntry::TDERecordLogEntry(const QString& aXML, bool aIndent) {
  const QString folder = MadeFolder(kPending);
  // A name no other writer takes: the time of sending and a random part,
  // claimed by creating its lock file exclusively.
  for (int attempt = 0; mLock < 0; ++attempt) {
    const QString name =
        QStringLiteral("DERecord_%1_%2.xml")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")),
                 QString::number(QRandomGenerator::global()->bounded(0x1000000), 16).toUpper().rightJustified(6, u'0'));
    mFile = folder + QLatin1Char('/') + name;
    const QByteArray lock = QFile::encodeName(mFile + kLockSuffix);
    mLock = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mLock >= 0) break;
    if (errno != EEXIST || attempt >= 100)
      throw EqvException(QStringLiteral("Cannot create \"%1\": %2").arg(mFile + kLockSuffix, SystemText(errno)));
  }
  try {
    if (::flock(mLock, LOCK_EX) != 0)
      throw EqvException(QStringLiteral("Cannot lock \"%1\": %2").arg(mFile + kLockSuffix, SystemText(errno)));
    SaveDocument(aXML, mFile, aIndent);
  } catch (...) {
    ::unlink(QFile::encodeName(mFile + kLockSuffix).constData());
    ::close(mLock);
    throw;
  }
}

TDERecordLogEntry::~TDERecordLogEntry() {
  // Unlocked, a document still in Pending belongs to no live program.
  if (mLock >= 0) ::close(mLock);
}

QString TDERecordLogEntry::Settle(TDERecordLog aOutcome) {
  const QString target = MoveInto(mFile, MadeFolder(StateName(aOutcome)));
  ::unlink(QFile::encodeName(mFile + kLockSuffix).constData());
  ::close(mLock);
  mLock = -1;
  mFile = target;
  return target;
}

QString WriteRecordLog(const QString& aXML, bool aIndent, TDERecordLog aOutcome) {
  const QString folder = MadeFolder(StateName(aOutcome));
  const QString file = CreateUniqueFileName(QStringLiteral("DERecord"), QStringLiteral("xml"), false, folder, false);
  SaveDocument(aXML, file, aIndent);
  return file;
}

QStringList RecoverUnsettledRecords() {
  QStringList found;
  try {
    const QString pending = DERecordLogFolder(kPending);
    const QStringList names = QDir(pending).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
      const QString file = pending + QLatin1Char('/') + name;
      const QByteArray lockName = QFile::encodeName(file + kLockSuffix);
      const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);  // its writer is still waiting for the answer
        continue;
      }
      QString where = file;
      try {
        where = MoveInto(file, MadeFolder(StateName(TDERecordLog::Unknown)));
      } catch (const std::exception&) {
        // It stays where it is; the clerk is told that place.
      }
      if (lock >= 0) {
        if (where != file) ::unlink(lockName.constData());
        ::close(lock);
      }
      found.append(where);
    }
  } catch (const std::exception&) {
    // No record log to read.
  }
  return found;
}
