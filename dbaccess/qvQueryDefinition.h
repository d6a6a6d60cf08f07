#pragma once

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>
#include <platform/adodb/AdoTypes.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

// A select statement described as data, independent of the server: joined
// tables (linkages) with their fields and join conditions, where clauses,
// order-by items, union partners and a few settings. Stored as XML under a
// "QueryDefinition" element; TqvQueryRenderer turns it into SQL.

QV_DECLARE_EXCEPTION(EqvQueryDefinition, EqvException)

class TqvLinkage;
class TqvQueryDefinition;

// The normalized-field numbers the renderer looks fields up by (1-based; 0
// is a name that was not known when read).
constexpr int nfNone = 1;
constexpr int nfDate = 2;
constexpr int nfCaseId = 3;
constexpr int nfPrimaryStreetUnique1 = 20;
constexpr int nfCrossStreetUnique1 = 23;
constexpr int nfLast = 27;
// Index 0 is empty: the form an unknown index is written in.
extern const std::array<QStringView, nfLast + 1> NormalizedFieldNames;

// An owning list of one item type, in order.
template <class T>
class TqvOwnedList {
public:
  int Count() const { return static_cast<int>(mItems.size()); }
  T& Items(int aIndex) const { return *mItems.at(static_cast<size_t>(aIndex)); }
  T& Add(std::unique_ptr<T> aItem) {
    mItems.push_back(std::move(aItem));
    return *mItems.back();
  }
  T& Insert(int aIndex, std::unique_ptr<T> aItem) {
    return **mItems.insert(mItems.begin() + aIndex, std::move(aItem));
  }
  void Clear() { mItems.clear(); }

private:
  std::vector<std::unique_ptr<T>> mItems;
};

class TqvField : public TObject {
public:
  // aLinkage (the owner) may be null (gDefaultQueryField).
  explicit TqvField(TqvLinkage* aLinkage) : FLinkage(aLinkage) {}
  TqvField(TqvLinkage* aLinkage, const QString& aName, const QString& aAlias)
      : FLinkage(aLinkage), FAlias(aAlias), FName(aName) {}
  QString ClassName() const override { return QStringLiteral("TqvField"); }
  // Every property but the linkage.
  void CopyFrom(const TqvField& aField);

  TqvLinkage* Linkage() const { return FLinkage; }
  const QString& MimeType() const { return FMimeType; }
  void SetMimeType(const QString& aValue) { FMimeType = aValue; }
  const QString& Alias() const { return FAlias; }
  void SetAlias(const QString& aValue) { FAlias = aValue; }
  const QString& LookupKey() const { return FLookupKey; }
  void SetLookupKey(const QString& aValue) { FLookupKey = aValue; }
  const QString& Name() const { return FName; }
  void SetName(const QString& aValue) { FName = aValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool aValue) { FEnabled = aValue; }
  int NormalizedField() const { return FNormalizedField; }
  void SetNormalizedField(int aValue) { FNormalizedField = aValue; }
  TFieldType AutoDataType() const { return FAutoDataType; }
  void SetAutoDataType(TFieldType aValue) { FAutoDataType = aValue; }
  TFieldType OverrideDataType() const { return FOverrideDataType; }
  void SetOverrideDataType(TFieldType aValue) { FOverrideDataType = aValue; }
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& aValue) { FDescription = aValue; }

  const QString& AliasOrName() const { return FAlias.isEmpty() ? FName : FAlias; }
  // AutoDataType unless it is ftUnknown, else OverrideDataType.
  TFieldType ProcessedDataType() const { return FAutoDataType != ftUnknown ? FAutoDataType : FOverrideDataType; }
  bool IsCalculated() const { return FieldIsCalculated(FName); }
  // True when the name holds a single quote or "(" (an expression, not a column).
  static bool FieldIsCalculated(const QString& aFieldName);
  bool HasAliasLengthViolation() const { return FAlias.size() > 30; }
  bool HasNameLengthViolation() const { return !IsCalculated() && FName.size() > 30; }
  // The number of a normalized-field name, ignoring case; 0 when unknown.
  static int NormalizedFieldIndex(const QString& aName);

private:
  TqvLinkage* FLinkage;
  QString FMimeType = QStringLiteral("text/plain");
  QString FAlias;
  QString FLookupKey;
  QString FName;
  bool FEnabled = true;
  int FNormalizedField = nfNone;
  TFieldType FAutoDataType = ftUnknown;
  TFieldType FOverrideDataType = ftUnknown;
  QString FDescription;
};

// The field with every default and no linkage; GetField answers it for a
// missing field when asked not to answer null.
TqvField& gDefaultQueryField();

// Lines are the fields' alias-or-names, each with its field as object.
// Owning (a linkage's fields) or not (a renderer's active fields).
class TqvSQLFieldList : public TStringList {
public:
  explicit TqvSQLFieldList(bool aOwnsObjects) : TStringList(aOwnsObjects) {}
  QString ClassName() const override { return QStringLiteral("TqvSQLFieldList"); }
  TqvField* Field(int aIndex) const { return static_cast<TqvField*>(Objects(aIndex)); }
};

// One join condition: this linkage's Field equals Value (a field of an
// earlier linkage, or a literal). Without a field, Value is the condition.
class TqvJoinPair : public TObject {
public:
  TqvJoinPair() = default;
  TqvJoinPair(const QString& aField, const QString& aValue) : FField(aField), FValue(aValue) {}
  QString ClassName() const override { return QStringLiteral("TqvJoinPair"); }
  const QString& Field() const { return FField; }
  void SetField(const QString& aValue) { FField = aValue; }
  const QString& Value() const { return FValue; }
  void SetValue(const QString& aValue) { FValue = aValue; }

private:
  QString FField;
  QString FValue;
};

class TqvWhereClause : public TObject {
public:
  TqvWhereClause() = default;
  explicit TqvWhereClause(const QString& aClause) : FClause(aClause) {}
  QString ClassName() const override { return QStringLiteral("TqvWhereClause"); }
  const QString& Clause() const { return FClause; }
  void SetClause(const QString& aValue) { FClause = aValue; }

private:
  QString FClause;
};

// AscDesc is written into the SQL as it stands.
class TqvOrderBy : public TObject {
public:
  TqvOrderBy() = default;
  TqvOrderBy(const QString& aField, const QString& aAscDesc) : FField(aField), FAscDesc(aAscDesc) {}
  QString ClassName() const override { return QStringLiteral("TqvOrderBy"); }
  const QString& Field() const { return FField; }
  void SetField(const QString& aValue) { FField = aValue; }
  const QString& AscDesc() const { return FAscDesc; }
  void SetAscDesc(const QString& aValue) { FAscDesc = aValue; }

private:
  QString FField;
  QString FAscDesc;
};

using TqvJoinPairList = TqvOwnedList<TqvJoinPair>;
using TqvWhereClauseList = TqvOwnedList<TqvWhereClause>;
using TqvOrderByList = TqvOwnedList<TqvOrderBy>;

// One joined table; the first linkage of a definition is the base table.
class TqvLinkage : public TObject {
public:
  TqvLinkage();
  ~TqvLinkage() override;
  TqvLinkage(const TqvLinkage&) = delete;
  TqvLinkage& operator=(const TqvLinkage&) = delete;
  QString ClassName() const override { return QStringLiteral("TqvLinkage"); }
  // Every property, with copies of the fields and join pairs.
  void CopyFrom(const TqvLinkage& aLinkage);

  const QString& Alias() const { return FAlias; }
  void SetAlias(const QString& aValue) { FAlias = aValue; }
  const QString& Table() const { return FTable; }
  void SetTable(const QString& aValue) { FTable = aValue; }
  // A join name such as "LEFT OUTER" (see sqlJoinTypeNames).
  const QString& JoinType() const { return FJoinType; }
  void SetJoinType(const QString& aValue) { FJoinType = aValue; }
  const QString& DefaultFieldSuffix() const { return FDefaultFieldSuffix; }
  void SetDefaultFieldSuffix(const QString& aValue) { FDefaultFieldSuffix = aValue; }
  const QString& AliasOrName() const { return FAlias.isEmpty() ? FTable : FAlias; }
  TqvSQLFieldList& Fields() const { return *FFields; }
  TqvJoinPairList& JoinPairs() const { return *FJoinPairs; }

  // A new field of this linkage, filed under its alias-or-name.
  TqvField& AddField(const QString& aName, const QString& aAlias);
  TqvJoinPair& AddJoinPair();
  TqvJoinPair& AddJoinPair(const QString& aField, const QString& aValue);

private:
  QString FAlias;
  QString FTable;
  QString FJoinType;
  std::unique_ptr<TqvSQLFieldList> FFields;
  std::unique_ptr<TqvJoinPairList> FJoinPairs;
  QString FDefaultFieldSuffix;
};

using TqvLinkageList = TqvOwnedList<TqvLinkage>;

class TqvUnionQueryList : public TqvOwnedList<TqvQueryDefinition> {
public:
  // Raises EqvQueryDefinition "GetUnionQuery(n) index out of range".
  TqvQueryDefinition& GetUnionQuery(int iIndex) const;
};

class TqvQueryDefinition : public TObject {
public:
  TqvQueryDefinition();
  ~TqvQueryDefinition() override;
  TqvQueryDefinition(const TqvQueryDefinition&) = delete;
  TqvQueryDefinition& operator=(const TqvQueryDefinition&) = delete;
  QString ClassName() const override { return QStringLiteral("TqvQueryDefinition"); }

  // Replaces everything but the test parameters, the duplicate check and
  // the query parts by copies of aQueryDefinition's.
  void CopyFrom(const TqvQueryDefinition& aQueryDefinition);
  // Merges aQueryToAdd in: its row limit; its connection and generator names
  // when not empty; copies of its linkages appended; its where clauses,
  // dynamic where clauses and order-by items in place of these when it has
  // any; copies of its union partners appended; its calculated fields
  // appended.
  void SupplementQuery(const TqvQueryDefinition& aQueryToAdd);

  TqvLinkage& AddLinkage();
  TqvLinkage& AddLinkage(const QString& aTable, const QString& aAlias, const QString& aJoinType);
  TqvWhereClause& AddWhereClause();
  TqvWhereClause& AddWhereClause(const QString& aClause);
  TqvWhereClause& AddDynamicWhere(const QString& aClause);
  TqvOrderBy& AddOrderby(const QString& aField, const QString& aAscDesc);
  TqvQueryDefinition& AddUnionQuery();

  // The first field, linkage by linkage, whose alias equals aName ignoring
  // case; otherwise null, or gDefaultQueryField when aReturnNilIfNotFound
  // is false.
  TqvField* GetField(const QString& aName, bool aReturnNilIfNotFound) const;

  // Writes the "QueryDefinition" element under iParent: a new one with
  // aDoAdd, else the existing one (created when missing), its lists
  // replaced. Removes a legacy "CalculatedFields" element of iParent. The
  // row limit and the dynamic where clauses are not written.
  void SaveToXML(const TqvXmlNode& iParent, bool aDoAdd) const;
  // Reads the "QueryDefinition" child of aNode (nothing when there is
  // none), appending to the lists. Raises EqvQueryDefinition "LoadFromXML"
  // chained to the cause.
  void LoadFromXML(const TqvXmlNode& aNode);
  // The same from the text of a document, under its document element.
  void LoadFromXML(const QString& iString);

  const QString& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(const QString& aValue) { FConnectionName = aValue; }
  const QString& DynamicGeneratorName() const { return FDynamicGeneratorName; }
  void SetDynamicGeneratorName(const QString& aValue) { FDynamicGeneratorName = aValue; }
  TStringList& CalculatedFields() const { return *FCalculatedFields; }
  bool DoDistinct() const { return FDoDistinct; }
  void SetDoDistinct(bool aValue) { FDoDistinct = aValue; }
  int TopN() const { return FTopN; }
  // Sets the row limit here and in every union partner (and theirs).
  void SetTopN(int aValue);
  const QString& TestParams() const { return FTestParams; }
  void SetTestParams(const QString& aValue) { FTestParams = aValue; }
  bool EnableDupCheck() const { return FEnableDupCheck; }
  void SetEnableDupCheck(bool aValue) { FEnableDupCheck = aValue; }
  const QString& ExprQualifier() const { return FExprQualifier; }
  void SetExprQualifier(const QString& aValue) { FExprQualifier = aValue; }
  TStringList& QueryParts() const { return *FQueryParts; }
  const QString& UnionType() const { return FUnionType; }
  void SetUnionType(const QString& aValue) { FUnionType = aValue; }
  TqvLinkageList& Linkages() const { return *FLinkages; }
  TqvWhereClauseList& WhereClauses() const { return *FWhereClauses; }
  TqvWhereClauseList& DynamicWhereClauses() const { return *FDynamicWhereClauses; }
  TqvOrderByList& OrderByList() const { return *FOrderByList; }
  TqvUnionQueryList& UnionQueries() const { return *FUnionQueries; }
  bool HasParentQuery() const { return FQueryParts->Count() > 0; }

private:
  void ReadDefinition(const TqvXmlNode& aDefinition, const TqvXmlNode& aGivenNode, bool aTopLevel);
  void WriteDefinition(const TqvXmlNode& aDefinition) const;

  QString FConnectionName;
  QString FDynamicGeneratorName;
  std::unique_ptr<TStringList> FCalculatedFields;
  bool FDoDistinct = false;
  int FTopN = 0;
  QString FTestParams;
  bool FEnableDupCheck = false;
  QString FExprQualifier = QStringLiteral("C");
  std::unique_ptr<TStringList> FQueryParts;
  QString FUnionType = QStringLiteral("UNION");
  std::unique_ptr<TqvLinkageList> FLinkages;
  std::unique_ptr<TqvWhereClauseList> FWhereClauses;
  std::unique_ptr<TqvWhereClauseList> FDynamicWhereClauses;
  std::unique_ptr<TqvOrderByList> FOrderByList;
  std::unique_ptr<TqvUnionQueryList> FUnionQueries;
};
