#include <platform/rtl/StringList.h>

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/RegularFile.h>

#include <QFile>
#include <QIODevice>

void TStrings::LoadDecoded(const QByteArray& aBytes, std::optional<TEncoding> aEncoding) {
  TEncoding encoding = TEncoding::UTF8;
  qsizetype skip = 0;
  if (aEncoding) {
    encoding = *aEncoding;
    const QByteArray preamble = EncodingPreamble(encoding);
    if (!preamble.isEmpty() && aBytes.startsWith(preamble)) {
      skip = preamble.size();
    }
  } else if (const std::optional<TEncoding> detected = DetectEncodingFromBOM(aBytes)) {
    encoding = *detected;
    skip = EncodingPreamble(encoding).size();
  } else {
    encoding = GuessEncodingWithoutBOM(aBytes);
  }
  mEncoding = encoding;
  mEncodingHadBOM = skip > 0;
  SetText(DecodeText(aBytes.mid(skip), encoding));
}

void TStrings::LoadFromBytes(const QByteArray& aBytes) { LoadDecoded(aBytes, std::nullopt); }

void TStrings::LoadFromBytes(const QByteArray& aBytes, TEncoding aEncoding) {
  LoadDecoded(aBytes, aEncoding);
}

namespace {

QByteArray ReadRest(QIODevice& aStream) {
  if (!aStream.isReadable()) {
    throw EFileStreamError(QStringLiteral("Stream read error"));
  }
  return aStream.readAll();
}

QByteArray ReadFile(const QString& aFileName) {
  // Only a regular file: a named pipe would hang the open, a device be read
  // without end.
  QFile file;
  if (QString reason; !OpenRegularFile(file, aFileName, reason)) {
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    throw EFileStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, reason));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw EFileStreamError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
  }
  return bytes;
}

void WriteAll(QIODevice& aStream, const QByteArray& aBytes) {
  if (aStream.write(aBytes) != aBytes.size()) {
    throw EFileStreamError(QStringLiteral("Stream write error"));
  }
}

}  // namespace

void TStrings::LoadFromStream(QIODevice& aStream) { LoadDecoded(ReadRest(aStream), std::nullopt); }

void TStrings::LoadFromStream(QIODevice& aStream, TEncoding aEncoding) {
  LoadDecoded(ReadRest(aStream), aEncoding);
}

void TStrings::LoadFromFile(const QString& aFileName) { LoadDecoded(ReadFile(aFileName), std::nullopt); }

void TStrings::LoadFromFile(const QString& aFileName, TEncoding aEncoding) {
  LoadDecoded(ReadFile(aFileName), aEncoding);
}

QByteArray TStrings::SaveToBytes() const {
  const TEncoding encoding = mEncoding.value_or(TEncoding::UTF8);
  const bool bom = mEncoding && mEncodingHadBOM && mWriteBOM;
  return (bom ? EncodingPreamble(encoding) : QByteArray()) + EncodeText(Text(), encoding);
}

QByteArray TStrings::SaveToBytes(TEncoding aEncoding) const {
  return (mWriteBOM ? EncodingPreamble(aEncoding) : QByteArray()) + EncodeText(Text(), aEncoding);
}

void TStrings::SaveToStream(QIODevice& aStream) const { WriteAll(aStream, SaveToBytes()); }

void TStrings::SaveToStream(QIODevice& aStream, TEncoding aEncoding) const {
  WriteAll(aStream, SaveToBytes(aEncoding));
}

void TStrings::SaveToFile(const QString& aFileName) const {
  WriteFileAtomically(aFileName, SaveToBytes());
}

void TStrings::SaveToFile(const QString& aFileName, TEncoding aEncoding) const {
  WriteFileAtomically(aFileName, SaveToBytes(aEncoding));
}
