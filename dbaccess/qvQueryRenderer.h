#pragma once

#include <dbaccess/qvQueryDefinition.h>

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <memory>

class TStringList;
class TStrings;
class TqvDynamicQueryGenerator;

QV_DECLARE_EXCEPTION(EqvQueryRenderer, EqvException)

// What PopulateQuery selects.
constexpr int qrcAllColumns = 1;   // SELECT *
constexpr int qrcActiveFields = 2; // the active fields
constexpr int qrcDuplicateCaseIds = 3;  // case ids occurring more than once
constexpr int qrcRecordCount = 4;  // Count(*)

// Renders its own copy of a query definition as the lines of one select
// statement for a server type.
//
// The active field list is fixed at creation: the enabled fields in linkage
// order, where of two with the same alias-or-name (letter case counts) the
// later linkage's field stays. Fields enabled later do not join it; fields
// disabled later stay in it but are not selected.
class TqvQueryRenderer : public TObject {
public:
  explicit TqvQueryRenderer(const TqvQueryDefinition& aQueryDefinition);
  ~TqvQueryRenderer() override;
  TqvQueryRenderer(const TqvQueryRenderer&) = delete;
  TqvQueryRenderer& operator=(const TqvQueryRenderer&) = delete;
  // A copy of aQueryRenderer's definition, sharing its generator.
  static std::unique_ptr<TqvQueryRenderer> CreateCopy(const TqvQueryRenderer& aQueryRenderer);

  QString ClassName() const override { return QStringLiteral("TqvQueryRenderer"); }

  // aDynamicGenerator is borrowed. A second one raises EqvQueryRenderer
  // "AddDynamicGenerator A generator is already assigned".
  void AddDynamicGenerator(TqvDynamicQueryGenerator* aDynamicGenerator);

  // Appends the statement's lines to aQueryLines. aReplacements (name=value
  // lines, may be null) replace their names, ignoring case, in this
  // renderer's own lines only; a union partner applies them to its lines
  // before they are appended, so no line is replaced twice and lines the
  // caller had are untouched. Nested (a union partner): no ORDER BY, no row
  // limit after the statement. Failures raise EqvQueryDefinition with the
  // part's context ("PopulateQuery SELECT", "PopulateQuery FROM/JOIN/WHERE",
  // "nfCaseId not found") and leave aQueryLines as it was.
  virtual void PopulateQuery(TStrings& aQueryLines, int aDBType, const TStrings* aReplacements,
                             int aQueryReturnColumns, bool aMakeWhereFalse, bool aIsNested);
  // "SELECT MIN( f ) as MinDate, MAX( f ) as MaxDate " and "FROM table "
  // over the date field (normalized field 2); raises EqvQueryDefinition
  // "PopulateDateRangeQuery Date field not found". The dates are not set.
  void PopulateDateRangeQuery(TStrings& aQueryLines, int aDBType, const TStrings* aReplacements,
                              double& aFirstDate, double& aLastDate);

  // The active field filed under aFieldName ignoring case; null when none.
  TqvField* GetField(const QString& aFieldName) const;
  // The first field with that number, linkages searched from the last.
  bool FindNormalizedField(int aNormalizedField, TqvLinkage*& aLinkage, TqvField*& aField) const;

  // "   ," first with aPrefixWithComma; " AS alias" last with aAppendAlias
  // and an alias. A calculated name is written as it stands, any other as
  // table alias "." name, each bracketed for the server.
  static QString QualifiedFieldName(int aDBType, const QString& aTableAlias, const QString& aFieldName,
                                    const QString& aFieldAlias, bool aPrefixWithComma, bool aAppendAlias);
  static QString QualifiedFieldName(int aDBType, const TqvField& aField, bool aPrefixWithComma,
                                    bool aAppendAlias);

  // True when the query's ":name" parameters and iParameters are the same
  // set, ignoring case and order (iParameters is lower-cased and sorted in
  // place). Parameters are read as the data sets bind them: a colon inside
  // quotes or comments, or a "::" cast, is none. Raises EqvQueryDefinition
  // "ParametersMatch" chained to the cause.
  bool ParametersMatch(TStringList& iParameters);
  // The query's parameter names, each once, in order of first use.
  std::unique_ptr<TStringList> allocListOfParams();

  // The fields of all linkages in order (only the disabled ones with
  // aDisabledOnly): "alias-or-name=table,name" with aIncludeBaseTableInfo,
  // else the alias-or-name; then each replacement applied to every line.
  std::unique_ptr<TStringList> AllocListOfFieldNames(const TStrings* aReplacements, bool aIncludeBaseTableInfo,
                                                     bool aDisabledOnly) const;
  void SetAllFieldsEnabled(bool aEnabled);
  // Enables every field whose alias-or-name is in the list (ignoring case;
  // the list is lower-cased in place); disables none. An empty list raises
  // EqvQueryDefinition "All fields pruned from query".
  void SetSpecifiedFieldsEnabled(TStrings& aEnabledFields);
  void DynamicWhereClear();
  TqvWhereClause& DynamicWhereAdd();
  TqvWhereClause& DynamicWhereAdd(const QString& aWhereStatement);
  // Joins a table of case ids in front: sets DISTINCT, inserts the first
  // linkage aCIDTableFQ aliased "CID", and joins the former first linkage
  // to it (INNER, aJoinFieldName = CID.aCIDCompColumn). The active field
  // list is not rebuilt.
  TqvLinkage& InsertCIDLinkage(const QString& aCIDTableFQ, const QString& aJoinFieldName,
                               const QString& aCIDCompColumn);

  const TqvQueryDefinition& QueryDefinition() const { return *mQueryDefinition; }
  const QString& ConnectionName() const { return mQueryDefinition->ConnectionName(); }
  int TopN() const { return mQueryDefinition->TopN(); }
  void SetTopN(int aValue) { mQueryDefinition->SetTopN(aValue); }
  TStringList& CalculatedFields() const { return mQueryDefinition->CalculatedFields(); }
  bool IsOrdered() const { return mQueryDefinition->OrderByList().Count() > 0; }
  // A field carries normalized field 20 (PrimaryStreetUnique1) or 23
  // (CrossStreetUnique1).
  bool RequiresUnique() const;
  const TqvSQLFieldList& ActiveFieldList() const { return *mActiveFieldList; }

private:
  void BuildActiveFieldList();
  QString JoinCondition(int aDBType, const TqvLinkage& aLinkage) const;

  std::unique_ptr<TqvQueryDefinition> mQueryDefinition;
  TqvDynamicQueryGenerator* mDynamicGenerator = nullptr;
  std::unique_ptr<TqvSQLFieldList> mActiveFieldList;
};
