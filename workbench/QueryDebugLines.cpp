/*
 * Renders an ADO connection and an ADO data set as lines of component text. Each ComponentToText
 * overload emits an "object Name: Type" header, one indented "Name = value" line per property and
 * a closing "end". The anonymous-namespace helpers turn booleans and the cursor and lock enums
 * into their component spellings. Every free-text value passes through ComponentTextString, which
 * quotes it and writes control characters as #n. The data set's parameters form a nested
 * collection between < and >, and each item is closed by its own end line.
 */
#include "QueryDebugLines.h"

#include <foundation/qvSqlConst.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>

namespace {

QString Bool(bool aValue) { return aValue ? QStringLiteral("True") : QStringLiteral("False"); }

// Only adUseServer maps to clUseServer; every other value, including one outside the enum, prints
// as clUseClient.
QString CursorLocationName(CursorLocationEnum aValue) {
  return aValue == adUseServer ? QStringLiteral("clUseServer") : QStringLiteral("clUseClient");
}

QString CursorTypeName(CursorTypeEnum aValue) {
  switch (aValue) {
    case adOpenForwardOnly: return QStringLiteral("ctOpenForwardOnly");
    case adOpenKeyset: return QStringLiteral("ctKeyset");
    case adOpenDynamic: return QStringLiteral("ctDynamic");
    case adOpenStatic: return QStringLiteral("ctStatic");
  }
  // Reached only when the switch matched none of the four cursor types, so an unexpected value
  // still yields a name instead of an empty string.
  return QStringLiteral("ctUnspecified");
}

QString LockTypeName(LockTypeEnum aValue) {
  switch (aValue) {
    case adLockReadOnly: return QStringLiteral("ltReadOnly");
    case adLockPessimistic: return QStringLiteral("ltPessimistic");
    case adLockOptimistic: return QStringLiteral("ltOptimistic");
    case adLockBatchOptimistic: return QStringLiteral("ltBatchOptimistic");
  }
  // Reached only when the value is none of the four lock types handled above.
  return QStringLiteral("ltUnspecified");
}

// The two leading blanks put a property one level inside its object line; parameter item lines
// build their own deeper indent instead of using this.
QString Property(const QString& aName, const QString& aValue) {
  return QStringLiteral("  ") + aName + QStringLiteral(" = ") + aValue;
}

}  // namespace

// Quoted runs alternate with #n codes, for example a'b<TAB>c becomes 'a''b'#9'c': the tab closes
// the open run, and c opens a new one.
QString ComponentTextString(const QString& aText) {
  // The loop would produce nothing for empty text, so the empty literal is returned explicitly.
  if (aText.isEmpty()) return QStringLiteral("''");
  QString result;
  bool quoted = false;
  for (const QChar c : aText) {
    // Any code below 32 closes the open quoted run first, so the #n code stands outside the
    // quotes.
    if (c.unicode() < 32) {
      if (quoted) result += u'\'';
      quoted = false;
      result += u'#' + QString::number(c.unicode());
      continue;
    }
    if (!quoted) result += u'\'';
    quoted = true;
    result += c;
    // A quote inside a run is doubled; it never starts or ends a run by itself.
    if (c == u'\'') result += u'\'';
  }
  // Closes the last run; text made only of control characters stays unquoted, for example CR LF
  // gives #13#10.
  if (quoted) result += u'\'';
  return result;
}

// The connection object does not supply its own name here, so the caller passes the one the data
// set's Connection line will refer to.
QStringList ComponentToText(const TADOConnection& aConnection, const QString& aName) {
  return {QStringLiteral("object ") + aName + QStringLiteral(": TADOConnection"),
          Property(QStringLiteral("CommandTimeout"), QString::number(aConnection.CommandTimeout())),
          Property(QStringLiteral("Connected"), Bool(aConnection.Connected())),
          Property(QStringLiteral("ConnectionString"),
                   ComponentTextString(MaskConnectionString(aConnection.ConnectionString()))),
          Property(QStringLiteral("ConnectionTimeout"), QString::number(aConnection.ConnectionTimeout())),
          Property(QStringLiteral("CursorLocation"), CursorLocationName(aConnection.CursorLocation())),
          Property(QStringLiteral("LoginPrompt"), Bool(aConnection.LoginPrompt())),
          QStringLiteral("end")};
}

QStringList ComponentToText(const TADODataSet& aDataSet, const QString& aConnectionName) {
  // An unnamed data set is printed as ADODataSet so the object line never has an empty name.
  const QString name = aDataSet.Name().isEmpty() ? QStringLiteral("ADODataSet") : aDataSet.Name();
  QStringList lines{QStringLiteral("object ") + name + QStringLiteral(": TADODataSet"),
                    Property(QStringLiteral("Connection"), aConnectionName),
                    Property(QStringLiteral("CursorLocation"), CursorLocationName(aDataSet.CursorLocation())),
                    Property(QStringLiteral("CursorType"), CursorTypeName(aDataSet.CursorType())),
                    Property(QStringLiteral("LockType"), LockTypeName(aDataSet.LockType())),
                    Property(QStringLiteral("CommandText"), ComponentTextString(aDataSet.CommandText())),
                    Property(QStringLiteral("CommandTimeout"), QString::number(aDataSet.CommandTimeout())),
                    Property(QStringLiteral("Filter"), ComponentTextString(aDataSet.Filter())),
                    Property(QStringLiteral("Filtered"), Bool(aDataSet.Filtered())),
                    Property(QStringLiteral("ParamCheck"), Bool(aDataSet.ParamCheck()))};
  // An empty parameter list prints as <>; otherwise < opens the list, and the last item's end>
  // closes it.
  const TParameters& parameters = aDataSet.Parameters();
  if (parameters.Count() == 0) {
    lines << Property(QStringLiteral("Parameters"), QStringLiteral("<>"));
  } else {
    lines << Property(QStringLiteral("Parameters"), QStringLiteral("<"));
    for (int i = 0; i < parameters.Count(); ++i) {
      const TParameter& parameter = parameters[i];
      lines << QStringLiteral("    item")
            << QStringLiteral("      Name = ") + ComponentTextString(parameter.Name())
            << QStringLiteral("      DataType = ft") + FieldTypeName(parameter.DataType())
            << QStringLiteral("      Value = ") +
                   (parameter.Value().isNull() ? QStringLiteral("Null")
                                               : ComponentTextString(parameter.Value().toString()));
      // With two parameters the first item ends with "    end" and the second with "    end>".
      lines << (i + 1 < parameters.Count() ? QStringLiteral("    end") : QStringLiteral("    end>"));
    }
  }
  // Closes the object line; it is appended after the parameters so the collection stays inside the
  // object.
  lines << QStringLiteral("end");
  return lines;
}
