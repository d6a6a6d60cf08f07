// Design note: a renderer owns a copy of a definition and never shares it.
//
// 1. PopulateQuery builds the statement in a local list and appends it to
//    the caller's list only when complete: a failure leaves the caller's
//    lines as they were, and the replacements reach exactly the lines this
//    renderer wrote (a union partner's renderer replaced its own already).
// 2. The active field list refers to fields of the copy; the copy's
//    linkages are never removed, only added (InsertCIDLinkage), so the
//    pointers stay valid for the renderer's life.

#include "qvQueryRenderer.h"

#include "qvDynamicQueryGenerator.h"
#include "qvSqlFunc.h"

#include <foundation/qvStrings.h>
#include <platform/adodb/Parameters.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <QRegularExpression>

#include <vector>

namespace {

// A join value the renderer must not touch: a quoted literal or a number.
bool IsLiteralValue(const QString& aValue) {
  // Trims first, so "  'A'  " counts as a quoted literal. A quoted literal needs at least two
  // characters, so a lone "'" does not qualify.
  const QString value = aValue.trimmed();
  if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'')) return true;
  // The pattern is compiled once and reused. It takes an optional sign, digits and an optional
  // fraction with at least one digit: "7", "-7" and "7.25" match, while "7.", ".5" and "1e3" do
  // not, so those are bracketed as identifiers.
  static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
  return number.match(value).hasMatch();
}

// Pairs are applied in list order, so each later pair works on the output of the earlier ones. A
// null list returns the line unchanged.
QString ApplyReplacements(QString aLine, const TStrings* aReplacements) {
  if (!aReplacements) return aLine;
  for (int i = 0; i < aReplacements->Count(); ++i)
    aLine = ReplaceInString(aLine, aReplacements->Names(i), aReplacements->ValueFromIndex(i));
  return aLine;
}

}  // namespace

// The active list is built once, here. Enabling a field later does not add it to the list.
// Disabling one later only makes PopulateQuery's Enabled check skip it.
TqvQueryRenderer::TqvQueryRenderer(const TqvQueryDefinition& aQueryDefinition)
    : mQueryDefinition(std::make_unique<TqvQueryDefinition>()),
      mActiveFieldList(std::make_unique<TqvSQLFieldList>(false)) {
  mQueryDefinition->CopyFrom(aQueryDefinition);
  BuildActiveFieldList();
}

TqvQueryRenderer::~TqvQueryRenderer() = default;

// The copy is made from the source renderer's own definition, so its enabled flags, dynamic where
// clauses and any CID linkage carry over. The generator pointer is shared, so both renderers
// supplement from one generator object.
std::unique_ptr<TqvQueryRenderer> TqvQueryRenderer::CreateCopy(const TqvQueryRenderer& aQueryRenderer) {
  auto copy = std::make_unique<TqvQueryRenderer>(*aQueryRenderer.mQueryDefinition);
  copy->mDynamicGenerator = aQueryRenderer.mDynamicGenerator;
  return copy;
}

// A second call throws even when it passes the same generator again.
void TqvQueryRenderer::AddDynamicGenerator(TqvDynamicQueryGenerator* aDynamicGenerator) {
  if (mDynamicGenerator)
    throw EqvQueryRenderer(QStringLiteral("AddDynamicGenerator A generator is already assigned"));
  mDynamicGenerator = aDynamicGenerator;
}

// Linkages are scanned from last to first, so when two enabled fields share an alias-or-name, the
// later linkage keeps it. For example, if the base and a joined table both have "Id", only the
// joined table's "Id" stays. Because the comparison is case-sensitive, "ID" and "Id" both stay.
void TqvQueryRenderer::BuildActiveFieldList() {
  mActiveFieldList->Clear();
  QStringList taken;  // compared with letter case
  // Buckets per linkage let the list come out in forward linkage order, and in field order within
  // each linkage, even though the scan runs backwards.
  std::vector<std::vector<TqvField*>> perLinkage(static_cast<size_t>(mQueryDefinition->Linkages().Count()));
  for (int l = mQueryDefinition->Linkages().Count() - 1; l >= 0; --l) {
    const TqvSQLFieldList& fields = mQueryDefinition->Linkages().Items(l).Fields();
    for (int f = 0; f < fields.Count(); ++f) {
      TqvField* field = fields.Field(f);
      if (!field->Enabled() || taken.contains(field->AliasOrName(), Qt::CaseSensitive)) continue;
      taken.append(field->AliasOrName());
      perLinkage[static_cast<size_t>(l)].push_back(field);
    }
  }
  for (const auto& fields : perLinkage)
    for (TqvField* field : fields) mActiveFieldList->AddObject(field->AliasOrName(), field);
}

// Looks up only active fields, by alias-or-name, and returns null when the name is absent.
TqvField* TqvQueryRenderer::GetField(const QString& aFieldName) const {
  const int index = mActiveFieldList->IndexOf(aFieldName);
  return index < 0 ? nullptr : mActiveFieldList->Field(index);
}

// The search starts with the last linkage and takes the first matching field in it, so a joined
// table wins over the base table. On failure both out parameters are reset to null.
bool TqvQueryRenderer::FindNormalizedField(int aNormalizedField, TqvLinkage*& aLinkage, TqvField*& aField) const {
  for (int l = mQueryDefinition->Linkages().Count() - 1; l >= 0; --l) {
    TqvLinkage& linkage = mQueryDefinition->Linkages().Items(l);
    for (int f = 0; f < linkage.Fields().Count(); ++f) {
      if (linkage.Fields().Field(f)->NormalizedField() == aNormalizedField) {
        aLinkage = &linkage;
        aField = linkage.Fields().Field(f);
        return true;
      }
    }
  }
  aLinkage = nullptr;
  aField = nullptr;
  return false;
}

// Checks every field of every linkage, whether enabled or not, and discards the pointers that were
// found.
bool TqvQueryRenderer::RequiresUnique() const {
  TqvLinkage* linkage = nullptr;
  TqvField* field = nullptr;
  return FindNormalizedField(nfPrimaryStreetUnique1, linkage, field) ||
         FindNormalizedField(nfCrossStreetUnique1, linkage, field);
}

// Calculated names pass through as written. Any other name becomes table.field, with each part put
// through BracketIdentifier. Example: table "T1", field "Name", alias "N", comma prefix on gives "
// ," + T1 + "." + Name + " AS N", each part bracketed.
QString TqvQueryRenderer::QualifiedFieldName(int aDBType, const QString& aTableAlias, const QString& aFieldName,
                                             const QString& aFieldAlias, bool aPrefixWithComma, bool aAppendAlias) {
  const QString prefix = aPrefixWithComma ? QStringLiteral("   ,") : QString();
  const QString alias = (!aFieldAlias.isEmpty() && aAppendAlias) ? QStringLiteral(" AS ") + aFieldAlias : QString();
  if (TqvField::FieldIsCalculated(aFieldName)) return prefix + aFieldName + alias;
  return prefix + BracketIdentifier(aTableAlias, aDBType) + u'.' + BracketIdentifier(aFieldName, aDBType) + alias;
}

// A field without a linkage gets an empty table part. AliasOrName is passed as the alias, so with
// aAppendAlias an unaliased field still gets " AS" plus its own name.
QString TqvQueryRenderer::QualifiedFieldName(int aDBType, const TqvField& aField, bool aPrefixWithComma,
                                             bool aAppendAlias) {
  const QString table = aField.Linkage() ? aField.Linkage()->AliasOrName() : QString();
  return QualifiedFieldName(aDBType, table, aField.Name(), aField.AliasOrName(), aPrefixWithComma, aAppendAlias);
}

// Each pair is wrapped in parentheses, all pairs are joined by AND, and the whole is wrapped
// again. Example: linkage "B" with pairs (Id, A.Id) and (Kind, 'X') gives ((B.Id=A.Id) AND
// (B.Kind='X')), with identifiers bracketed. A linkage with no pairs yields "()".
QString TqvQueryRenderer::JoinCondition(int aDBType, const TqvLinkage& aLinkage) const {
  QStringList parts;
  for (int p = 0; p < aLinkage.JoinPairs().Count(); ++p) {
    const TqvJoinPair& pair = aLinkage.JoinPairs().Items(p);
    if (pair.Field().isEmpty()) {
      parts.append(u'(' + pair.Value() + u')');
      continue;
    }
    const QString value = IsLiteralValue(pair.Value()) ? pair.Value() : BracketIdentifier(pair.Value(), aDBType);
    parts.append(u'(' + QualifiedFieldName(aDBType, aLinkage.AliasOrName(), pair.Field(), QString(), false, false) +
                 u'=' + value + u')');
  }
  return u'(' + parts.join(QStringLiteral(" AND ")) + u')';
}

// Wrapping applies only to a top-level active-field render with a row limit on an Oracle server
// type older than row limiting. The wrap head and tail then enclose the union partners as well.
void TqvQueryRenderer::PopulateQuery(TStrings& aQueryLines, int aDBType, const TStrings* aReplacements,
                                     int aQueryReturnColumns, bool aMakeWhereFalse, bool aIsNested) {
  if (mDynamicGenerator) mDynamicGenerator->SupplementQuery(*mQueryDefinition);
  const TqvQueryDefinition& q = *mQueryDefinition;
  const TqvRowLimit limit = SqlRowLimit(aDBType, q.TopN());
  const bool wrapped = IsOraclePreRowLimitingServerType(aDBType) && aQueryReturnColumns == qrcActiveFields &&
                       !aIsNested && q.TopN() > 0;

  QStringList lines;
  const auto Put = [&](const QString& aLine) { lines.append(ApplyReplacements(aLine, aReplacements)); };
  // These are set only in duplicate-case-id mode, and that branch throws when no case-id field
  // exists. So caseIdField is called only after both have been found.
  TqvLinkage* caseLinkage = nullptr;
  TqvField* caseField = nullptr;
  const auto caseIdField = [&] {
    return QualifiedFieldName(aDBType, caseLinkage->AliasOrName(), caseField->Name(), QString(), false, false);
  };

  if (wrapped) Put(limit.WrapHead);
  try {
    Put(QStringLiteral("SELECT"));
    if (q.DoDistinct()) Put(QStringLiteral(" DISTINCT "));
    switch (aQueryReturnColumns) {
      case qrcAllColumns:
        Put(QStringLiteral(" * "));
        break;
      case qrcActiveFields: {
        if (!limit.TopLine.isEmpty()) Put(limit.TopLine);
        bool first = true;
        // The comma prefix follows the first field actually written, so the commas stay correct
        // when the first active field has since been disabled. Using Alias() rather than
        // AliasOrName() means an unaliased field gets no " AS".
        for (int i = 0; i < mActiveFieldList->Count(); ++i) {
          const TqvField& field = *mActiveFieldList->Field(i);
          if (!field.Enabled()) continue;
          Put(QualifiedFieldName(aDBType, field.Linkage()->AliasOrName(), field.Name(), field.Alias(), !first, true));
          first = false;
        }
        break;
      }
      // A missing case-id field throws inside this try, so it reaches the caller chained under
      // "PopulateQuery SELECT".
      case qrcDuplicateCaseIds:
        if (!FindNormalizedField(nfCaseId, caseLinkage, caseField))
          throw EqvQueryDefinition(QStringLiteral("nfCaseId not found"));
        Put(Format(QStringLiteral(" %s, Count( 1 ) AS Instances "),
                    {QualifiedFieldName(aDBType, caseLinkage->AliasOrName(), caseField->Name(),
                                        QStringLiteral("CaseId"), false, true)}));
        break;
      case qrcRecordCount:
        Put(QStringLiteral(" Count(*) as RecordCount "));
        break;
      // Any other mode leaves SELECT with no column list.
      default:
        break;
    }
  } catch (const std::exception& e) {
    throw EqvQueryDefinition(QStringLiteral("PopulateQuery SELECT"), &e);
  }

  try {
    const TqvLinkageList& linkages = q.Linkages();
    const int n = linkages.Count();
    // For n linkages, n-2 parentheses are opened before the base table. Each join except the last
    // closes one. Example: n=4 gives "((" before the base, ")" after joins 1 and 2, and nothing
    // after join 3. With two or fewer linkages no parentheses are written.
    const int open = n >= 3 ? n - 2 : 0;
    Put(QString());
    Put(QStringLiteral("FROM"));
    if (n > 0) {
      const TqvLinkage& base = linkages.Items(0);
      Put(QStringLiteral("    ") + QString(open, u'(') + u' ' + BracketIdentifier(base.Table(), aDBType) + u' ' +
           base.Alias());
    }
    for (int i = 1; i < n; ++i) {
      const TqvLinkage& linkage = linkages.Items(i);
      Put(QString(open + 5, u' ') + JoinKeyword(JoinTypeFromName(linkage.JoinType())) + u' ' +
           BracketIdentifier(linkage.Table(), aDBType) + u' ' + linkage.Alias() + QStringLiteral(" ON ") +
           JoinCondition(aDBType, linkage) + (i < n - 1 ? QStringLiteral(")") : QString()));
    }
    // In duplicate mode GROUP BY and HAVING take the place of WHERE, so neither the where clauses
    // nor aMakeWhereFalse have any effect.
    if (aQueryReturnColumns == qrcDuplicateCaseIds) {
      Put(Format(QStringLiteral("GROUP BY %s "), {caseIdField()}));
      Put(QStringLiteral("HAVING Count( 1 ) > 1 "));
    } else {
      Put(QString());
      if (aMakeWhereFalse) {
        // The condition is never true, so no row qualifies. The stored and dynamic clauses are not
        // written in this case.
        Put(QStringLiteral("WHERE (1=100) "));
      } else if (q.WhereClauses().Count() + q.DynamicWhereClauses().Count() > 0) {
        Put(QStringLiteral("WHERE "));
        bool first = true;
        // Stored clauses come first, then dynamic ones. Each is parenthesized, and every clause
        // after the first is prefixed with "AND" and no space, as in "AND(x=1)".
        for (const TqvWhereClauseList* list : {&q.WhereClauses(), &q.DynamicWhereClauses()}) {
          for (int i = 0; i < list->Count(); ++i) {
            Put((first ? QString() : QStringLiteral("AND")) + u'(' + list->Items(i).Clause() + u')');
            first = false;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    throw EqvQueryDefinition(QStringLiteral("PopulateQuery FROM/JOIN/WHERE"), &e);
  }

  // Partners are rendered outside the try blocks, so their errors reach the caller with their own
  // messages. Each partner is rendered nested and in active-field mode, whatever this call's mode
  // is, so its ORDER BY, trailing limit line and wrapping are left out. Its own partners are
  // rendered recursively, without a generator, and with the enabled flags stored in its
  // definition.
  for (int i = 0; i < q.UnionQueries().Count(); ++i) {
    const TqvQueryDefinition& partner = q.UnionQueries().Items(i);
    lines.append(QString());
    Put(partner.UnionType().isEmpty() ? QStringLiteral("UNION") : partner.UnionType());
    lines.append(QString());
    TqvQueryRenderer partnerRenderer(partner);
    TStringList partnerLines;
    partnerRenderer.PopulateQuery(partnerLines, aDBType, aReplacements, qrcActiveFields, aMakeWhereFalse, true);
    lines.append(partnerLines.ToStringList());
  }

  // ORDER BY and the trailing limit line come after every partner, so they apply to the whole
  // union. Duplicate mode ignores the stored order-by items. Stored items are written raw, with no
  // qualifying or bracketing.
  if (!aIsNested) {
    if (aQueryReturnColumns == qrcDuplicateCaseIds) {
      Put(QStringLiteral("ORDER BY Instances DESC "));
    } else if (q.OrderByList().Count() > 0) {
      Put(QStringLiteral("ORDER BY "));
      QStringList items;
      for (int i = 0; i < q.OrderByList().Count(); ++i)
        items.append(q.OrderByList().Items(i).Field() + u' ' + q.OrderByList().Items(i).AscDesc());
      Put(items.join(QStringLiteral(", ")));
    }
    if (!limit.TrailingLine.isEmpty()) Put(limit.TrailingLine);
  }
  if (wrapped) lines.append(limit.WrapTail);
  aQueryLines.AddStrings(lines);
}

// Takes the date field from the latest linkage that has one, and writes its name and its linkage's
// Table as stored, without joins or where clauses.
void TqvQueryRenderer::PopulateDateRangeQuery(TStrings& aQueryLines, int /*aDBType*/,
                                              const TStrings* /*aReplacements*/, double& /*aFirstDate*/,
                                              double& /*aLastDate*/) {
  TqvLinkage* linkage = nullptr;
  TqvField* field = nullptr;
  if (!FindNormalizedField(nfDate, linkage, field))
    throw EqvQueryDefinition(QStringLiteral("PopulateDateRangeQuery Date field not found"));
  aQueryLines.Add(
      Format(QStringLiteral("SELECT MIN( %s ) as MinDate, MAX( %s ) as MaxDate "), {field->Name(), field->Name()}));
  aQueryLines.Add(Format(QStringLiteral("FROM %s "), {linkage->Table()}));
}

// Renders a complete top-level active-field statement for sqlServerTypeMS8 with no replacements,
// then parses the parameter names from its lines joined by newlines. PopulateQuery runs the
// generator's SupplementQuery again on each call.
std::unique_ptr<TStringList> TqvQueryRenderer::allocListOfParams() {
  try {
    TStringList lines;
    PopulateQuery(lines, sqlServerTypeMS8, nullptr, qrcActiveFields, false, false);
    auto result = std::make_unique<TStringList>();
    result->AddStrings(ParseSqlParameters(lines.ToStringList().join(u'\n')).Names);
    return result;
  } catch (const std::exception& e) {
    throw EqvQueryDefinition(QStringLiteral("allocListOfParams"), &e);
  }
}

// Both lists are lowercased and sorted, and iParameters is rewritten in that form, so "B","a"
// becomes "a","b". The comparison is list equality, so duplicates count: "a","A" does not match
// "a".
bool TqvQueryRenderer::ParametersMatch(TStringList& iParameters) {
  try {
    const std::unique_ptr<TStringList> own = allocListOfParams();
    QStringList mine = own->ToStringList();
    for (QString& name : mine) name = name.toLower();
    mine.sort();
    QStringList given = iParameters.ToStringList();
    for (QString& name : given) name = name.toLower();
    given.sort();
    iParameters.Clear();
    iParameters.AddStrings(given);
    return mine == given;
  } catch (const std::exception& e) {
    throw EqvQueryDefinition(QStringLiteral("ParametersMatch"), &e);
  }
}

// Reads every field of every linkage rather than the active list, so it includes shadowed
// duplicates. With base info each line reads "Alias=Table,Name", for example "N=Customers,Name".
// The replacements act on the whole line.
std::unique_ptr<TStringList> TqvQueryRenderer::AllocListOfFieldNames(const TStrings* aReplacements,
                                                                     bool aIncludeBaseTableInfo,
                                                                     bool aDisabledOnly) const {
  auto result = std::make_unique<TStringList>();
  for (int l = 0; l < mQueryDefinition->Linkages().Count(); ++l) {
    const TqvLinkage& linkage = mQueryDefinition->Linkages().Items(l);
    for (int f = 0; f < linkage.Fields().Count(); ++f) {
      const TqvField& field = *linkage.Fields().Field(f);
      if (aDisabledOnly && field.Enabled()) continue;
      result->Add(ApplyReplacements(aIncludeBaseTableInfo ? field.AliasOrName() + u'=' + linkage.Table() + u',' +
                                                                field.Name()
                                                          : field.AliasOrName(),
                                    aReplacements));
    }
  }
  return result;
}

// Changes only this definition's linkages, not its union partners, and leaves the active list as
// built.
void TqvQueryRenderer::SetAllFieldsEnabled(bool aEnabled) {
  for (int l = 0; l < mQueryDefinition->Linkages().Count(); ++l) {
    const TqvSQLFieldList& fields = mQueryDefinition->Linkages().Items(l).Fields();
    for (int f = 0; f < fields.Count(); ++f) fields.Field(f)->SetEnabled(aEnabled);
  }
}

// An empty list throws before anything changes. Names are matched without regard to case, and
// aEnabledFields is rewritten in lowercase. Fields not named keep their current flag.
void TqvQueryRenderer::SetSpecifiedFieldsEnabled(TStrings& aEnabledFields) {
  if (aEnabledFields.Count() == 0) throw EqvQueryDefinition(QStringLiteral("All fields pruned from query"));
  QStringList lower = aEnabledFields.ToStringList();
  for (QString& name : lower) name = name.toLower();
  aEnabledFields.Clear();
  aEnabledFields.AddStrings(lower);
  for (int l = 0; l < mQueryDefinition->Linkages().Count(); ++l) {
    const TqvSQLFieldList& fields = mQueryDefinition->Linkages().Items(l).Fields();
    for (int f = 0; f < fields.Count(); ++f)
      if (lower.contains(fields.Field(f)->AliasOrName().toLower())) fields.Field(f)->SetEnabled(true);
  }
}

// Affects only the renderer's copy, never the definition it was built from.
void TqvQueryRenderer::DynamicWhereClear() { mQueryDefinition->DynamicWhereClauses().Clear(); }

TqvWhereClause& TqvQueryRenderer::DynamicWhereAdd() { return mQueryDefinition->AddDynamicWhere(QString()); }

TqvWhereClause& TqvQueryRenderer::DynamicWhereAdd(const QString& aWhereStatement) {
  return mQueryDefinition->AddDynamicWhere(aWhereStatement);
}

// The new "CID" linkage becomes the base table at index 0. The former base becomes the second
// linkage, inner-joined on aJoinFieldName = "CID.<column>". That value is not a literal, so
// JoinCondition brackets it. DISTINCT collapses any rows the added join repeats.
TqvLinkage& TqvQueryRenderer::InsertCIDLinkage(const QString& aCIDTableFQ, const QString& aJoinFieldName,
                                               const QString& aCIDCompColumn) {
  mQueryDefinition->SetDoDistinct(true);
  TqvLinkageList& linkages = mQueryDefinition->Linkages();
  auto cid = std::make_unique<TqvLinkage>();
  cid->SetTable(aCIDTableFQ);
  cid->SetAlias(QStringLiteral("CID"));
  if (linkages.Count() > 0) {
    TqvLinkage& former = linkages.Items(0);
    former.SetJoinType(QStringLiteral("INNER"));
    former.AddJoinPair(aJoinFieldName, Format(QStringLiteral("%s.%s"), {QStringLiteral("CID"), aCIDCompColumn}));
  }
  return linkages.Insert(0, std::move(cid));
}
