// ADO schema rowsets over the ODBC catalog functions. Each rowset runs one
// catalog function (or one per table where the function needs a table),
// reads its result by column position (ODBC fixes the order), and builds a
// client-side rowset with the OLE DB column names and ADO type numbers.
// Columns ODBC cannot fill (GUIDs, property ids, dates of creation) are
// NULL.

#include "Connection.h"

#include "OdbcPrivate.h"
#include "OdbcTypeMap.h"

#include <QSet>

#include <functional>
#include <map>

namespace {

// The position of each name in this list is the schema number that SchemaName is given. For
// example, 20 gives "Tables" and 4 gives "Columns". Reordering or inserting entries changes the
// names used in every error message.
constexpr const char* kSchemaNames[] = {
    "Asserts", "Catalogs", "CharacterSets", "Collations", "Columns", "CheckConstraints",
    "ConstraintColumnUsage", "ConstraintTableUsage", "KeyColumnUsage", "ReferentialConstraints",
    "TableConstraints", "ColumnsDomainUsage", "Indexes", "ColumnPrivileges", "TablePrivileges",
    "UsagePrivileges", "Procedures", "Schemata", "SQLLanguages", "Statistics", "Tables",
    "Translations", "ProviderTypes", "Views", "ViewColumnUsage", "ViewTableUsage",
    "ProcedureParameters", "ForeignKeys", "PrimaryKeys", "ProcedureColumns", "DBInfoKeywords",
    "DBInfoLiterals", "Cubes", "Dimensions", "Hierarchies", "Levels", "Measures", "Properties",
    "Members", "ProviderSpecific"};

// Builds the name used in messages. A number inside the list gives its entry, and any other
// number, negative or too large, gives its decimal text, so 99 gives "99".
QString SchemaName(int aSchema) {
  if (aSchema >= 0 && aSchema < static_cast<int>(std::size(kSchemaNames)))
    return QString::fromLatin1(kSchemaNames[aSchema]);
  return QString::number(aSchema);
}

// Always throws an EADOError. It carries one TADOError with the same message, the not-supported
// SQLSTATE and "ODBC" as its source, so callers can tell an unsupported rowset from a failed
// catalog call.
[[noreturn]] void NotSupported(int aSchema) {
  const QString message =
      QStringLiteral("The schema rowset \"%1\" is not supported by this driver").arg(SchemaName(aSchema));
  throw EADOError(message, {TADOError{message, kSqlStateNotSupported, 0, QStringLiteral("ODBC")}});
}

// One restriction: absent (nullopt) or an exact text.
using TRestriction = std::optional<QString>;

// Three cases give no restriction: an index past the end of the list, an invalid QVariant and a
// null QVariant. So a caller may pass fewer restrictions than the rowset takes. Any other value
// goes through toString, so an integer 3 becomes the text "3".
TRestriction RestrictionAt(const QVariantList& aRestrictions, int aIndex) {
  if (aIndex >= aRestrictions.size()) return std::nullopt;
  const QVariant& v = aRestrictions[aIndex];
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

// An argument of a catalog function: NULL, or a text kept alive here.
class TArg {
public:
  TArg() = default;
  // A present restriction becomes a non-NULL argument holding its text. An absent one becomes
  // NULL, which a catalog function reads as no condition.
  explicit TArg(const TRestriction& aText) : mNull(!aText), mText(aText.value_or(QString())) {}
  // Never NULL, even when aText is empty. The catalog listings rely on this to pass empty schema
  // and table names next to SQL_ALL_CATALOGS or SQL_ALL_SCHEMAS.
  explicit TArg(const QString& aText) : mNull(false), mText(aText) {}
  // The pointer comes from mText, so the TArg must outlive the catalog call. Each caller therefore
  // declares its TArgs before the lambda it hands to Run and captures them by reference.
  SQLWCHAR* Data() const { return mNull ? nullptr : odbc::W(mText); }
  // SQL_NTS tells the driver the text ends at its terminator. A NULL argument gets length 0 next
  // to its null pointer.
  SQLSMALLINT Length() const { return mNull ? 0 : SQL_NTS; }

private:
  bool mNull = true;
  QString mText;
};

// Holds one connection's state for a schema request: the schema number for errors and the driver's
// search-pattern escape. Every catalog call goes through Run, which gives each call a statement of
// its own.
class TSchemaBuilder {
public:
  TSchemaBuilder(TADOConnection::Impl& aConnection, int aSchema)
      : mConnection(aConnection), mSchema(aSchema) {
    // The buffer holds 8 wide characters. The byte length the driver reports is halved and capped
    // at 7, so a missing terminator or an over-long answer still yields a bounded text. If
    // SQLGetInfoW fails, mEscape stays empty and patterns are passed unescaped.
    SQLWCHAR escape[8] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(aConnection.Dbc, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &length)))
      mEscape = odbc::FromW(escape, std::min<qsizetype>(length / 2, 7));
  }

  void Require(SQLUSMALLINT aFunction) const {
    // Used before any catalog call of a rowset, so an unsupported function raises the
    // not-supported error instead of a driver failure.
    if (!Supports(aFunction)) NotSupported(mSchema);
  }

  // A pattern argument that matches aText exactly. Without an escape
  // character the driver matches more; Exact then narrows the rows.
  TArg Pattern(const TRestriction& aText) const {
    // An absent restriction stays a NULL argument, which matches everything.
    if (!aText) return TArg();
    // Without an escape, '_' and '%' keep their wildcard meaning, so "my_tab" may also match
    // "myxtab". Matches then drops those extra rows on the client side.
    if (mEscape.isEmpty()) return TArg(aText);
    QString escaped;
    for (QChar c : *aText) {
      // Each wildcard and each escape character is prefixed with the escape. With "\" as the
      // escape, "my_tab" becomes "my\_tab" and "a\b" becomes "a\\b". The driver then matches the
      // text literally.
      if (c == u'_' || c == u'%' || mEscape.contains(c)) escaped += mEscape;
      escaped += c;
    }
    return TArg(escaped);
  }
  bool PatternsAreExact() const { return !mEscape.isEmpty(); }

  // Runs a catalog function and fetches its whole result.
  TRowStore Run(const std::function<SQLRETURN(SQLHSTMT)>& aCall, const QString& aWhat) {
    // Each run gets a fresh statement, so one rowset can make several catalog calls in a row
    // (SchemaIndexes makes two per table) without sharing a cursor.
    odbc::TStatement statement(mConnection);
    SQLRETURN r;
    {
      // Only the catalog call itself runs inside this scope. The scope has ended before the result
      // code is checked and the rows are read.
      odbc::TActiveScope active(statement);
      r = aCall(statement.Handle());
    }
    // Check gets the result code before anything is read, so a failing call never reaches
    // DescribeResult.
    statement.Check(r, aWhat);
    std::vector<odbc::TFetchColumn> fetch;
    // The row store's columns come from the driver's description of the result. The Schema
    // functions then read those columns by position, following the ODBC column order.
    TRowStore rows(odbc::DescribeResult(statement, fetch));
    // On SQL_NO_DATA the rowset keeps its described columns but gets no rows, because nothing is
    // fetched. Otherwise FetchRow appends rows until it reports none left.
    if (r != SQL_NO_DATA)
      while (odbc::FetchRow(statement, fetch, rows)) {
      }
    return rows;
  }

  bool Supports(SQLUSMALLINT aFunction) const {
    SQLUSMALLINT supported = SQL_FALSE;
    // False both when the driver does not support the function and when SQLGetFunctions itself
    // fails. Callers treat a false result as "not supported".
    return SQL_SUCCEEDED(SQLGetFunctions(mConnection.Dbc, aFunction, &supported)) && supported == SQL_TRUE;
  }

  TRowStore TablesRaw(const TArg& aCatalog, const TArg& aSchema, const TArg& aTable, const TArg& aType) {
    Require(SQL_API_SQLTABLES);
    return Run(
        [&](SQLHSTMT h) {
          // Captures the TArgs by reference. They live in this call's parameters, which outlive
          // Run.
          return SQLTablesW(h, aCatalog.Data(), aCatalog.Length(), aSchema.Data(), aSchema.Length(),
                            aTable.Data(), aTable.Length(), aType.Data(), aType.Length());
        },
        QStringLiteral("SQLTables"));
  }

  TRowStore Tables(const TRestriction& aCatalog, const TRestriction& aSchema,
                   const TRestriction& aTable, const TRestriction& aType) {
    // Catalog, schema and table names are escaped as patterns. The table type is passed as it
    // stands, because SQLTables reads it as a list of types rather than a pattern.
    return TablesRaw(Pattern(aCatalog), Pattern(aSchema), Pattern(aTable), TArg(aType));
  }

  // The (catalog, schema, table) triples of the tables a restriction set
  // names, for the functions that take one table at a time.
  struct TTableName {
    // An absent catalog or schema stays absent, so the per-table call passes NULL for it instead
    // of an empty name.
    TRestriction Catalog, Schema;
    QString Name;
  };
  std::vector<TTableName> TableNames(const TRestriction& aCatalog, const TRestriction& aSchema,
                                     const TRestriction& aTable) {
    // A named table is taken as given, without asking the driver whether it exists. An unknown
    // name then simply yields no rows from the per-table call.
    if (aTable) return {{aCatalog, aSchema, *aTable}};
    // Only objects of type "TABLE" are listed. So without a table restriction, views and other
    // object types get no per-table rows in primary keys, indexes, privileges, statistics or
    // foreign keys.
    const TRowStore tables = Tables(aCatalog, aSchema, std::nullopt, QStringLiteral("TABLE"));
    std::vector<TTableName> names;
    for (int r = 0; r < tables.RowCount(); ++r) {
      // Without an escape character, the pattern may have matched catalogs or schemas whose names
      // only resemble the restriction. These rows are dropped here, before any per-table call is
      // made.
      if (!Matches(tables, 0, r, aCatalog) || !Matches(tables, 1, r, aSchema)) continue;
      auto text = [&](int aColumn) -> TRestriction {
        // A NULL catalog or schema in the result becomes an absent restriction, which the
        // per-table call then passes as NULL.
        return tables.IsNull(aColumn, r) ? TRestriction() : TRestriction(tables.Value(aColumn, r).toString());
      };
      names.push_back({text(0), text(1), tables.Value(2, r).toString()});
    }
    return names;
  }

  // True when the row's column equals the restriction (or there is none);
  // only needed where the driver could not be told to match exactly.
  bool Matches(const TRowStore& aRows, int aColumn, int aRow, const TRestriction& aValue) const {
    // With an escaped pattern the driver already matched exactly, so every row passes. Without
    // one, the comparison ignores case: a restriction "Orders" keeps "ORDERS" and "orders" but
    // drops "Order_s". A NULL cell fails any present restriction.
    if (!aValue || PatternsAreExact()) return true;
    return !aRows.IsNull(aColumn, aRow) &&
           aRows.Value(aColumn, aRow).toString().compare(*aValue, Qt::CaseInsensitive) == 0;
  }

private:
  TADOConnection::Impl& mConnection;
  int mSchema;
  QString mEscape;
};

struct TTargetColumn {
  const char* Name;
  DataTypeEnum Type;
};

// Every target column is marked nullable and may-be-null, and its storage kind comes from its ADO
// type. Columns that no schema function copies into stay NULL in every row.
TRowStore NewRowset(std::initializer_list<TTargetColumn> aColumns) {
  std::vector<TColumnDef> columns;
  for (const TTargetColumn& c : aColumns) {
    TColumnDef column;
    column.Name = QString::fromLatin1(c.Name);
    column.Type = c.Type;
    column.Kind = CellKindOfAdoType(c.Type);
    column.Attributes = adFldIsNullable | adFldMayBeNull;
    columns.push_back(column);
  }
  return TRowStore(std::move(columns));
}

// Finds a column of a rowset built by NewRowset by its exact name. SchemaTables uses it because
// DESCRIPTION sits at a different index in the tables layout and the views layout.
int ColumnOf(const TRowStore& aRows, const char* aName) {
  for (int c = 0; c < aRows.ColumnCount(); ++c)
    if (aRows.Column(c).Name == QLatin1String(aName)) return c;
  Q_ASSERT(false);
  return -1;
}

// Copies source column aFrom of row aRow into target column aTo of the
// target's last row.
void Copy(TRowStore& aTarget, int aTo, const TRowStore& aSource, int aFrom, int aRow) {
  // A source with fewer columns than aFrom leaves the target cell NULL, so a driver that returns a
  // short result still gives rows. SetValue converts to the target's kind and raises EConvertError
  // when the value does not convert.
  if (aFrom < aSource.ColumnCount()) aTarget.SetValue(aTo, aSource.Value(aFrom, aRow));
}

bool IsCharOrBinary(int aSqlType) {
  switch (aSqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      return true;
    default:
      return false;
  }
}
bool IsNumeric(int aSqlType) {
  switch (aSqlType) {
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_SMALLINT: case SQL_INTEGER: case SQL_REAL:
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_TINYINT: case SQL_BIGINT: case SQL_BIT:
      return true;
    default:
      return false;
  }
}
bool IsDateTime(int aSqlType) {
  return aSqlType == SQL_TYPE_DATE || aSqlType == SQL_TYPE_TIME || aSqlType == SQL_TYPE_TIMESTAMP ||
         aSqlType == SQL_DATE || aSqlType == SQL_TIME || aSqlType == SQL_TIMESTAMP;
}
bool IsLong(int aSqlType) {
  return aSqlType == SQL_LONGVARCHAR || aSqlType == SQL_WLONGVARCHAR || aSqlType == SQL_LONGVARBINARY;
}
// Every type other than the variable-length and long character and binary types counts as fixed.
// This includes numbers, dates and SQL_CHAR. So INTEGER and CHAR(10) get the fixed flag, while
// VARCHAR does not.
bool IsFixed(int aSqlType) {
  return !IsLong(aSqlType) && aSqlType != SQL_VARCHAR && aSqlType != SQL_WVARCHAR &&
         aSqlType != SQL_VARBINARY;
}

// OLE DB's DBCOLUMNFLAGS bits.
constexpr int kColumnFlagFixed = 0x10;
// These values are added together for COLUMN_FLAGS. For example, a nullable VARCHAR gives 0x20 |
// 0x40 = 0x60, a NOT NULL INTEGER gives 0x10, and a nullable LONGVARBINARY gives 0xE0.
constexpr int kColumnFlagNullable = 0x20;
constexpr int kColumnFlagMayBeNull = 0x40;
constexpr int kColumnFlagLong = 0x80;

QString RuleText(const QVariant& aRule) {
  // A NULL rule, which a driver may give when it does not report one, becomes an empty text
  // instead of a rule name.
  if (!aRule.isValid() || aRule.isNull()) return QString();
  switch (aRule.toInt()) {
    case SQL_CASCADE: return QStringLiteral("CASCADE");
    case SQL_SET_NULL: return QStringLiteral("SET NULL");
    case SQL_SET_DEFAULT: return QStringLiteral("SET DEFAULT");
    // Any rule code other than cascade, set null and set default, including an unknown one, is
    // shown as "NO ACTION".
    default: return QStringLiteral("NO ACTION");  // SQL_RESTRICT, SQL_NO_ACTION
  }
}

// Serves both the Tables and Views rowsets. Views fix the type to "VIEW" and ignore a fourth
// restriction; Tables pass restriction 3 on as the SQLTables type list.
TRowStore SchemaTables(TSchemaBuilder& aBuilder, const QVariantList& aR, bool aViews) {
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1), table = RestrictionAt(aR, 2);
  const TRestriction type = aViews ? TRestriction(QStringLiteral("VIEW")) : RestrictionAt(aR, 3);
  const TRowStore source = aBuilder.Tables(catalog, schema, table, type);
  TRowStore target = aViews ? NewRowset({{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar},
                                         {"TABLE_NAME", adVarWChar}, {"VIEW_DEFINITION", adVarWChar},
                                         {"CHECK_OPTION", adBoolean}, {"IS_UPDATABLE", adBoolean},
                                         {"DESCRIPTION", adVarWChar}, {"DATE_CREATED", adDate},
                                         {"DATE_MODIFIED", adDate}})
                            : NewRowset({{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar},
                                         {"TABLE_NAME", adVarWChar}, {"TABLE_TYPE", adVarWChar},
                                         {"TABLE_GUID", adGUID}, {"DESCRIPTION", adVarWChar},
                                         {"TABLE_PROPID", adUnsignedInt}, {"DATE_CREATED", adDate},
                                         {"DATE_MODIFIED", adDate}});
  for (int r = 0; r < source.RowCount(); ++r) {
    // The type column is not checked here, because the driver matched the type list itself.
    if (!aBuilder.Matches(source, 0, r, catalog) || !aBuilder.Matches(source, 1, r, schema) ||
        !aBuilder.Matches(source, 2, r, table))
      continue;
    target.AddRow();
    Copy(target, 0, source, 0, r);
    Copy(target, 1, source, 1, r);
    Copy(target, 2, source, 2, r);
    // Source column 3 is TABLE_TYPE. The views layout has no such column, and its index 3 is
    // VIEW_DEFINITION, so it is left NULL there.
    if (!aViews) Copy(target, 3, source, 3, r);
    // Source column 4 is REMARKS. Its target index is 5 for tables and 6 for views.
    Copy(target, ColumnOf(target, "DESCRIPTION"), source, 4, r);
  }
  return target;
}

TRowStore SchemaColumns(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLCOLUMNS);
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1),
                     table = RestrictionAt(aR, 2), column = RestrictionAt(aR, 3);
  // The catalog is passed without escaping, because SQLColumns takes its catalog name as a plain
  // value and not as a pattern. For the same reason the loop below checks schema, table and column
  // but not catalog.
  const TArg catalogArg(catalog);
  const TArg schemaArg = aBuilder.Pattern(schema), tableArg = aBuilder.Pattern(table),
             columnArg = aBuilder.Pattern(column);
  const TRowStore source = aBuilder.Run(
      [&](SQLHSTMT h) {
        return SQLColumnsW(h, catalogArg.Data(), catalogArg.Length(), schemaArg.Data(), schemaArg.Length(),
                           tableArg.Data(), tableArg.Length(), columnArg.Data(), columnArg.Length());
      },
      QStringLiteral("SQLColumns"));
  TRowStore target = NewRowset(
      {{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar}, {"TABLE_NAME", adVarWChar},
       {"COLUMN_NAME", adVarWChar}, {"COLUMN_GUID", adGUID}, {"COLUMN_PROPID", adUnsignedInt},
       {"ORDINAL_POSITION", adUnsignedInt}, {"COLUMN_HASDEFAULT", adBoolean},
       {"COLUMN_DEFAULT", adVarWChar}, {"COLUMN_FLAGS", adUnsignedInt}, {"IS_NULLABLE", adBoolean},
       {"DATA_TYPE", adUnsignedSmallInt}, {"TYPE_GUID", adGUID},
       {"CHARACTER_MAXIMUM_LENGTH", adUnsignedInt}, {"CHARACTER_OCTET_LENGTH", adUnsignedInt},
       {"NUMERIC_PRECISION", adUnsignedSmallInt}, {"NUMERIC_SCALE", adSmallInt},
       {"DATETIME_PRECISION", adUnsignedInt}, {"CHARACTER_SET_CATALOG", adVarWChar},
       {"CHARACTER_SET_SCHEMA", adVarWChar}, {"CHARACTER_SET_NAME", adVarWChar},
       {"COLLATION_CATALOG", adVarWChar}, {"COLLATION_SCHEMA", adVarWChar},
       {"COLLATION_NAME", adVarWChar}, {"DOMAIN_CATALOG", adVarWChar}, {"DOMAIN_SCHEMA", adVarWChar},
       {"DOMAIN_NAME", adVarWChar}, {"DESCRIPTION", adVarWChar}});
  for (int r = 0; r < source.RowCount(); ++r) {
    if (!aBuilder.Matches(source, 1, r, schema) || !aBuilder.Matches(source, 2, r, table) ||
        !aBuilder.Matches(source, 3, r, column))
      continue;
    // Source column 4 is the ODBC DATA_TYPE. It decides the flags, the ADO type and which size
    // columns are filled.
    const int sqlType = source.Value(4, r).toInt();
    // Only an explicit SQL_NO_NULLS counts as not nullable. A driver reporting
    // SQL_NULLABLE_UNKNOWN gives a nullable column.
    const bool nullable = source.Value(10, r).toInt() != SQL_NO_NULLS;
    target.AddRow();
    for (int c = 0; c < 4; ++c) Copy(target, c, source, c, r);
    // Source column 16 is ORDINAL_POSITION. Target 4 (COLUMN_GUID) and 5 (COLUMN_PROPID) stay
    // NULL.
    Copy(target, 6, source, 16, r);
    // COLUMN_HASDEFAULT is true exactly when the driver's COLUMN_DEF (source 12) is not NULL. So a
    // column whose default is the keyword NULL, reported as the text "NULL", still has one.
    target.SetValue(7, !source.IsNull(12, r));
    Copy(target, 8, source, 12, r);
    target.SetValue(9, (nullable ? kColumnFlagNullable | kColumnFlagMayBeNull : 0) |
                           (IsLong(sqlType) ? kColumnFlagLong : 0) | (IsFixed(sqlType) ? kColumnFlagFixed : 0));
    target.SetValue(10, nullable);
    target.SetValue(11, static_cast<int>(AdoTypeFromOdbcType(sqlType, false)));
    // COLUMN_SIZE (source 6) is a character or byte length only for these types, so it fills
    // CHARACTER_MAXIMUM_LENGTH here. CHARACTER_OCTET_LENGTH comes from source 15.
    if (IsCharOrBinary(sqlType)) {
      Copy(target, 13, source, 6, r);
      Copy(target, 14, source, 15, r);
    }
    // For numeric types, COLUMN_SIZE is the precision instead. DECIMAL_DIGITS (source 8) is the
    // scale only for exact numerics and the fractional-seconds precision only for date and time
    // types.
    if (IsNumeric(sqlType)) Copy(target, 15, source, 6, r);
    if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) Copy(target, 16, source, 8, r);
    if (IsDateTime(sqlType)) Copy(target, 17, source, 8, r);
    // Source column 11 is REMARKS. It is written to target 27, DESCRIPTION.
    Copy(target, 27, source, 11, r);
  }
  return target;
}

TRowStore SchemaPrimaryKeys(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLPRIMARYKEYS);
  TRowStore target = NewRowset({{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar},
                                {"TABLE_NAME", adVarWChar}, {"COLUMN_NAME", adVarWChar},
                                {"COLUMN_GUID", adGUID}, {"COLUMN_PROPID", adUnsignedInt},
                                {"ORDINAL", adUnsignedInt}, {"PK_NAME", adVarWChar}});
  // SQLPrimaryKeys takes a single table and no patterns, so the restrictions are first expanded
  // into table names, with one call per table.
  for (const auto& table : aBuilder.TableNames(RestrictionAt(aR, 0), RestrictionAt(aR, 1), RestrictionAt(aR, 2))) {
    const TArg catalog(table.Catalog), schema(table.Schema), name(table.Name);
    const TRowStore source = aBuilder.Run(
        [&](SQLHSTMT h) {
          return SQLPrimaryKeysW(h, catalog.Data(), catalog.Length(), schema.Data(), schema.Length(),
                                 name.Data(), name.Length());
        },
        QStringLiteral("SQLPrimaryKeys"));
    for (int r = 0; r < source.RowCount(); ++r) {
      target.AddRow();
      for (int c = 0; c < 4; ++c) Copy(target, c, source, c, r);
      // KEY_SEQ (source 4) becomes ORDINAL and PK_NAME (source 5) follows it. The GUID and
      // property-id columns stay NULL.
      Copy(target, 6, source, 4, r);
      Copy(target, 7, source, 5, r);
    }
  }
  return target;
}

TRowStore SchemaIndexes(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLSTATISTICS);
  // Unlike most rowsets, restriction 2 is the index name and restriction 3 the type, while the
  // table name is restriction 4. Both index restrictions are applied on the client side and
  // compared exactly.
  const TRestriction indexName = RestrictionAt(aR, 2), type = RestrictionAt(aR, 3);
  TRowStore target = NewRowset(
      {{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar}, {"TABLE_NAME", adVarWChar},
       {"INDEX_CATALOG", adVarWChar}, {"INDEX_SCHEMA", adVarWChar}, {"INDEX_NAME", adVarWChar},
       {"PRIMARY_KEY", adBoolean}, {"UNIQUE", adBoolean}, {"CLUSTERED", adBoolean},
       {"TYPE", adUnsignedSmallInt}, {"FILL_FACTOR", adInteger}, {"INITIAL_SIZE", adInteger},
       {"NULLS", adInteger}, {"SORT_BOOKMARKS", adBoolean}, {"AUTO_UPDATE", adBoolean},
       {"NULL_COLLATION", adInteger}, {"ORDINAL_POSITION", adUnsignedInt}, {"COLUMN_NAME", adVarWChar},
       {"COLUMN_GUID", adGUID}, {"COLUMN_PROPID", adUnsignedInt}, {"COLLATION", adSmallInt},
       {"CARDINALITY", adUnsignedBigInt}, {"PAGES", adInteger}, {"FILTER_CONDITION", adVarWChar},
       {"INTEGRATED", adBoolean}});
  // Checked once per rowset. A driver without SQLPrimaryKeys still gives its indexes, but none is
  // marked as the primary key.
  const bool pkSupported = aBuilder.Supports(SQL_API_SQLPRIMARYKEYS);
  for (const auto& table : aBuilder.TableNames(RestrictionAt(aR, 0), RestrictionAt(aR, 1), RestrictionAt(aR, 4))) {
    const TArg catalog(table.Catalog), schema(table.Schema), name(table.Name);
    const TRowStore source = aBuilder.Run(
        [&](SQLHSTMT h) {
          return SQLStatisticsW(h, catalog.Data(), catalog.Length(), schema.Data(), schema.Length(),
                                name.Data(), name.Length(), SQL_INDEX_ALL, SQL_QUICK);
        },
        QStringLiteral("SQLStatistics"));
    // The primary key, to mark its index: by name, or by the same columns.
    QString pkName;
    QStringList pkColumns;
    if (pkSupported) {
      const TRowStore keys = aBuilder.Run(
          [&](SQLHSTMT h) {
            return SQLPrimaryKeysW(h, catalog.Data(), catalog.Length(), schema.Data(), schema.Length(),
                                   name.Data(), name.Length());
          },
          QStringLiteral("SQLPrimaryKeys"));
      // KEY_SEQ orders the key columns, so pkColumns lists them in key order whatever order the
      // rows came in. The constraint name is taken from the last row that has one.
      std::map<int, QString> ordered;
      for (int r = 0; r < keys.RowCount(); ++r) {
        ordered[keys.Value(4, r).toInt()] = keys.Value(3, r).toString();
        if (!keys.IsNull(5, r)) pkName = keys.Value(5, r).toString();
      }
      for (const auto& [seq, column] : ordered) pkColumns.append(column);
    }
    // Gathers each index's columns in the order the statistics rows give them. Only unique indexes
    // are then compared with the key's column list.
    std::map<QString, QStringList> indexColumns;
    // The table's own statistics row (SQL_TABLE_STAT) names no index, so it is skipped here and in
    // the loop below.
    for (int r = 0; r < source.RowCount(); ++r)
      if (source.Value(6, r).toInt() != SQL_TABLE_STAT)
        indexColumns[source.Value(5, r).toString()].append(source.Value(8, r).toString());

    for (int r = 0; r < source.RowCount(); ++r) {
      const int odbcType = source.Value(6, r).toInt();
      if (odbcType == SQL_TABLE_STAT) continue;
      const QString index = source.Value(5, r).toString();
      // Hashed indexes get type 2. Clustered and other indexes get 1.
      const int oleType = odbcType == SQL_INDEX_HASHED ? 2 : 1;  // DBPROPVAL_IT_HASH : _BTREE
      if (indexName && index != *indexName) continue;
      if (type && type->toInt() != oleType) continue;
      const bool unique = source.Value(3, r).toInt() == SQL_FALSE;
      // The primary key needs to be known at all: an empty pkColumns marks nothing. After that, a
      // matching constraint name is enough. Otherwise a unique index must have the key's columns
      // in the same order; for a key (id, part), a unique index on (id, part) is marked but one on
      // (part, id) is not.
      const bool primary = !pkColumns.isEmpty() &&
                           ((!pkName.isEmpty() && index == pkName) || (unique && indexColumns[index] == pkColumns));
      target.AddRow();
      for (int c = 0; c < 3; ++c) Copy(target, c, source, c, r);
      // INDEX_CATALOG takes the table's catalog, and INDEX_SCHEMA takes ODBC's INDEX_QUALIFIER
      // (source 4).
      Copy(target, 3, source, 0, r);
      Copy(target, 4, source, 4, r);
      Copy(target, 5, source, 5, r);
      target.SetValue(6, primary);
      target.SetValue(7, unique);
      target.SetValue(8, odbcType == SQL_INDEX_CLUSTERED);
      target.SetValue(9, oleType);
      Copy(target, 16, source, 7, r);
      Copy(target, 17, source, 8, r);
      const QString order = source.Value(9, r).toString();
      // ODBC gives "A" for ascending and "D" for descending. Any other value, including NULL,
      // leaves COLLATION NULL.
      if (order == u"A") target.SetValue(20, 1);       // DB_COLLATION_ASC
      else if (order == u"D") target.SetValue(20, 2);  // DB_COLLATION_DESC
      // CARDINALITY, PAGES and FILTER_CONDITION come from source 10 to 12. With SQL_QUICK the
      // driver may leave these NULL.
      Copy(target, 21, source, 10, r);
      Copy(target, 22, source, 11, r);
      Copy(target, 23, source, 12, r);
    }
  }
  return target;
}

TRowStore SchemaForeignKeys(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLFOREIGNKEYS);
  TRowStore target = NewRowset(
      {{"PK_TABLE_CATALOG", adVarWChar}, {"PK_TABLE_SCHEMA", adVarWChar}, {"PK_TABLE_NAME", adVarWChar},
       {"PK_COLUMN_NAME", adVarWChar}, {"PK_COLUMN_GUID", adGUID}, {"PK_COLUMN_PROPID", adUnsignedInt},
       {"FK_TABLE_CATALOG", adVarWChar}, {"FK_TABLE_SCHEMA", adVarWChar}, {"FK_TABLE_NAME", adVarWChar},
       {"FK_COLUMN_NAME", adVarWChar}, {"FK_COLUMN_GUID", adGUID}, {"FK_COLUMN_PROPID", adUnsignedInt},
       {"ORDINAL", adUnsignedInt}, {"UPDATE_RULE", adVarWChar}, {"DELETE_RULE", adVarWChar},
       {"PK_NAME", adVarWChar}, {"FK_NAME", adVarWChar}, {"DEFERRABILITY", adSmallInt}});
  const TRestriction pkCatalog = RestrictionAt(aR, 0), pkSchema = RestrictionAt(aR, 1),
                     pkTable = RestrictionAt(aR, 2), fkCatalog = RestrictionAt(aR, 3),
                     fkSchema = RestrictionAt(aR, 4), fkTable = RestrictionAt(aR, 5);
  std::vector<std::pair<TSchemaBuilder::TTableName, bool>> calls;  // table, as the primary side
  // With either table name given, one call is enough, and the PK table name is passed only when it
  // was given. With neither, each table of the PK catalog and schema is tried as the primary side,
  // because SQLForeignKeys needs at least one table name.
  if (pkTable || fkTable) {
    calls.push_back({{pkCatalog, pkSchema, pkTable.value_or(QString())}, bool(pkTable)});
  } else {
    for (auto& table : aBuilder.TableNames(pkCatalog, pkSchema, std::nullopt)) calls.push_back({table, true});
  }
  for (const auto& [table, primarySide] : calls) {
    // In the single-call case the table entry already holds the PK catalog and schema, so both
    // branches pass the same values there.
    const TArg pkc(primarySide ? table.Catalog : pkCatalog), pks(primarySide ? table.Schema : pkSchema);
    const TArg pkt = primarySide ? TArg(table.Name) : TArg();
    // The FK restrictions are passed as given in every call. So, for example, restrictions naming
    // only an FK table list the keys that table's foreign keys refer to.
    const TArg fkc(fkCatalog), fks(fkSchema), fkt(fkTable);
    const TRowStore source = aBuilder.Run(
        [&](SQLHSTMT h) {
          return SQLForeignKeysW(h, pkc.Data(), pkc.Length(), pks.Data(), pks.Length(), pkt.Data(),
                                 pkt.Length(), fkc.Data(), fkc.Length(), fks.Data(), fks.Length(),
                                 fkt.Data(), fkt.Length());
        },
        QStringLiteral("SQLForeignKeys"));
    for (int r = 0; r < source.RowCount(); ++r) {
      target.AddRow();
      for (int c = 0; c < 4; ++c) Copy(target, c, source, c, r);
      // Source columns 4 to 7 (FK catalog, schema, table and column) go to target 6 to 9. Target
      // 4, 5, 10 and 11 (GUIDs and property ids) stay NULL.
      for (int c = 0; c < 4; ++c) Copy(target, 6 + c, source, 4 + c, r);
      Copy(target, 12, source, 8, r);
      target.SetValue(13, RuleText(source.Value(9, r)));
      target.SetValue(14, RuleText(source.Value(10, r)));
      // ODBC gives FK_NAME before PK_NAME (source 11, 12), while the target has PK_NAME first,
      // hence the crossed indices.
      Copy(target, 15, source, 12, r);
      Copy(target, 16, source, 11, r);
      // NULL deferrability stays NULL. Initially deferred becomes 1, initially immediate 2, and
      // any other code 3.
      if (!source.IsNull(13, r)) {
        const int odbcDeferrability = source.Value(13, r).toInt();
        target.SetValue(17, odbcDeferrability == SQL_INITIALLY_DEFERRED    ? 1
                            : odbcDeferrability == SQL_INITIALLY_IMMEDIATE ? 2
                                                                           : 3);
      }
    }
  }
  return target;
}

TRowStore SchemaProcedures(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLPROCEDURES);
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1),
                     name = RestrictionAt(aR, 2), type = RestrictionAt(aR, 3);
  const TArg catalogArg(catalog);
  const TArg schemaArg = aBuilder.Pattern(schema), nameArg = aBuilder.Pattern(name);
  const TRowStore source = aBuilder.Run(
      [&](SQLHSTMT h) {
        return SQLProceduresW(h, catalogArg.Data(), catalogArg.Length(), schemaArg.Data(),
                              schemaArg.Length(), nameArg.Data(), nameArg.Length());
      },
      QStringLiteral("SQLProcedures"));
  TRowStore target = NewRowset({{"PROCEDURE_CATALOG", adVarWChar}, {"PROCEDURE_SCHEMA", adVarWChar},
                                {"PROCEDURE_NAME", adVarWChar}, {"PROCEDURE_TYPE", adSmallInt},
                                {"PROCEDURE_DEFINITION", adVarWChar}, {"DESCRIPTION", adVarWChar},
                                {"DATE_CREATED", adDate}, {"DATE_MODIFIED", adDate}});
  for (int r = 0; r < source.RowCount(); ++r) {
    if (!aBuilder.Matches(source, 1, r, schema) || !aBuilder.Matches(source, 2, r, name)) continue;
    // SQL_PT_UNKNOWN 0, _PROCEDURE 1, _FUNCTION 2 -> DB_PT_UNKNOWN 1, _PROCEDURE 2, _FUNCTION 3
    const int oleType = source.Value(7, r).toInt() + 1;
    // The type restriction is compared with the OLE DB number after the +1. A restriction "2"
    // therefore keeps the driver's SQL_PT_PROCEDURE rows.
    if (type && type->toInt() != oleType) continue;
    target.AddRow();
    for (int c = 0; c < 3; ++c) Copy(target, c, source, c, r);
    target.SetValue(3, oleType);
    Copy(target, 5, source, 6, r);
  }
  return target;
}

TRowStore SchemaProviderTypes(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLGETTYPEINFO);
  // SQL_ALL_TYPES lists every type the driver has in one call, so no restriction reaches the
  // driver. Both restrictions are applied in the loop below.
  const TRowStore source =
      aBuilder.Run([](SQLHSTMT h) { return SQLGetTypeInfoW(h, SQL_ALL_TYPES); }, QStringLiteral("SQLGetTypeInfo"));
  TRowStore target = NewRowset(
      {{"TYPE_NAME", adVarWChar}, {"DATA_TYPE", adUnsignedSmallInt}, {"COLUMN_SIZE", adUnsignedInt},
       {"LITERAL_PREFIX", adVarWChar}, {"LITERAL_SUFFIX", adVarWChar}, {"CREATE_PARAMS", adVarWChar},
       {"IS_NULLABLE", adBoolean}, {"CASE_SENSITIVE", adBoolean}, {"SEARCHABLE", adUnsignedInt},
       {"UNSIGNED_ATTRIBUTE", adBoolean}, {"FIXED_PREC_SCALE", adBoolean}, {"AUTO_UNIQUE_VALUE", adBoolean},
       {"LOCAL_TYPE_NAME", adVarWChar}, {"MINIMUM_SCALE", adSmallInt}, {"MAXIMUM_SCALE", adSmallInt},
       {"GUID", adGUID}, {"TYPELIB", adVarWChar}, {"VERSION", adVarWChar}, {"IS_LONG", adBoolean},
       {"BEST_MATCH", adBoolean}, {"IS_FIXEDLENGTH", adBoolean}});
  const TRestriction dataType = RestrictionAt(aR, 0), bestMatch = RestrictionAt(aR, 1);
  QSet<int> seen;
  for (int r = 0; r < source.RowCount(); ++r) {
    const int sqlType = source.Value(1, r).toInt();
    const bool isUnsigned = source.Value(9, r).toInt() == SQL_TRUE;
    const int adoType = AdoTypeFromOdbcType(sqlType, isUnsigned);
    // The best match is the first row the driver gives for each ADO type. Several ODBC types can
    // map to one ADO type, and only the first of them is best. Because seen is filled before the
    // filters, a row dropped by the data-type filter still claims its type.
    const bool best = !seen.contains(adoType);
    seen.insert(adoType);
    if (dataType && dataType->toInt() != adoType) continue;
    // The restriction text is converted the way QVariant turns a string into a bool: "0", "false"
    // and an empty text are false, and other text is true.
    if (bestMatch && QVariant(*bestMatch).toBool() != best) continue;
    target.AddRow();
    Copy(target, 0, source, 0, r);
    target.SetValue(1, adoType);
    for (int c = 2; c <= 5; ++c) Copy(target, c, source, c, r);
    target.SetValue(6, source.Value(6, r).toInt() != SQL_NO_NULLS);
    target.SetValue(7, source.Value(7, r).toInt() == SQL_TRUE);
    // SEARCHABLE is shifted by one. For example, SQL_PRED_NONE 0 becomes 1 and SQL_SEARCHABLE 3
    // becomes 4.
    target.SetValue(8, source.Value(8, r).toInt() + 1);  // DB_UNSEARCHABLE.. = SQL_PRED_NONE.. + 1
    target.SetValue(9, isUnsigned);
    target.SetValue(10, source.Value(10, r).toInt() == SQL_TRUE);
    target.SetValue(11, source.Value(11, r).toInt() == SQL_TRUE);
    Copy(target, 12, source, 12, r);
    Copy(target, 13, source, 13, r);
    Copy(target, 14, source, 14, r);
    target.SetValue(18, IsLong(sqlType));
    target.SetValue(19, best);
    target.SetValue(20, IsFixed(sqlType));
  }
  return target;
}

TRowStore SchemaCatalogs(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  // SQL_ALL_CATALOGS, together with empty (not NULL) schema and table names, asks SQLTables for
  // the catalogs themselves instead of tables.
  const TRowStore source = aBuilder.TablesRaw(TArg(QStringLiteral(SQL_ALL_CATALOGS)), TArg(QString()),
                                              TArg(QString()), TArg());
  TRowStore target = NewRowset({{"CATALOG_NAME", adVarWChar}, {"DESCRIPTION", adVarWChar}});
  const TRestriction catalog = RestrictionAt(aR, 0);
  QSet<QString> seen;
  for (int r = 0; r < source.RowCount(); ++r) {
    const QString name = source.Value(0, r).toString();
    // A catalog may appear on several rows, so seen keeps only the first. The restriction is
    // compared exactly, including case, and a NULL catalog name is skipped.
    if (source.IsNull(0, r) || seen.contains(name) || (catalog && name != *catalog)) continue;
    seen.insert(name);
    target.AddRow();
    target.SetValue(0, name);
    Copy(target, 1, source, 4, r);
  }
  return target;
}

TRowStore SchemaSchemata(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  // The schema list works like the catalog list: SQL_ALL_SCHEMAS with empty catalog and table
  // names asks for the schemas.
  const TRowStore source = aBuilder.TablesRaw(TArg(QString()), TArg(QStringLiteral(SQL_ALL_SCHEMAS)),
                                              TArg(QString()), TArg());
  TRowStore target = NewRowset({{"CATALOG_NAME", adVarWChar}, {"SCHEMA_NAME", adVarWChar},
                                {"SCHEMA_OWNER", adVarWChar}, {"DEFAULT_CHARACTER_SET_CATALOG", adVarWChar},
                                {"DEFAULT_CHARACTER_SET_SCHEMA", adVarWChar},
                                {"DEFAULT_CHARACTER_SET_NAME", adVarWChar}});
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1), owner = RestrictionAt(aR, 2);
  QSet<QString> seen;
  for (int r = 0; r < source.RowCount(); ++r) {
    const QString catalogName = source.Value(0, r).toString(), schemaName = source.Value(1, r).toString();
    // The newline separates the two names in the key, so ("a", "bc") and ("ab", "c") stay
    // distinct.
    const QString key = catalogName + u'\n' + schemaName;
    if (source.IsNull(1, r) || seen.contains(key)) continue;
    // ODBC reports no schema owner. So any owner restriction yields an empty rowset instead of
    // being ignored.
    if ((catalog && catalogName != *catalog) || (schema && schemaName != *schema) || owner) continue;
    seen.insert(key);
    target.AddRow();
    Copy(target, 0, source, 0, r);
    Copy(target, 1, source, 1, r);
  }
  return target;
}

// The text of a restriction compared with a catalog result's column, for
// the restrictions ODBC cannot pass on (grantor, grantee, parameter name).
bool Equals(const TRowStore& aRows, int aColumn, int aRow, const TRestriction& aValue) {
  // Unlike Matches, this comparison always runs and is case-sensitive. A NULL grantor or grantee
  // fails a present restriction.
  return !aValue || (!aRows.IsNull(aColumn, aRow) && aRows.Value(aColumn, aRow).toString() == *aValue);
}

// "YES" / "NO" of ODBC's IS_GRANTABLE as a Boolean; NULL when the driver
// does not know.
QVariant Grantable(const TRowStore& aRows, int aColumn, int aRow) {
  if (aRows.IsNull(aColumn, aRow)) return QVariant();
  // Any text other than "yes" (in any case) gives false, so "NO" and unexpected values both become
  // false.
  return aRows.Value(aColumn, aRow).toString().compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0;
}

TRowStore SchemaTablePrivileges(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLTABLEPRIVILEGES);
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1), table = RestrictionAt(aR, 2),
                     grantor = RestrictionAt(aR, 3), grantee = RestrictionAt(aR, 4);
  const TArg catalogArg(catalog);
  const TArg schemaArg = aBuilder.Pattern(schema), tableArg = aBuilder.Pattern(table);
  const TRowStore source = aBuilder.Run(
      [&](SQLHSTMT h) {
        return SQLTablePrivilegesW(h, catalogArg.Data(), catalogArg.Length(), schemaArg.Data(), schemaArg.Length(),
                                   tableArg.Data(), tableArg.Length());
      },
      QStringLiteral("SQLTablePrivileges"));
  TRowStore target = NewRowset({{"GRANTOR", adVarWChar}, {"GRANTEE", adVarWChar}, {"TABLE_CATALOG", adVarWChar},
                                {"TABLE_SCHEMA", adVarWChar}, {"TABLE_NAME", adVarWChar},
                                {"PRIVILEGE_TYPE", adVarWChar}, {"IS_GRANTABLE", adBoolean}});
  for (int r = 0; r < source.RowCount(); ++r) {
    if (!aBuilder.Matches(source, 1, r, schema) || !aBuilder.Matches(source, 2, r, table) ||
        !Equals(source, 3, r, grantor) || !Equals(source, 4, r, grantee))
      continue;
    target.AddRow();
    // The target puts grantor and grantee first, while ODBC puts them after the table's three name
    // columns.
    Copy(target, 0, source, 3, r);
    Copy(target, 1, source, 4, r);
    for (int c = 0; c < 3; ++c) Copy(target, 2 + c, source, c, r);
    Copy(target, 5, source, 5, r);
    target.SetValue(6, Grantable(source, 6, r));
  }
  return target;
}

TRowStore SchemaColumnPrivileges(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLCOLUMNPRIVILEGES);
  const TRestriction column = RestrictionAt(aR, 3), grantor = RestrictionAt(aR, 4), grantee = RestrictionAt(aR, 5);
  TRowStore target = NewRowset({{"GRANTOR", adVarWChar}, {"GRANTEE", adVarWChar}, {"TABLE_CATALOG", adVarWChar},
                                {"TABLE_SCHEMA", adVarWChar}, {"TABLE_NAME", adVarWChar},
                                {"COLUMN_NAME", adVarWChar}, {"COLUMN_GUID", adGUID},
                                {"COLUMN_PROPID", adUnsignedInt}, {"PRIVILEGE_TYPE", adVarWChar},
                                {"IS_GRANTABLE", adBoolean}});
  // The function takes one table at a time.
  for (const auto& table : aBuilder.TableNames(RestrictionAt(aR, 0), RestrictionAt(aR, 1), RestrictionAt(aR, 2))) {
    const TArg catalog(table.Catalog), schema(table.Schema), name(table.Name);
    // SQLColumnPrivileges takes the column name as a pattern. The catalog, schema and table come
    // from TableNames as plain values.
    const TArg columnArg = aBuilder.Pattern(column);
    const TRowStore source = aBuilder.Run(
        [&](SQLHSTMT h) {
          return SQLColumnPrivilegesW(h, catalog.Data(), catalog.Length(), schema.Data(), schema.Length(),
                                      name.Data(), name.Length(), columnArg.Data(), columnArg.Length());
        },
        QStringLiteral("SQLColumnPrivileges"));
    for (int r = 0; r < source.RowCount(); ++r) {
      // Source column 3 is COLUMN_NAME, and columns 4 and 5 are the grantor and grantee.
      if (!aBuilder.Matches(source, 3, r, column) || !Equals(source, 4, r, grantor) || !Equals(source, 5, r, grantee))
        continue;
      target.AddRow();
      Copy(target, 0, source, 4, r);
      Copy(target, 1, source, 5, r);
      for (int c = 0; c < 4; ++c) Copy(target, 2 + c, source, c, r);
      Copy(target, 8, source, 6, r);
      target.SetValue(9, Grantable(source, 7, r));
    }
  }
  return target;
}

TRowStore SchemaProcedureParameters(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLPROCEDURECOLUMNS);
  const TRestriction catalog = RestrictionAt(aR, 0), schema = RestrictionAt(aR, 1), name = RestrictionAt(aR, 2),
                     parameter = RestrictionAt(aR, 3);
  const TArg catalogArg(catalog);
  const TArg schemaArg = aBuilder.Pattern(schema), nameArg = aBuilder.Pattern(name),
             parameterArg = aBuilder.Pattern(parameter);
  const TRowStore source = aBuilder.Run(
      [&](SQLHSTMT h) {
        return SQLProcedureColumnsW(h, catalogArg.Data(), catalogArg.Length(), schemaArg.Data(), schemaArg.Length(),
                                    nameArg.Data(), nameArg.Length(), parameterArg.Data(), parameterArg.Length());
      },
      QStringLiteral("SQLProcedureColumns"));
  TRowStore target = NewRowset(
      {{"PROCEDURE_CATALOG", adVarWChar}, {"PROCEDURE_SCHEMA", adVarWChar}, {"PROCEDURE_NAME", adVarWChar},
       {"PARAMETER_NAME", adVarWChar}, {"ORDINAL_POSITION", adUnsignedSmallInt},
       {"PARAMETER_TYPE", adUnsignedSmallInt}, {"PARAMETER_HASDEFAULT", adBoolean},
       {"PARAMETER_DEFAULT", adVarWChar}, {"IS_NULLABLE", adBoolean}, {"DATA_TYPE", adUnsignedSmallInt},
       {"CHARACTER_MAXIMUM_LENGTH", adUnsignedInt}, {"CHARACTER_OCTET_LENGTH", adUnsignedInt},
       {"NUMERIC_PRECISION", adUnsignedSmallInt}, {"NUMERIC_SCALE", adSmallInt}, {"DESCRIPTION", adVarWChar},
       {"TYPE_NAME", adVarWChar}, {"LOCAL_TYPE_NAME", adVarWChar}});
  for (int r = 0; r < source.RowCount(); ++r) {
    if (!aBuilder.Matches(source, 1, r, schema) || !aBuilder.Matches(source, 2, r, name) ||
        !aBuilder.Matches(source, 3, r, parameter))
      continue;
    // SQL_PARAM_INPUT 1, _INPUT_OUTPUT 2, _RESULT_COL 3, _OUTPUT 4, _RETURN_VALUE 5
    // -> DBPARAMTYPE_INPUT 1, _INPUTOUTPUT 2, _OUTPUT 3, _RETURNVALUE 4
    const int odbcKind = source.Value(4, r).toInt();
    // The driver also lists the procedure's result-set columns. They are left out here.
    if (odbcKind == SQL_RESULT_COL) continue;  // a result column is no parameter
    // Input 1 and input-output 2 stay as they are, output 4 becomes 3 and return value 5 becomes
    // 4. An unknown kind 0 passes through as 0.
    const int oleKind = odbcKind == SQL_PARAM_OUTPUT ? 3 : odbcKind == SQL_RETURN_VALUE ? 4 : odbcKind;
    const int sqlType = source.Value(5, r).toInt();
    target.AddRow();
    for (int c = 0; c < 4; ++c) Copy(target, c, source, c, r);
    // Source column 17 is ORDINAL_POSITION.
    Copy(target, 4, source, 17, r);
    target.SetValue(5, oleKind);
    // The column count is checked before IsNull, so a driver that returns only the first 13
    // columns gives false instead of reading a column it does not have.
    target.SetValue(6, source.ColumnCount() > 13 && !source.IsNull(13, r));
    Copy(target, 7, source, 13, r);
    // A NULL NULLABLE leaves IS_NULLABLE NULL. Otherwise only SQL_NO_NULLS gives false.
    if (!source.IsNull(11, r)) target.SetValue(8, source.Value(11, r).toInt() != SQL_NO_NULLS);
    target.SetValue(9, static_cast<int>(AdoTypeFromOdbcType(sqlType, false)));
    // For character and binary types, COLUMN_SIZE (source 7) is a length, and the octet length
    // comes from source 16. For other types it becomes NUMERIC_PRECISION, with DECIMAL_DIGITS
    // (source 9) as the scale.
    if (IsCharOrBinary(sqlType)) {
      Copy(target, 10, source, 7, r);
      Copy(target, 11, source, 16, r);
    } else {
      Copy(target, 12, source, 7, r);
      Copy(target, 13, source, 9, r);
    }
    Copy(target, 14, source, 12, r);
    // The driver's TYPE_NAME (source 6) fills both TYPE_NAME and LOCAL_TYPE_NAME.
    Copy(target, 15, source, 6, r);
    Copy(target, 16, source, 6, r);
  }
  return target;
}

TRowStore SchemaStatistics(TSchemaBuilder& aBuilder, const QVariantList& aR) {
  aBuilder.Require(SQL_API_SQLSTATISTICS);
  TRowStore target = NewRowset({{"TABLE_CATALOG", adVarWChar}, {"TABLE_SCHEMA", adVarWChar},
                                {"TABLE_NAME", adVarWChar}, {"CARDINALITY", adUnsignedBigInt}});
  // The table's own row of SQLStatistics (TYPE SQL_TABLE_STAT) holds its
  // cardinality; a driver that gives none leaves the table out.
  for (const auto& table : aBuilder.TableNames(RestrictionAt(aR, 0), RestrictionAt(aR, 1), RestrictionAt(aR, 2))) {
    const TArg catalog(table.Catalog), schema(table.Schema), name(table.Name);
    const TRowStore source = aBuilder.Run(
        [&](SQLHSTMT h) {
          return SQLStatisticsW(h, catalog.Data(), catalog.Length(), schema.Data(), schema.Length(), name.Data(),
                                name.Length(), SQL_INDEX_ALL, SQL_QUICK);
        },
        QStringLiteral("SQLStatistics"));
    for (int r = 0; r < source.RowCount(); ++r) {
      // Only the table's own statistics row is kept, so each table gives at most one row. Its
      // CARDINALITY (source 10) may be NULL under SQL_QUICK.
      if (source.Value(6, r).toInt() != SQL_TABLE_STAT) continue;
      target.AddRow();
      for (int c = 0; c < 3; ++c) Copy(target, c, source, c, r);
      Copy(target, 3, source, 10, r);
    }
  }
  return target;
}

// SQL_KEYWORDS: the driver's keywords beyond ODBC's own, comma-separated.
TRowStore SchemaDBInfoKeywords(TADOConnection::Impl& aConnection) {
  std::vector<SQLWCHAR> text(32768);
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetInfoW(aConnection.Dbc, SQL_KEYWORDS, text.data(),
                                  static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR) - sizeof(SQLWCHAR)),
                                  &length);
  // A driver that cannot report its keywords is treated as not supporting the rowset.
  if (!SQL_SUCCEEDED(r)) NotSupported(adSchemaDBInfoKeywords);
  const QString keywords = odbc::FromW(text.data(), std::min<qsizetype>(length / 2, text.size() - 1));
  TRowStore target = NewRowset({{"Keyword", adVarWChar}});
  // Empty entries between commas are skipped, and each keyword loses its surrounding spaces. So
  // "A, B,,C" gives three rows: "A", "B" and "C".
  for (const QStringView keyword : QStringView(keywords).split(u',', Qt::SkipEmptyParts)) {
    target.AddRow();
    target.SetValue(0, keyword.trimmed().toString());
  }
  return target;
}

// How many restrictions each rowset takes (OLE DB's restriction columns);
// -1 for a rowset the layer cannot deliver.
int RestrictionCount(int aSchema) {
  // These counts are the largest restriction list OpenSchema accepts for each rowset. Each count
  // must agree with the highest index that the rowset's function reads through RestrictionAt.
  switch (aSchema) {
    case adSchemaCatalogs: return 1;
    case adSchemaColumns: return 4;
    case adSchemaIndexes: return 5;
    case adSchemaProcedures: return 4;
    case adSchemaSchemata: return 3;
    case adSchemaTables: return 4;
    case adSchemaProviderTypes: return 2;
    case adSchemaViews: return 3;
    case adSchemaForeignKeys: return 6;
    case adSchemaPrimaryKeys: return 3;
    case adSchemaTablePrivileges: return 5;
    case adSchemaColumnPrivileges: return 6;
    case adSchemaProcedureParameters: return 4;
    case adSchemaStatistics: return 3;
    case adSchemaDBInfoKeywords: return 0;
    default: return -1;
  }
}

}  // namespace

void TADOConnection::OpenSchema(int aSchema, const QVariantList& aRestrictions, const QVariant& aSchemaID,
                                TADODataSet& aDataSet) {
  Q_UNUSED(aSchemaID);
  WaitForAsync();
  Impl& d = *mImpl;
  d.RequireOpen();
  // An unsupported schema is reported before the count is checked. Lists shorter than the count
  // are allowed, because missing entries read as absent.
  const int allowed = RestrictionCount(aSchema);
  if (allowed < 0) NotSupported(aSchema);
  if (aRestrictions.size() > allowed)
    throw EADOError(QStringLiteral("The schema rowset \"%1\" takes at most %2 restrictions, not %3")
                        .arg(SchemaName(aSchema))
                        .arg(allowed)
                        .arg(aRestrictions.size()));
  // The builder is built only after the checks, because its constructor already queries the driver
  // for the escape character.
  TSchemaBuilder builder(d, aSchema);
  TRowStore rows;
  switch (aSchema) {
    case adSchemaTables: rows = SchemaTables(builder, aRestrictions, false); break;
    case adSchemaViews: rows = SchemaTables(builder, aRestrictions, true); break;
    case adSchemaColumns: rows = SchemaColumns(builder, aRestrictions); break;
    case adSchemaIndexes: rows = SchemaIndexes(builder, aRestrictions); break;
    case adSchemaPrimaryKeys: rows = SchemaPrimaryKeys(builder, aRestrictions); break;
    case adSchemaForeignKeys: rows = SchemaForeignKeys(builder, aRestrictions); break;
    case adSchemaProcedures: rows = SchemaProcedures(builder, aRestrictions); break;
    case adSchemaProviderTypes: rows = SchemaProviderTypes(builder, aRestrictions); break;
    case adSchemaCatalogs: rows = SchemaCatalogs(builder, aRestrictions); break;
    case adSchemaSchemata: rows = SchemaSchemata(builder, aRestrictions); break;
    case adSchemaTablePrivileges: rows = SchemaTablePrivileges(builder, aRestrictions); break;
    case adSchemaColumnPrivileges: rows = SchemaColumnPrivileges(builder, aRestrictions); break;
    case adSchemaProcedureParameters: rows = SchemaProcedureParameters(builder, aRestrictions); break;
    case adSchemaStatistics: rows = SchemaStatistics(builder, aRestrictions); break;
    case adSchemaDBInfoKeywords: rows = SchemaDBInfoKeywords(d); break;
    default: NotSupported(aSchema);
  }
  // The finished rows are moved into the data set, which opens on them as a client-side record
  // set.
  OpenDataSetOnRows(aDataSet, std::move(rows));
}
