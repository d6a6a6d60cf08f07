#pragma once

#include <QString>
#include <QStringList>

// The record log: every document a save or delete sends is kept under the
// per-user data folder, in RecordProcessing/<state>/DERecord*.xml (mode
// 0600, written atomically: never an empty or partial file). The states:
//
//   Pending   written before the document is sent, and held (locked) by the
//             program while it waits for the answer;
//   Success   the server stored it;
//   Fail      the server did not store it;
//   Unknown   the answer was lost and what the server holds could not tell,
//             or the program ended (killed, crashed, power cut) before the
//             answer came.
//
// A Pending file moves, never copied, to the state its answer settles: a
// program killed in between leaves it in Pending, and the next start moves
// it to Unknown and names it to the clerk (RecoverUnsettledRecords).
//
// Locking: each Pending file DERecord*.xml has a lock file beside it,
// DERecord*.xml.lock, which its writer creates and locks (flock) before the
// document is written and releases only after the document has left
// Pending. So a Pending document whose lock can be taken has no live
// writer, whichever copy of the program looks; the lock files of writers
// killed before their document was written stay behind, empty and harmless.

enum class TDERecordLog {
  Success,  // the server stored it
  Fail,     // the server did not store it
  Unknown,  // the reply was lost and the server's record could not tell
};

// RecordProcessing/<state> of the per-user data folder, without creating it.
QString DERecordLogFolder(const QString& aState);

// One document of the record log from before it is sent until its answer
// settles it.
class TDERecordLogEntry {
public:
  // Writes aXML to Pending (indented with aIndent) and holds it. Raises
  // when it cannot be written; nothing is then left in Pending.
  TDERecordLogEntry(const QString& aXML, bool aIndent);
  // Lets go of the document where it is (still Pending when it was not
  // settled: the next start finds it).
  ~TDERecordLogEntry();
  TDERecordLogEntry(const TDERecordLogEntry&) = delete;
  TDERecordLogEntry& operator=(const TDERecordLogEntry&) = delete;

  // The Pending file.
  QString FileName() const { return mFile; }
  // Moves the document to the folder of aOutcome; returns its new path.
  // Raises when it cannot (it then stays in Pending, held until this
  // entry goes).
  QString Settle(TDERecordLog aOutcome);

private:
  QString mFile;
  int mLock = -1;
};

// Writes aXML straight into the folder of aOutcome (when no Pending copy
// could be written before the send); returns the file. Raises when it
// cannot, leaving nothing behind.
QString WriteRecordLog(const QString& aXML, bool aIndent, TDERecordLog aOutcome);

// Moves every Pending document that no running program holds to Unknown
// and returns the new paths (oldest first); a document that cannot be
// moved is named where it is. Never raises: a record log that cannot be
// read gives nothing.
QStringList RecoverUnsettledRecords();
