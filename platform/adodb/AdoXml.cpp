#include "AdoXml.h"

#include "DataSet.h"
#include "OdbcTypeMap.h"
#include "RowStore.h"

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/DeviceWrite.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>

#include <QDateTime>
#include <QIODevice>
#include <QSet>

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlstring.h>
#include <libxml/xmlwriter.h>

#include <memory>

namespace {

const char kSchemaNs[] = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
const char kDataTypeNs[] = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
const char kRowsetNs[] = "urn:schemas-microsoft-com:rowset";

struct TWriterDeleter {
  void operator()(xmlTextWriter* aWriter) const { xmlFreeTextWriter(aWriter); }
};

// The text writer's sink: the device, with the first failure kept so it can
// be raised after libxml2 unwinds.
struct TSink {
  QIODevice* Device;
  QString Error;
};

int WriteToDevice(void* aContext, const char* aBuffer, int aLength) {
  auto* sink = static_cast<TSink*>(aContext);
  if (!WriteFully(*sink->Device, QByteArrayView(aBuffer, aLength))) {
    if (sink->Error.isEmpty()) sink->Error = sink->Device->errorString();
    return -1;
  }
  return aLength;
}

int CloseDevice(void*) { return 0; }

// An XML 1.0 name without a colon (the row's attributes live in no namespace).
bool IsXmlName(const QString& aName) {
  if (aName.isEmpty()) return false;
  const QByteArray utf8 = aName.toUtf8();
  if (xmlValidateNCName(reinterpret_cast<const xmlChar*>(utf8.constData()), 0) != 0) return false;
  // Names beginning "xml" are reserved.
  return !aName.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

struct TTypeInfo {
  const char* Type;
  const char* DbType = nullptr;  // rs:dbtype
  int MaxLength = 0;             // 0: the column's size
  bool Fixed = false;
};

TTypeInfo TypeInfo(const TColumnDef& aColumn) {
  switch (aColumn.Type) {
    case adTinyInt: return {"i1", nullptr, 1, true};
    case adUnsignedTinyInt: return {"ui1", nullptr, 1, true};
    case adSmallInt: return {"i2", nullptr, 2, true};
    case adUnsignedSmallInt: return {"ui2", nullptr, 2, true};
    case adInteger: return {"int", nullptr, 4, true};
    case adUnsignedInt: return {"ui4", nullptr, 4, true};
    case adBigInt: return {"i8", nullptr, 8, true};
    case adUnsignedBigInt: return {"ui8", nullptr, 8, true};
    case adSingle: return {"r4", nullptr, 4, true};
    case adDouble: return {"float", nullptr, 8, true};
    case adCurrency: return {"i8", "currency", 8, true};
    case adDecimal:
    case adNumeric:
    case adVarNumeric: return {"number", "numeric", 19, true};
    case adBoolean: return {"boolean", nullptr, 2, true};
    case adDBDate: return {"date", nullptr, 6, true};
    case adDBTime: return {"time", nullptr, 6, true};
    case adDate:
    case adDBTimeStamp:
    case adFileTime:
    case adDBFileTime: return {"dateTime", "timestamp", 16, true};
    case adGUID: return {"uuid", nullptr, 16, true};
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return {"bin.hex"};
    default: return {"string"};
  }
}

class TXmlOut {
public:
  explicit TXmlOut(QIODevice& aDevice) : mSink{&aDevice, QString()} {
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(WriteToDevice, CloseDevice, &mSink, nullptr);
    if (!buffer) throw EOutOfMemory(QStringLiteral("Cannot create the XML output buffer"));
    mWriter.reset(xmlNewTextWriter(buffer));  // owns the buffer from here
    if (!mWriter) {
      xmlOutputBufferClose(buffer);
      throw EOutOfMemory(QStringLiteral("Cannot create the XML writer"));
    }
  }

  void Start(const char* aName) { Check(xmlTextWriterStartElement(mWriter.get(), X(aName))); }
  void End() { Check(xmlTextWriterEndElement(mWriter.get())); }
  void Attr(const char* aName, const char* aValue) {
    Check(xmlTextWriterWriteAttribute(mWriter.get(), X(aName), X(aValue)));
  }
  void Attr(const char* aName, const QString& aValue) { Attr(aName, aValue.toUtf8().constData()); }
  void Attr(const QByteArray& aName, const QString& aValue) { Attr(aName.constData(), aValue); }
  void Text(const char* aText) { Check(xmlTextWriterWriteString(mWriter.get(), X(aText))); }
  void Finish() {
    Check(xmlTextWriterEndDocument(mWriter.get()));
    Check(xmlTextWriterFlush(mWriter.get()));
    mWriter.reset();  // closes the buffer: the last bytes reach the device
    if (!mSink.Error.isEmpty()) Fail();
  }

private:
  static const xmlChar* X(const char* aText) { return reinterpret_cast<const xmlChar*>(aText); }
  void Check(int aResult) {
    if (aResult < 0) Fail();
  }
  [[noreturn]] void Fail() {
    throw EInOutError(QStringLiteral("Cannot write the XML data: %1")
                          .arg(mSink.Error.isEmpty() ? QStringLiteral("writer error") : mSink.Error),
                      101);
  }

  TSink mSink;
  std::unique_ptr<xmlTextWriter, TWriterDeleter> mWriter;
};

QString CellText(const TRowStore& aRows, int aColumn, int aRow) {
  switch (aRows.Column(aColumn).Kind) {
    case TCellKind::Int64: return QString::number(aRows.Int(aColumn, aRow));
    case TCellKind::Double: return FloatToStrInvariant(aRows.Double(aColumn, aRow));
    case TCellKind::Text: return aRows.Text(aColumn, aRow);
    case TCellKind::Bytes: return QString::fromLatin1(aRows.Bytes(aColumn, aRow).toHex());
    case TCellKind::Bool: return aRows.Int(aColumn, aRow) ? QStringLiteral("True") : QStringLiteral("False");
    case TCellKind::Date: return aRows.Value(aColumn, aRow).toDate().toString(Qt::ISODate);
    case TCellKind::Time: return aRows.Value(aColumn, aRow).toTime().toString(QStringLiteral("HH:mm:ss"));
    case TCellKind::DateTime: {
      const QDateTime value = aRows.Value(aColumn, aRow).toDateTime();
      const std::int32_t finer = aRows.SubMilliseconds(aColumn, aRow);
      if (finer != 0) {
        // Every digit the server gave: XML dateTime takes any number.
        QString fraction = QStringLiteral("%1").arg(value.time().msec() * 1000000LL + finer, 9, 10, QChar(u'0'));
        while (fraction.endsWith(u'0')) fraction.chop(1);
        return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + fraction;
      }
      return value.toString(value.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
  }
  return QString();
}

}  // namespace

void WriteAdoXml(TADODataSet& aDataSet, QIODevice& aDevice) {
  const TRowStore* rows = aDataSet.Rows();
  if (!rows) throw EADOError(QStringLiteral("Cannot save a closed dataset"));

  // Attribute names: the field's own when it is an XML name and not taken.
  QList<QByteArray> names;
  QSet<QString> taken;
  for (int c = 0; c < rows->ColumnCount(); ++c)
    if (IsXmlName(rows->Column(c).Name)) taken.insert(rows->Column(c).Name.toLower());
  QSet<QString> used;
  for (int c = 0; c < rows->ColumnCount(); ++c) {
    QString name = rows->Column(c).Name;
    if (!IsXmlName(name) || used.contains(name.toLower())) {
      int n = c;
      do name = QStringLiteral("c%1").arg(n++);
      while (taken.contains(name) || used.contains(name));
    }
    used.insert(name.toLower());
    names.append(name.toUtf8());
  }

  TXmlOut out(aDevice);
  out.Start("xml");
  out.Attr("xmlns:s", kSchemaNs);
  out.Attr("xmlns:dt", kDataTypeNs);
  out.Attr("xmlns:rs", kRowsetNs);
  out.Attr("xmlns:z", "#RowsetSchema");
  out.Start("s:Schema");
  out.Attr("id", "RowsetSchema");
  out.Start("s:ElementType");
  out.Attr("name", "row");
  out.Attr("content", "eltOnly");
  for (int c = 0; c < rows->ColumnCount(); ++c) {
    const TColumnDef& column = rows->Column(c);
    const TTypeInfo type = TypeInfo(column);
    out.Start("s:AttributeType");
    out.Attr("name", QString::fromUtf8(names[c]));
    if (names[c] != column.Name.toUtf8()) out.Attr("rs:name", column.Name);
    out.Attr("rs:number", QString::number(c + 1));
    if (column.Attributes & adFldIsNullable) out.Attr("rs:nullable", "true");
    out.Start("s:datatype");
    out.Attr("dt:type", type.Type);
    if (type.DbType) out.Attr("rs:dbtype", type.DbType);
    const int maxLength = type.MaxLength ? type.MaxLength : column.Size;
    if (maxLength > 0) out.Attr("dt:maxLength", QString::number(maxLength));
    if (column.Precision > 0) out.Attr("rs:precision", QString::number(column.Precision));
    if (column.Kind == TCellKind::Text && IsDecimalAdoType(column.Type))
      out.Attr("rs:scale", QString::number(column.Scale));
    if (type.Fixed) out.Attr("rs:fixedlength", "true");
    if (!(column.Attributes & adFldIsNullable)) out.Attr("rs:maybenull", "false");
    out.End();  // s:datatype
    out.End();  // s:AttributeType
  }
  out.Start("s:extends");
  out.Attr("type", "rs:rowbase");
  out.End();
  out.End();  // s:ElementType
  out.End();  // s:Schema

  out.Start("rs:data");
  for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
    const int row = aDataSet.CurrentRow();
    out.Start("z:row");
    for (int c = 0; c < rows->ColumnCount(); ++c)
      if (!rows->IsNull(c, row)) out.Attr(names[c], CellText(*rows, c, row));
    out.End();
  }
  out.End();  // rs:data
  out.End();  // xml
  out.Finish();
  aDataSet.First();
}

void SaveAdoXml(TADODataSet& aDataSet, const QString& aFileName) {
  WriteFileAtomically(aFileName, [&](QIODevice& aFile) { WriteAdoXml(aDataSet, aFile); });
}
