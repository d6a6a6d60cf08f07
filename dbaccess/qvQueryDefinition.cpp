/*
 * Holds a SQL query as data and moves it to and from XML. The data covers linkages (table, alias,
 * join type, fields, join pairs), where and dynamic where clauses, order-by entries, calculated
 * fields and nested union queries. CopyFrom replaces a definition with a deep copy, and
 * SupplementQuery merges another definition into it. WriteDefinition empties and rebuilds each
 * list element before writing. ReadDefinition appends to the current lists and recurses into each
 * union query with aTopLevel false, so only the top level reads calculated fields. GetField
 * searches the fields of all linkages, in order, by alias.
 */
#include "qvQueryDefinition.h"

#include <foundation/qvSqlConst.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDomLists.h>
#include <platform/rtl/Format.h>

// The table is indexed by normalized-field number. Entry 0 is empty and means no normalized field,
// so only entries 1..nfLast are names.
const std::array<QStringView, nfLast + 1> NormalizedFieldNames = {
    u"",
    u"None",
    u"Date",
    u"CaseId",
    u"CaseIdSecondary",
    u"XCoordinate",
    u"YCoordinate",
    u"UserCID1",
    u"UserCID2",
    u"hvUserGroupId",
    u"hvUserId",
    u"hvProjectId",
    u"hvStudyId",
    u"Address1",
    u"Address2",
    u"Milepost",
    u"Route",
    u"RouteUnique1",
    u"RouteUnique2",
    u"PrimaryStreet",
    u"PrimaryStreetUnique1",
    u"PrimaryStreetUnique2",
    u"CrossStreet",
    u"CrossStreetUnique1",
    u"CrossStreetUnique2",
    u"DistFromInt",
    u"DirFromInt",
    u"Agency",
};

namespace {

// These are the only characters an alias keeps when it is read from XML.
const QString kAliasChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$");

QString NormalizedFieldText(int aIndex) {
  // An index outside 1..nfLast, including 0, gives empty text, which NormalizedFieldIndex turns
  // back into 0.
  return aIndex >= 1 && aIndex <= nfLast ? NormalizedFieldNames[static_cast<size_t>(aIndex)].toString()
                                         : QString();
}

// A stored join type in the form the renderer names: the short forms of
// older files and an empty one mean outer joins.
QString ReadJoinType(const QString& aText) {
  if (aText == u"LEFT" || aText.isEmpty()) return QStringLiteral("LEFT OUTER");
  if (aText == u"RIGHT") return QStringLiteral("RIGHT OUTER");
  // Any other text, such as "INNER" or "LEFT OUTER", is kept as it is.
  return aText;
}

// The list element aName of aParent, emptied (created when missing).
TqvXmlNode EmptiedList(const TqvXmlNode& aParent, const QString& aName) {
  TqvXmlNode node = TqvXmlDom::selectNode(aParent, aName, true);
  TqvXmlDom::clearNodeList(node);
  return node;
}

void CopyLines(const TStrings& aFrom, TStrings& aTo) {
  // The destination is cleared first, so it ends with exactly the source's lines.
  aTo.Clear();
  aTo.AddStrings(aFrom.ToStringList());
}

}  // namespace

// ---- TqvField ----

bool TqvField::FieldIsCalculated(const QString& aFieldName) {
  // A name containing a single quote or "(" counts as calculated. For example, "COUNT(x)" or "'A'"
  // is not a plain column.
  return aFieldName.contains(u'\'') || aFieldName.contains(u'(');
}

int TqvField::NormalizedFieldIndex(const QString& aName) {
  // The case-insensitive search starts at 1, so the empty entry 0 never matches. Unknown or empty
  // text gives 0, while "None" gives 1.
  for (int i = 1; i <= nfLast; ++i)
    if (aName.compare(NormalizedFieldNames[static_cast<size_t>(i)], Qt::CaseInsensitive) == 0) return i;
  return 0;
}

void TqvField::CopyFrom(const TqvField& aField) {
  FMimeType = aField.FMimeType;
  FAlias = aField.FAlias;
  FLookupKey = aField.FLookupKey;
  FName = aField.FName;
  FEnabled = aField.FEnabled;
  FNormalizedField = aField.FNormalizedField;
  FAutoDataType = aField.FAutoDataType;
  FOverrideDataType = aField.FOverrideDataType;
  FDescription = aField.FDescription;
}

TqvField& gDefaultQueryField() {
  // One shared field with no linkage, created on first use. GetField returns it for a missing
  // name, so a change made through it is seen by every later caller.
  static TqvField field(nullptr);
  return field;
}

// ---- TqvLinkage ----

TqvLinkage::TqvLinkage()
    : FFields(std::make_unique<TqvSQLFieldList>(true)), FJoinPairs(std::make_unique<TqvJoinPairList>()) {}

TqvLinkage::~TqvLinkage() = default;

void TqvLinkage::CopyFrom(const TqvLinkage& aLinkage) {
  FAlias = aLinkage.FAlias;
  FTable = aLinkage.FTable;
  FJoinType = aLinkage.FJoinType;
  FDefaultFieldSuffix = aLinkage.FDefaultFieldSuffix;
  // Fields are rebuilt through AddField, so each copy belongs to this linkage and is keyed by its
  // AliasOrName(). CopyFrom then sets the rest of its members.
  FFields->Clear();
  for (int i = 0; i < aLinkage.FFields->Count(); ++i) {
    const TqvField* from = aLinkage.FFields->Field(i);
    AddField(from->Name(), from->Alias()).CopyFrom(*from);
  }
  // Join pairs are recreated from their field and value.
  FJoinPairs->Clear();
  for (int i = 0; i < aLinkage.FJoinPairs->Count(); ++i) {
    const TqvJoinPair& pair = aLinkage.FJoinPairs->Items(i);
    AddJoinPair(pair.Field(), pair.Value());
  }
}

TqvField& TqvLinkage::AddField(const QString& aName, const QString& aAlias) {
  auto field = std::make_unique<TqvField>(this, aName, aAlias);
  TqvField& result = *field;
  // The list takes ownership of the heap object, so the returned reference stays valid while the
  // field is in the list.
  FFields->AddObject(result.AliasOrName(), std::unique_ptr<TObject>(std::move(field)));
  return result;
}

TqvJoinPair& TqvLinkage::AddJoinPair() { return FJoinPairs->Add(std::make_unique<TqvJoinPair>()); }

TqvJoinPair& TqvLinkage::AddJoinPair(const QString& aField, const QString& aValue) {
  return FJoinPairs->Add(std::make_unique<TqvJoinPair>(aField, aValue));
}

// ---- TqvUnionQueryList ----

TqvQueryDefinition& TqvUnionQueryList::GetUnionQuery(int iIndex) const {
  // Indexes outside 0..Count()-1 raise an error. For example, a list of 3 gives "GetUnionQuery(3)
  // index out of range".
  if (iIndex < 0 || iIndex >= Count())
    throw EqvQueryDefinition(Format(QStringLiteral("GetUnionQuery(%d) index out of range"), {iIndex}));
  return Items(iIndex);
}

// ---- TqvQueryDefinition ----

TqvQueryDefinition::TqvQueryDefinition()
    : FCalculatedFields(std::make_unique<TStringList>()),
      FQueryParts(std::make_unique<TStringList>()),
      FLinkages(std::make_unique<TqvLinkageList>()),
      FWhereClauses(std::make_unique<TqvWhereClauseList>()),
      FDynamicWhereClauses(std::make_unique<TqvWhereClauseList>()),
      FOrderByList(std::make_unique<TqvOrderByList>()),
      FUnionQueries(std::make_unique<TqvUnionQueryList>()) {}

TqvQueryDefinition::~TqvQueryDefinition() = default;

namespace {

void CopyClauses(const TqvWhereClauseList& aFrom, TqvWhereClauseList& aTo) {
  aTo.Clear();
  for (int i = 0; i < aFrom.Count(); ++i) aTo.Add(std::make_unique<TqvWhereClause>(aFrom.Items(i).Clause()));
}

void CopyOrderBy(const TqvOrderByList& aFrom, TqvOrderByList& aTo) {
  aTo.Clear();
  for (int i = 0; i < aFrom.Count(); ++i)
    aTo.Add(std::make_unique<TqvOrderBy>(aFrom.Items(i).Field(), aFrom.Items(i).AscDesc()));
}

void AppendLinkages(const TqvLinkageList& aFrom, TqvLinkageList& aTo) {
  for (int i = 0; i < aFrom.Count(); ++i) aTo.Add(std::make_unique<TqvLinkage>()).CopyFrom(aFrom.Items(i));
}

void AppendUnions(const TqvUnionQueryList& aFrom, TqvUnionQueryList& aTo) {
  for (int i = 0; i < aFrom.Count(); ++i)
    aTo.Add(std::make_unique<TqvQueryDefinition>()).CopyFrom(aFrom.Items(i));
}

}  // namespace

void TqvQueryDefinition::CopyFrom(const TqvQueryDefinition& aQueryDefinition) {
  // Copying onto itself returns at once. Otherwise the Clear calls below would empty the source
  // before it is read.
  if (&aQueryDefinition == this) return;
  CopyLines(*aQueryDefinition.FCalculatedFields, *FCalculatedFields);
  FExprQualifier = aQueryDefinition.FExprQualifier;
  FUnionType = aQueryDefinition.FUnionType;
  FConnectionName = aQueryDefinition.FConnectionName;
  FDynamicGeneratorName = aQueryDefinition.FDynamicGeneratorName;
  FDoDistinct = aQueryDefinition.FDoDistinct;
  FTopN = aQueryDefinition.FTopN;
  // Linkages and union queries are cleared and then appended. The clause and order-by helpers
  // clear their targets themselves.
  FLinkages->Clear();
  AppendLinkages(*aQueryDefinition.FLinkages, *FLinkages);
  CopyClauses(*aQueryDefinition.FWhereClauses, *FWhereClauses);
  CopyClauses(*aQueryDefinition.FDynamicWhereClauses, *FDynamicWhereClauses);
  CopyOrderBy(*aQueryDefinition.FOrderByList, *FOrderByList);
  FUnionQueries->Clear();
  AppendUnions(*aQueryDefinition.FUnionQueries, *FUnionQueries);
}

void TqvQueryDefinition::SupplementQuery(const TqvQueryDefinition& aQueryToAdd) {
  // TopN is always taken from the added query, by direct assignment, so existing union queries
  // keep their own value. The two names are taken only when they are not empty.
  FTopN = aQueryToAdd.FTopN;
  if (!aQueryToAdd.FConnectionName.isEmpty()) FConnectionName = aQueryToAdd.FConnectionName;
  if (!aQueryToAdd.FDynamicGeneratorName.isEmpty()) FDynamicGeneratorName = aQueryToAdd.FDynamicGeneratorName;
  // Linkages, union queries and calculated fields are appended. The where, dynamic where and
  // order-by lists are replaced, but only when the added query has entries in them. For example,
  // an added query with two where clauses replaces this one's where clauses with those two.
  AppendLinkages(*aQueryToAdd.FLinkages, *FLinkages);
  if (aQueryToAdd.FWhereClauses->Count() > 0) CopyClauses(*aQueryToAdd.FWhereClauses, *FWhereClauses);
  if (aQueryToAdd.FDynamicWhereClauses->Count() > 0)
    CopyClauses(*aQueryToAdd.FDynamicWhereClauses, *FDynamicWhereClauses);
  if (aQueryToAdd.FOrderByList->Count() > 0) CopyOrderBy(*aQueryToAdd.FOrderByList, *FOrderByList);
  AppendUnions(*aQueryToAdd.FUnionQueries, *FUnionQueries);
  FCalculatedFields->AddStrings(aQueryToAdd.FCalculatedFields->ToStringList());
}

TqvLinkage& TqvQueryDefinition::AddLinkage() { return FLinkages->Add(std::make_unique<TqvLinkage>()); }

TqvLinkage& TqvQueryDefinition::AddLinkage(const QString& aTable, const QString& aAlias, const QString& aJoinType) {
  TqvLinkage& linkage = AddLinkage();
  linkage.SetTable(aTable);
  linkage.SetAlias(aAlias);
  linkage.SetJoinType(aJoinType);
  return linkage;
}

TqvWhereClause& TqvQueryDefinition::AddWhereClause() {
  return FWhereClauses->Add(std::make_unique<TqvWhereClause>());
}

TqvWhereClause& TqvQueryDefinition::AddWhereClause(const QString& aClause) {
  return FWhereClauses->Add(std::make_unique<TqvWhereClause>(aClause));
}

TqvWhereClause& TqvQueryDefinition::AddDynamicWhere(const QString& aClause) {
  return FDynamicWhereClauses->Add(std::make_unique<TqvWhereClause>(aClause));
}

TqvOrderBy& TqvQueryDefinition::AddOrderby(const QString& aField, const QString& aAscDesc) {
  return FOrderByList->Add(std::make_unique<TqvOrderBy>(aField, aAscDesc));
}

TqvQueryDefinition& TqvQueryDefinition::AddUnionQuery() {
  return FUnionQueries->Add(std::make_unique<TqvQueryDefinition>());
}

void TqvQueryDefinition::SetTopN(int aValue) {
  FTopN = aValue;
  // Each union query's own SetTopN passes the value on to its unions as well.
  for (int i = 0; i < FUnionQueries->Count(); ++i) FUnionQueries->Items(i).SetTopN(aValue);
}

TqvField* TqvQueryDefinition::GetField(const QString& aName, bool aReturnNilIfNotFound) const {
  // Aliases are compared ignoring case, linkage by linkage. The first match wins, so a repeated
  // alias in a later linkage is never returned.
  for (int l = 0; l < FLinkages->Count(); ++l) {
    const TqvSQLFieldList& fields = FLinkages->Items(l).Fields();
    for (int f = 0; f < fields.Count(); ++f)
      if (fields.Field(f)->Alias().compare(aName, Qt::CaseInsensitive) == 0) return fields.Field(f);
  }
  // Without aReturnNilIfNotFound, a missing name gives the shared default field instead of null.
  return aReturnNilIfNotFound ? nullptr : &gDefaultQueryField();
}

// ---- XML ----

void TqvQueryDefinition::SaveToXML(const TqvXmlNode& iParent, bool aDoAdd) const {
  // With aDoAdd, a new element is always added, as each union query needs its own. Otherwise the
  // existing element is reused or created, so a save overwrites in place.
  const TqvXmlNode definition = aDoAdd ? TqvXmlDom::addNode(iParent, QStringLiteral("QueryDefinition"))
                                       : TqvXmlDom::selectNode(iParent, QStringLiteral("QueryDefinition"), true);
  // Calculated fields are written inside the definition as CalculatedFieldsList, so an older
  // CalculatedFields element beside it is removed. This includes the empty one ReadDefinition may
  // have left.
  if (const TqvXmlNode legacy = TqvXmlDom::selectNode(iParent, QStringLiteral("CalculatedFields")))
    TqvXmlDom::deleteNode(iParent, legacy);
  WriteDefinition(definition);
}

void TqvQueryDefinition::WriteDefinition(const TqvXmlNode& aDefinition) const {
  // Query parts are written as "QueryPart" items under "QueryParts".
  SetXMLNodeContent(aDefinition, QStringLiteral("QueryParts"), *FQueryParts, QStringLiteral("QueryPart"), false);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("DoDistinct"), FDoDistinct, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("ExprQualifier"), FExprQualifier, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("UnionType"), FUnionType, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("ConnectionName"), FConnectionName, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("DynamicGeneratorName"), FDynamicGeneratorName, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("TestParams"), FTestParams, true);
  TqvXmlDom::setXMLNodeContent(aDefinition, QStringLiteral("EnableDupCheck"), FEnableDupCheck, true);

  // Each list element is emptied before writing, so saving into an existing definition replaces
  // its items instead of adding to them.
  const TqvXmlNode linkages = EmptiedList(aDefinition, QStringLiteral("LinkageList"));
  for (int l = 0; l < FLinkages->Count(); ++l) {
    const TqvLinkage& linkage = FLinkages->Items(l);
    const TqvXmlNode node = TqvXmlDom::addNode(linkages, QStringLiteral("Linkage"));
    addTextNode(node, QStringLiteral("Table"), linkage.Table());
    addTextNode(node, QStringLiteral("Alias"), linkage.Alias());
    addTextNode(node, QStringLiteral("JoinType"), linkage.JoinType());
    addTextNode(node, QStringLiteral("DefaultFieldSuffix"), linkage.DefaultFieldSuffix());
    const TqvXmlNode fields = TqvXmlDom::addNode(node, QStringLiteral("FieldList"));
    for (int f = 0; f < linkage.Fields().Count(); ++f) {
      const TqvField& field = *linkage.Fields().Field(f);
      const TqvXmlNode item = TqvXmlDom::addNode(fields, QStringLiteral("Field"));
      addTextNode(item, QStringLiteral("Name"), field.Name());
      addTextNode(item, QStringLiteral("Alias"), field.Alias());
      addTextNode(item, QStringLiteral("LookupKey"), field.LookupKey());
      addTextNode(item, QStringLiteral("Description"), field.Description());
      addTextNode(item, QStringLiteral("MimeType"), field.MimeType());
      TqvXmlDom::setXMLNodeContent(item, QStringLiteral("Enabled"), field.Enabled(), true);
      // An index that had no name when read is written empty and reads back as 0.
      addTextNode(item, QStringLiteral("NormalizedField"), NormalizedFieldText(field.NormalizedField()));
      // Both types are written by name. ftUnknown is written as its own name, and a missing
      // element reads back through the "Unknown" default.
      addTextNode(item, QStringLiteral("DataType"), FieldTypeName(field.AutoDataType()));
      addTextNode(item, QStringLiteral("OverrideDataType"), FieldTypeName(field.OverrideDataType()));
    }
    const TqvXmlNode pairs = TqvXmlDom::addNode(node, QStringLiteral("JoinPairList"));
    for (int p = 0; p < linkage.JoinPairs().Count(); ++p) {
      const TqvXmlNode item = TqvXmlDom::addNode(pairs, QStringLiteral("JoinPair"));
      addTextNode(item, QStringLiteral("Field"), linkage.JoinPairs().Items(p).Field());
      addTextNode(item, QStringLiteral("Value"), linkage.JoinPairs().Items(p).Value());
    }
  }

  const TqvXmlNode clauses = EmptiedList(aDefinition, QStringLiteral("WhereClauseList"));
  for (int i = 0; i < FWhereClauses->Count(); ++i)
    addTextNode(TqvXmlDom::addNode(clauses, QStringLiteral("WhereClause")), QStringLiteral("Clause"),
                FWhereClauses->Items(i).Clause());

  const TqvXmlNode orderBy = EmptiedList(aDefinition, QStringLiteral("OrderByList"));
  for (int i = 0; i < FOrderByList->Count(); ++i) {
    const TqvXmlNode item = TqvXmlDom::addNode(orderBy, QStringLiteral("OrderBy"));
    addTextNode(item, QStringLiteral("Field"), FOrderByList->Items(i).Field());
    addTextNode(item, QStringLiteral("AscDesc"), FOrderByList->Items(i).AscDesc());
  }

  SetXMLNodeContent(aDefinition, QStringLiteral("CalculatedFieldsList"), *FCalculatedFields,
                    QStringLiteral("CalculatedFields"), false);

  // Each union query adds a fresh "QueryDefinition" element under "UnionQueries", and
  // ReadDefinition reads it back from exactly that path.
  const TqvXmlNode unions = EmptiedList(aDefinition, QStringLiteral("UnionQueries"));
  for (int i = 0; i < FUnionQueries->Count(); ++i) FUnionQueries->Items(i).SaveToXML(unions, true);
}

void TqvQueryDefinition::LoadFromXML(const TqvXmlNode& aNode) {
  try {
    // Without a "QueryDefinition" child, the definition is left unchanged.
    const TqvXmlNode definition = TqvXmlDom::selectNode(aNode, QStringLiteral("QueryDefinition"));
    if (definition) ReadDefinition(definition, aNode, true);
  } catch (const std::exception& e) {
    // Any failure, including one from ReadDefinition, reaches the caller as EqvQueryDefinition
    // "LoadFromXML" with the original chained.
    throw EqvQueryDefinition(QStringLiteral("LoadFromXML"), &e);
  }
}

void TqvQueryDefinition::LoadFromXML(const QString& iString) {
  try {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, iString);
    const TqvXmlNode root = document.DocumentElement();
    // A text with no root element loads nothing.
    if (!root) return;
    const TqvXmlNode definition = TqvXmlDom::selectNode(root, QStringLiteral("QueryDefinition"));
    // The root is passed as the given node, so the older calculated-fields element is looked for
    // beside the definition.
    if (definition) ReadDefinition(definition, root, true);
  } catch (const std::exception& e) {
    throw EqvQueryDefinition(QStringLiteral("LoadFromXML"), &e);
  }
}

void TqvQueryDefinition::ReadDefinition(const TqvXmlNode& aDefinition, const TqvXmlNode& aGivenNode,
                                        bool aTopLevel) {
  const TqvXmlNode& d = aDefinition;
  // The scalar members are overwritten with these defaults when their elements are missing:
  // DoDistinct false, TestParams "*", EnableDupCheck true, UnionType "UNION". The lists below are
  // appended, so loading into a non-empty definition adds to what it already holds.
  FDoDistinct = TqvXmlDom::selectBoolean(d, QStringLiteral("DoDistinct"), false);
  FTestParams = TqvXmlDom::selectString(d, QStringLiteral("TestParams"), QStringLiteral("*"));
  FEnableDupCheck = TqvXmlDom::selectBoolean(d, QStringLiteral("EnableDupCheck"), true);
  FExprQualifier = TqvXmlDom::selectString(d, QStringLiteral("ExprQualifier"), QString());
  FUnionType = TqvXmlDom::selectString(d, QStringLiteral("UnionType"), QStringLiteral("UNION"));
  FConnectionName = TqvXmlDom::selectString(d, QStringLiteral("ConnectionName"), QString());
  FDynamicGeneratorName = TqvXmlDom::selectString(d, QStringLiteral("DynamicGeneratorName"), QString());

  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(d, QStringLiteral("LinkageList/Linkage"))) {
    TqvLinkage& linkage = AddLinkage();
    linkage.SetTable(TqvXmlDom::selectString(node, QStringLiteral("Table")));
    linkage.SetAlias(TqvXmlDom::selectString(node, QStringLiteral("Alias")));
    linkage.SetDefaultFieldSuffix(TqvXmlDom::selectString(node, QStringLiteral("DefaultFieldSuffix")));
    linkage.SetJoinType(ReadJoinType(TqvXmlDom::selectString(node, QStringLiteral("JoinType"))));
    for (const TqvXmlNode& item : TqvXmlDom::selectNodes(node, QStringLiteral("FieldList/Field"))) {
      const QString name = TqvXmlDom::selectString(item, QStringLiteral("Name"));
      // The alias keeps only letters, digits, "_" and "$", so "Crash Date" becomes "CrashDate". An
      // alias left empty falls back to the name, which is not filtered.
      QString alias = KeepOnlyOfSet(TqvXmlDom::selectString(item, QStringLiteral("Alias")), kAliasChars);
      if (alias.isEmpty()) alias = name;
      TqvField& field = linkage.AddField(name, alias);
      QString lookupKey = TqvXmlDom::selectString(item, QStringLiteral("LookupKey"));
      // An empty lookup key falls back to the field name.
      field.SetLookupKey(lookupKey.isEmpty() ? name : lookupKey);
      field.SetDescription(TqvXmlDom::selectString(item, QStringLiteral("Description")));
      field.SetMimeType(TqvXmlDom::selectString(item, QStringLiteral("MimeType"), QStringLiteral("text/plain")));
      field.SetEnabled(TqvXmlDom::selectBoolean(item, QStringLiteral("Enabled"), true));
      // A missing element reads as "None", which is index 1, not 0.
      field.SetNormalizedField(TqvField::NormalizedFieldIndex(
          TqvXmlDom::selectString(item, QStringLiteral("NormalizedField"), QStringLiteral("None"))));
      field.SetAutoDataType(
          SqlFieldType(TqvXmlDom::selectString(item, QStringLiteral("DataType"), QStringLiteral("Unknown"))));
      field.SetOverrideDataType(SqlFieldType(
          TqvXmlDom::selectString(item, QStringLiteral("OverrideDataType"), QStringLiteral("Unknown"))));
    }
    for (const TqvXmlNode& item : TqvXmlDom::selectNodes(node, QStringLiteral("JoinPairList/JoinPair")))
      linkage.AddJoinPair(TqvXmlDom::selectString(item, QStringLiteral("Field")),
                          TqvXmlDom::selectString(item, QStringLiteral("Value")));
  }
  for (const TqvXmlNode& item : TqvXmlDom::selectNodes(d, QStringLiteral("WhereClauseList/WhereClause")))
    AddWhereClause(TqvXmlDom::selectString(item, QStringLiteral("Clause")));
  for (const TqvXmlNode& item : TqvXmlDom::selectNodes(d, QStringLiteral("OrderByList/OrderBy")))
    AddOrderby(TqvXmlDom::selectString(item, QStringLiteral("Field")),
               TqvXmlDom::selectString(item, QStringLiteral("AscDesc")));

  SelectNodes(d, QStringLiteral("QueryParts"), *FQueryParts, QStringLiteral("QueryPart"), false);

  // Union queries are read with aTopLevel false, so calculated fields come only from the top
  // definition.
  if (aTopLevel) {
    // The newer list inside the definition is preferred when it exists.
    if (TqvXmlDom::selectNode(d, QStringLiteral("CalculatedFieldsList"))) {
      SelectNodes(d, QStringLiteral("CalculatedFieldsList"), *FCalculatedFields, QStringLiteral("CalculatedFields"),
                  false);
    } else {
      // The older place, beside the definition. Looking it up leaves an
      // empty element behind when there is none; the next save removes it.
      const TqvXmlNode legacy = TqvXmlDom::selectNode(aGivenNode, QStringLiteral("CalculatedFields"), true);
      // Each "Item" child's "Value" becomes one line, appended after any lines already present.
      for (const TqvXmlNode& item : TqvXmlDom::selectNodes(legacy, QStringLiteral("Item")))
        FCalculatedFields->Add(TqvXmlDom::selectString(item, QStringLiteral("Value")));
    }
  }

  // Each union query is read from its own element, which also serves as its given node.
  for (const TqvXmlNode& node : TqvXmlDom::selectNodes(d, QStringLiteral("UnionQueries/QueryDefinition")))
    AddUnionQuery().ReadDefinition(node, node, false);
}
