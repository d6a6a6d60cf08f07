// The schema helpers of TqvConnection: table names, summaries, column and
// index descriptions, field checks and typed parameters from text.

#include "qvConnection.h"

#include "qvFieldInfo.h"
#include "qvSqlFunc.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLocaleInfo.h>
#include <foundation/qvStrings.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

namespace {

// A list of aCount null variants; OpenSchema treats each null position as a restriction left
// unset.
QVariantList Unassigned(int aCount) { return QVariantList(aCount, QVariant()); }
// An empty text becomes an unset restriction, so an empty name restricts nothing rather than
// matching only empty names.
QVariant OrUnassigned(const QString& aText) { return aText.isEmpty() ? QVariant() : QVariant(aText); }

// A name part without its double quotes (doubled quotes undone).
QString Unquote(const QString& aPart) {
  const QString part = aPart.trimmed();
  // Only a part that both starts and ends with a double quote is dequoted, and the size check
  // keeps a lone `"` from counting as both ends; a part such as `"abc` stays as written.
  if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"') return AnsiDequotedStr(part, u'"');
  return part;
}

// A name part as the server stores it: quoted text as it stands, a plain
// name folded as the server folds unquoted identifiers.
QString StoredName(const QString& aPart, int aServerType) {
  const QString part = aPart.trimmed();
  // Example: `"MyTable"` gives MyTable on every server; plain MyTable gives mytable on PostgreSQL,
  // MYTABLE on Oracle and DB2, and MyTable on any other family.
  if (part.size() >= 2 && part.front() == u'"' && part.back() == u'"') return Unquote(part);
  if (IsPGSQLServerType(aServerType)) return part.toLower();
  if (IsOracleServerType(aServerType) || IsDB2ServerType(aServerType)) return part.toUpper();
  return part;
}

QString FieldText(TADODataSet& aData, const char* aName) {
  return aData.FieldByName(QString::fromLatin1(aName)).AsString();
}

bool HasLower(const QString& aText) {
  for (QChar c : aText)
    if (c.isLower()) return true;
  return false;
}

bool HasUpper(const QString& aText) {
  for (QChar c : aText)
    if (c.isUpper()) return true;
  return false;
}

// Keeps a hint that many fields trigger from being listed more than once.
void AddOnce(TStrings& aList, const QString& aLine) {
  if (aList.IndexOf(aLine) < 0) aList.Add(aLine);
}

}  // namespace

void TqvConnection::GetTableNames(TStrings& aTableNames) {
  try {
    TADODataSet data;
    try {
      // Four unset restrictions fetch every table row of every catalog and schema; the type filter
      // is applied row by row below.
      OpenSchema(adSchemaTables, Unassigned(4), QVariant(), data);
    } catch (const std::exception& e) {
      // An open failure is chained twice: first as "OpenSchema", then inside "GetTableNames" by
      // the outer handler.
      throw EqvConnection(QStringLiteral("OpenSchema"), &e);
    }
    aTableNames.BeginUpdate();
    // The guard pairs BeginUpdate with EndUpdate, so the list leaves update mode even when reading
    // a row raises.
    struct TEnd {
      TStrings& List;
      ~TEnd() { List.EndUpdate(); }
    } end{aTableNames};
    // Cleared only after the rowset opened, so a failed open leaves aTableNames as it was.
    aTableNames.Clear();
    for (data.First(); !data.Eof(); data.Next()) {
      // While gAllowedTableTypes is null (before qvConnectionInitialization or after
      // qvConnectionFinalization), no row is skipped; otherwise a row whose TABLE_TYPE is not
      // listed is left out.
      if (gAllowedTableTypes && gAllowedTableTypes->IndexOf(FieldText(data, "TABLE_TYPE")) < 0) continue;
      const QString schema = FieldText(data, "TABLE_SCHEMA");
      const QString name = FieldText(data, "TABLE_NAME");
      // Example: schema dbo and name Orders give "dbo.Orders"; an empty schema gives "Orders".
      aTableNames.Add(schema.isEmpty() ? name : schema + u'.' + name);
    }
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("GetTableNames"), &e);
  }
}

std::unique_ptr<TStringList> TqvConnection::AllocSummary(bool aIncludeCounts, const QString& aLinePrefix) {
  auto result = std::make_unique<TStringList>();
  try {
    TStringList names;
    GetTableNames(names);
    // Sorted before counting, so the summary lines follow sorted name order rather than the
    // provider's.
    names.Sort();
    for (int i = 0; i < names.Count(); ++i) {
      const QString name = names[i];
      if (!aIncludeCounts) {
        result->Add(name);
        continue;
      }
      // Quoted part by part: a catalog name is data, never SQL.
      const qsizetype dot = name.indexOf(u'.');
      // Split at the first dot only: "dbo.Orders" is quoted as two parts joined by '.', and a name
      // without a dot is quoted whole.
      const QString quoted = dot < 0 ? QuoteIdentifier(name, FSQLServerType)
                                     : QuoteIdentifier(name.left(dot), FSQLServerType) + u'.' +
                                           QuoteIdentifier(name.mid(dot + 1), FSQLServerType);
      try {
        TADODataSet data(FADOConnection);
        data.SetParamCheck(false);
        data.SetCommandTimeout(FTimeout);
        // ApplyReplacements runs on the finished statement, after the names were quoted.
        data.SetCommandText(ApplyReplacements(Format(QStringLiteral("SELECT Count(1) FROM %s"), {quoted})));
        data.Open();
        // A negative RecordCount means the provider cannot tell the count; this line is written
        // without aLinePrefix, unlike the count and failure lines.
        if (data.RecordCount() < 0) {
          result->Add(Format(QStringLiteral("%s (?)"), {name}));
        } else {
          // A result set with no row counts as 0.
          const qint64 count = data.IsEmpty() ? 0 : data.Fields(0).AsLargeInt();
          result->Add(aLinePrefix + name + QStringLiteral(" (") + QString::number(count) + u')');
        }
      } catch (const std::exception& e) {
        // A failure on one table goes onto that table's line and the loop continues; only a
        // failure outside this block, such as in GetTableNames, ends the whole summary.
        result->Add(Format(QStringLiteral("%s%s (%s)"), {aLinePrefix, name, ExceptionSimpleFormat(&e, false)}));
      }
    }
  } catch (const std::exception& e) {
    // The cause is flattened into the message text, so the raised exception carries no chained
    // cause.
    throw EqvConnection(QStringLiteral("AllocSummary: ") + ExceptionSimpleFormat(&e, false));
  }
  return result;
}

std::unique_ptr<TqvFieldInfoList> TqvConnection::AllocFieldInfo(const QString& aTableName) {
  auto result = std::make_unique<TqvFieldInfoList>();
  try {
    TADODataSet data(FADOConnection);
    // A sub-query may hold "?" or ":" of its own: the text goes as written.
    data.SetParamCheck(false);
    // The whole name goes through BracketIdentifier, unlike AllocSummary, which quotes each part
    // separately.
    QString sql = QStringLiteral("SELECT * FROM ") + BracketIdentifier(aTableName, FSQLServerType);
    // A parenthesised sub-query is a derived table in FROM and needs an alias; "a" is the alias
    // given here.
    if (aTableName.startsWith(u'(')) sql += QStringLiteral(" a ");
    // The condition 1=0 matches no row, so opening fetches only the column descriptions.
    data.SetCommandText(sql + QStringLiteral(" WHERE (1=0)"));
    data.Open();
    for (int i = 0; i < data.FieldCount(); ++i) {
      const TField& field = data.Fields(i);
      const TFieldType type = ADODataTypeToFieldType(field.Type(), true);
      // For exact decimals the scale goes into the size slot, and every other type stores its
      // defined size; SetParameterValue reads that slot back as the numeric scale.
      const bool exact = type == ftBCD || type == ftFMTBcd;
      result->AddObject(field.FieldName(),
                        std::make_unique<TqvFieldInfo>(field.FieldName(), field.Attributes(), type, field.FieldNo(),
                                                       field.Precision(), field.Required(),
                                                       exact ? field.NumericScale() : field.DefinedSize()));
    }
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("AllocFieldDefs"), &e);
  }
  return result;
}

std::unique_ptr<TStringList> TqvConnection::AllocIndexList(const QString& aSchemaName, const QString& aTableName) {
  auto result = std::make_unique<TStringList>();
  // Failures here are not wrapped: OpenSchema's own EqvConnection reaches the caller unchanged.
  TADODataSet data;
  // Bare names: the rowset matches names exactly, so a bracketed name would
  // find nothing.
  OpenSchema(adSchemaIndexes,
             {QVariant(), OrUnassigned(aSchemaName), QVariant(), QVariant(), OrUnassigned(aTableName)}, QVariant(),
             data);
  // The sort keeps each index's rows together and puts its columns in key order, which the
  // grouping loop below depends on.
  data.SetSort(QStringLiteral("INDEX_NAME,ORDINAL_POSITION"));
  QString current;
  QStringList columns;
  // Writes the collected index as one name=columns line; before the first row, current is empty
  // and nothing is written.
  auto flush = [&] {
    if (!current.isEmpty()) result->SetValues(current, columns.join(u','));
  };
  // Example: rows IX_A/1/Col1, IX_A/2/Col2 and PK/1/Id give "IX_A=Col1,Col2" and "PK=Id".
  for (data.First(); !data.Eof(); data.Next()) {
    const QString index = FieldText(data, "INDEX_NAME");
    if (index != current) {
      flush();
      current = index;
      columns.clear();
    }
    columns.append(FieldText(data, "COLUMN_NAME"));
  }
  // The last index is written here, because no later change of name triggers its flush.
  flush();
  return result;
}

TFieldType TqvConnection::GetFieldDataType(const QString& aTableName, const QString& aFieldName) {
  try {
    // The name splits at '.', with '"' passed as the quote character; for a bare "Orders" the
    // second part is empty, so the whole text serves as the table name.
    const QString schemaPart = SafeGetnParameter(aTableName, QStringLiteral("."), 1, u'"');
    const QString tablePart = SafeGetnParameter(aTableName, QStringLiteral("."), 2, u'"');
    const bool qualified = !tablePart.isEmpty();
    // The cache is keyed by aTableName exactly as passed, so differently written names of one
    // table get separate entries and separate reads.
    int index = FSchemaTypeCache->IndexOf(aTableName);
    if (index < 0) {
      auto columns = std::make_unique<TStringList>();
      TStringList* list = columns.get();
      // The entry is added before the read and owns the column list; list keeps pointing at it
      // because only ownership moved.
      index = FSchemaTypeCache->AddObject(aTableName, std::move(columns));
      try {
        TADODataSet data;
        OpenSchema(adSchemaColumns,
                   {QVariant(), qualified ? QVariant(StoredName(schemaPart, FSQLServerType)) : QVariant(),
                    StoredName(qualified ? tablePart : aTableName, FSQLServerType), QVariant()},
                   QVariant(), data);
        for (data.First(); !data.Eof(); data.Next())
          list->Add(FieldText(data, "COLUMN_NAME") + u'=' + FieldText(data, "DATA_TYPE"));
      } catch (...) {
        // A failed read must not leave an empty entry that hides the columns later.
        FSchemaTypeCache->Delete(index);
        throw;
      }
    }
    const auto* list = static_cast<const TStringList*>(FSchemaTypeCache->Objects(index));
    // Lines are COLUMN_NAME=DATA_TYPE; a column not in the list gives "", read as 0, which the
    // header documents as ftUnknown.
    const int adoType = StrToIntDef(list->Values(aFieldName), 0);
    return ADODataTypeToFieldType(adoType, false);
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("GetFieldDataType"), &e);
  }
}

bool TqvConnection::IsValidSQLFieldName(const QString& iFieldName) {
  // Compares UTF-16 code units with ASCII ranges, so "Name_1" passes, "Größe" fails, and "" passes
  // because the loop never runs.
  for (QChar c : iFieldName) {
    const char16_t u = c.unicode();
    if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
      return false;
  }
  return true;
}

void TqvConnection::ValidateFields(const TStrings& aFieldList, TStrings& aErrorStrings) {
  const bool pg = IsPGSQLServerType(FSQLServerType);
  // One data set is reused: the Columns rowset is reopened only when catalog, schema or table
  // differs from the previous line, so consecutive fields of one table share one read.
  TADODataSet data;
  bool first = true;
  QString lastCatalog, lastSchema, lastTable;
  for (int i = 0; i < aFieldList.Count(); ++i) {
    // Example: the line "F=dbo.Orders,Id" gives qualified "dbo.Orders" and column "Id".
    const QString value = aFieldList.ValueFromIndex(i);
    const QString qualified = SafeGetnParameter(value, QStringLiteral(","), 1, u'"');
    QString column = Unquote(SafeGetnParameter(value, QStringLiteral(","), 2, u'"'));
    QStringList parts;
    // At most three dot parts are read; an empty part ends the reading, so "a..b" keeps only "a".
    for (int p = 1; p <= 3; ++p) {
      const QString part = SafeGetnParameter(qualified, QStringLiteral("."), p, u'"');
      if (part.isEmpty()) break;
      parts.append(Unquote(part));
    }
    QString catalog, schema, table;
    if (parts.size() >= 3) {
      catalog = parts[0];
      schema = parts[1];
      table = parts[2];
    } else if (parts.size() == 2) {
      schema = parts[0];
      table = parts[1];
    } else if (!parts.isEmpty()) {
      table = parts[0];
    }
    // The case hints judge the names as written.
    const QString writtenSchema = schema, writtenTable = table;
    // On PostgreSQL every name is lowered, including names that were written in quotes.
    if (pg) {
      catalog = catalog.toLower();
      schema = schema.toLower();
      table = table.toLower();
      column = column.toLower();
    }
    // first forces the initial open even when the first line's names are all empty and so equal
    // the empty last* values.
    if (first || catalog != lastCatalog || schema != lastSchema || table != lastTable) {
      first = false;
      lastCatalog = catalog;
      lastSchema = schema;
      lastTable = table;
      try {
        OpenSchema(adSchemaColumns, {OrUnassigned(catalog), OrUnassigned(schema), OrUnassigned(table), QVariant()},
                   QVariant(), data);
      } catch (const std::exception& e) {
        throw EqvConnection(Format(QStringLiteral("OpenSchema( siColumns, [%s, %s, %s, U],E, aDataSet ) \"%s\""),
                                   {catalog, schema, table, ExceptionMessage(e)}));
      }
    }
    // A column name with other characters is skipped silently, with no message.
    if (!IsValidSQLFieldName(column)) continue;

    bool catalogFound = false, schemaFound = false, tableFound = false, columnFound = false;
    auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // The flags build on each other: a row counts for schema only after passing catalog, and so
    // on. An empty catalog or schema accepts every row, but the table is always compared, so an
    // empty table matches only an empty TABLE_NAME.
    for (data.First(); !data.Eof() && !columnFound; data.Next()) {
      if (!catalog.isEmpty() && !same(FieldText(data, "TABLE_CATALOG"), catalog)) continue;
      catalogFound = true;
      if (!schema.isEmpty() && !same(FieldText(data, "TABLE_SCHEMA"), schema)) continue;
      schemaFound = true;
      if (!same(FieldText(data, "TABLE_NAME"), table)) continue;
      tableFound = true;
      if (same(FieldText(data, "COLUMN_NAME"), column)) columnFound = true;
    }
    QString message;
    // Only the first missing level is reported, from catalog down to column.
    if (!catalogFound)
      message = Format(QStringLiteral("Connection does not have (access to) a catalog \"%s\" containing a schema "
                                      "\"%s\" containing a table \"%s\" (%s)"),
                       {catalog, schema, table, value});
    else if (!schemaFound)
      message = Format(
          QStringLiteral("Connection does not have (access to) a schema \"%s\" containing a table \"%s\" (%s)"),
          {schema, table, value});
    else if (!tableFound)
      message = Format(QStringLiteral("Connection does not have (access to) a table \"%s\" in schema \"%s\" (%s)"),
                       {table, schema, value});
    else if (!columnFound)
      message = Format(QStringLiteral("Field (%s) not found in table \"%s\" in schema \"%s\" (%s)"),
                       {column, table, schema, value});
    // A message already present skips the case and schema hints as well, so they are judged once
    // per distinct message.
    if (message.isEmpty() || aErrorStrings.IndexOf(message) >= 0) continue;
    aErrorStrings.Add(message);
    if (IsOracleServerType(FSQLServerType) && !FForceUppercaseSchema &&
        (HasLower(writtenSchema) || HasLower(writtenTable)))
      AddOnce(aErrorStrings, QStringLiteral("This Oracle schema.table name contains some lowercase characters.  "
                                            "Please look up \"case sensitivity\" in the manual"));
    if (pg && !FForceLowercaseSchema && (HasUpper(writtenSchema) || HasUpper(writtenTable)))
      AddOnce(aErrorStrings, QStringLiteral("This PostgreSQL schema.table name contains some uppercase characters.  "
                                            "Please look up \"case sensitivity\" in the manual"));
    // The schema hint fires when the schema is blank or the line's value has no dot anywhere.
    if (schema.trimmed().isEmpty() || !value.contains(u'.'))
      AddOnce(aErrorStrings, QStringLiteral("The table that this field is identified with does not specify a "
                                            "schema.  Please look up \"schemas\" in the manual"));
  }
}

QString TqvConnection::SetParameterValue(TParameter& aParameter, const QString& aValue,
                                         const TqvFieldInfo& aFieldInfo, const TqvLocaleInfo& aLocaleInfo) {
  try {
    const TFieldType type = aFieldInfo.DataType();
    // Size, precision and type are set before any value, for the Null case as well.
    aParameter.SetSize(aFieldInfo.Size());
    aParameter.SetPrecision(aFieldInfo.Precision());
    aParameter.SetDataType(type);
    // Empty text binds Null and marks the parameter nullable; no conversion is tried.
    if (aValue.isEmpty()) {
      aParameter.SetAttributes(aParameter.Attributes() | adParamNullable);
      aParameter.SetValue(QVariant());
      return QString();
    }
    switch (type) {
      case ftDate:
      case ftTime:
      case ftDateTime: {
        const TDateTime value = qvStrToDateTimeAny(aValue, aLocaleInfo.FormatSettings());
        if (value == qvInvalidDateTime) return Format(QStringLiteral("Invalid date \"%s\""), {aValue});
        aParameter.SetValue(value);
        return QString();
      }
      case ftBoolean:
        // Unreadable text makes these conversions raise, and the handler at the end turns that
        // into the returned answer.
        aParameter.SetValue(StrToBool(aValue.trimmed()));
        return QString();
      case ftLargeint:
      case ftLongWord:
        // LongWord also goes through the 64-bit reader, so values above the 32-bit signed range
        // still fit.
        aParameter.SetValue(static_cast<qlonglong>(StrToInt64(aValue.trimmed())));
        return QString();
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftShortint:
      case ftByte:
        aParameter.SetValue(StrToInt(aValue.trimmed()));
        return QString();
      case ftBCD:
      case ftFMTBcd: {
        // Decimals keep their digits: read as a number in aLocaleInfo's form,
        // bound as exact text with the '.' every driver reads.
        QString text = aValue.trimmed();
        const TFormatSettings& settings = aLocaleInfo.FormatSettings();
        // The result is discarded; the call only checks that the text is a number in the locale's
        // form, raising otherwise. Example: "12,50" with ',' as separator is bound as "12.50".
        StrToFloat(text, settings);
        if (settings.DecimalSeparator != u'.') text.replace(settings.DecimalSeparator, u'.');
        // For decimals, Size holds the scale that AllocFieldInfo stored.
        aParameter.SetNumericScale(aFieldInfo.Size());
        aParameter.SetValue(text);
        return QString();
      }
      case ftFloat:
      case ftCurrency:
      case ftExtended:
      case ftSingle:
        aParameter.SetValue(StrToFloat(aValue.trimmed(), aLocaleInfo.FormatSettings()));
        return QString();
      case ftMemo:
      case ftWideMemo:
        // Memo text is bound whole, with no length check.
        aParameter.SetValue(aValue);
        return QString();
      default:
        // Example: a 12-character text for a 10-character column returns "... from 12 to 10
        // characters." and leaves the value unset.
        if (aValue.size() > aFieldInfo.Size())
          return Format(QStringLiteral("Value: \"%s\" (%s) would have required truncation from %d to %d characters."),
                        {aValue, FieldTypeName(type), static_cast<int>(aValue.size()), aFieldInfo.Size()});
        aParameter.SetValue(aValue);
        return QString();
    }
  } catch (const std::exception& e) {
    // Type, size and precision may already have been changed when a conversion fails.
    return ExceptionMessage(e);
  }
}
