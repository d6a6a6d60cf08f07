#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Replaces the contents of aFileName with aData through a temporary file in
// the same folder that is then renamed over it, so no reader sees a partial
// file and a failed write leaves the old file as it was (and no temporary
// behind). Raises EFileStreamError "Cannot create file "<name>". <reason>".
void WriteFileAtomically(const QString& aFileName, const QByteArray& aData);

// The same for a file too large to hold in memory: aWrite streams into the
// temporary file; the rename happens only when aWrite returns normally and
// every write reached the disk. Whatever aWrite raises passes through, and
// the old file stays.
void WriteFileAtomically(const QString& aFileName, const std::function<void(QIODevice& aFile)>& aWrite);

// Test seam: while set, every WriteFileAtomically asks it, with the target
// name, after the temporary file is written and before the rename; true
// makes that write fail there. An empty function removes the seam.
void SetAtomicWriteFaultForTesting(std::function<bool(const QString& aFileName)> aFault);
