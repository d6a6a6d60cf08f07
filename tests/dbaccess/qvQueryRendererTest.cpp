// The SQL renderer without a server: the statement's structure for each
// server family, the special statements, parameters as data sets bind them,
// replacements applied exactly once, and the edits of the renderer's copy.

#include <dbaccess/qvQueryRenderer.h>

#include <dbaccess/qvDynamicQueryGenerator.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

namespace {

// Crashes c, LEFT JOIN Vehicles v, INNER JOIN People p; both c and v have a
// field aliased Id; two stored clauses and one run-time clause; one
// partner with a partner of its own; a row limit of 10.
void FillThreeLinkages(TqvQueryDefinition& aDef) {
  // The base linkage, Crashes, has an empty join type. Its Street field has no alias, so it
  // renders without AS.
  TqvLinkage& c = aDef.AddLinkage(QStringLiteral("Crashes"), QStringLiteral("c"), QString());
  c.AddField(QStringLiteral("CrashId"), QStringLiteral("Id")).SetNormalizedField(nfCaseId);
  c.AddField(QStringLiteral("CrashDate"), QStringLiteral("CrashDate")).SetNormalizedField(nfDate);
  c.AddField(QStringLiteral("Street"), QString());
  TqvLinkage& v = aDef.AddLinkage(QStringLiteral("Vehicles"), QStringLiteral("v"), QStringLiteral("LEFT OUTER"));
  // A second field aliased Id, on a later linkage, tests which one the select list keeps.
  v.AddField(QStringLiteral("VehId"), QStringLiteral("Id"));
  v.AddField(QStringLiteral("Make"), QStringLiteral("Make"));
  v.AddJoinPair(QStringLiteral("CrashId"), QStringLiteral("c.CrashId"));
  TqvLinkage& p = aDef.AddLinkage(QStringLiteral("People"), QStringLiteral("p"), QStringLiteral("INNER"));
  p.AddField(QStringLiteral("Age"), QStringLiteral("Age"));
  p.AddJoinPair(QStringLiteral("VehId"), QStringLiteral("v.VehId"));
  // A quoted join value renders as it stands: p.Kind='Driver'.
  p.AddJoinPair(QStringLiteral("Kind"), QStringLiteral("'Driver'"));
  aDef.AddWhereClause(QStringLiteral("c1"));
  aDef.AddWhereClause(QStringLiteral("c2"));
  // The run-time clause is rendered after the two stored ones, as AND(c3).
  aDef.AddDynamicWhere(QStringLiteral("c3"));
  aDef.AddOrderby(QStringLiteral("c.CrashId"), QStringLiteral("ASC"));
  TqvQueryDefinition& partner = aDef.AddUnionQuery();
  partner.SetUnionType(QStringLiteral("UNION ALL"));
  TqvLinkage& a = partner.AddLinkage(QStringLiteral("Archive"), QStringLiteral("a"), QString());
  a.AddField(QStringLiteral("CrashId"), QStringLiteral("Id"));
  // The partner's own ORDER BY never reaches the statement; only one ORDER BY is rendered.
  partner.AddOrderby(QStringLiteral("a.CrashId"), QStringLiteral("DESC"));
  TqvQueryDefinition& inner = partner.AddUnionQuery();
  inner.AddLinkage(QStringLiteral("Older"), QStringLiteral("o"), QString()).AddField(QStringLiteral("CrashId"),
                                                                                      QStringLiteral("Id"));
  // The limit is set once the partners exist, so they carry it too, but none renders a limit of
  // its own.
  aDef.SetTopN(10);
}

// The kind comes before the replacements here, while PopulateQuery takes them the other way round.
// Each call starts from an empty list.
QStringList Render(TqvQueryRenderer& aRenderer, int aType, int aKind, const TStrings* aReplacements = nullptr,
                   bool aWhereFalse = false) {
  TStringList lines;
  aRenderer.PopulateQuery(lines, aType, aReplacements, aKind, aWhereFalse, false);
  return lines.ToStringList();
}

// Exceptions become text for the contains checks.
QString Chain(const std::exception& e) { return ExceptionSimpleFormat(&e, false); }

}  // namespace

TEST(qvQueryRenderer, StructureAcrossServerTypes) {
  struct Case {
    int type;
    const char* head;     // first line
    const char* top;      // line after SELECT ("" none)
    const char* last;     // last line
  };
  // Oracle9i wraps the statement in SELECT * FROM ( ... ) WHERE ROWNUM, Oracle12c and DB2 end with
  // FETCH FIRST, and MS2012 puts TOP after SELECT. PostgreSQL ends with LIMIT. Access and other
  // OLE DB types render no limit, so their last line is the order item.
  const Case cases[] = {
      {sqlServerTypeOracle9i, "SELECT * FROM (", "", ") WHERE (ROWNUM <= 10)"},
      {sqlServerTypeOracle12c, "SELECT", "", "FETCH FIRST 10 ROWS ONLY"},
      {sqlServerTypeMS2012, "SELECT", " TOP 10 ", "c.CrashId ASC"},
      {sqlServerTypeDB2v9, "SELECT", "", "FETCH FIRST 10 ROWS ONLY"},
      {sqlServerTypePGSQLv14, "SELECT", "", "LIMIT 10"},
      {sqlServerTypeMSAccess2016, "SELECT", "", "c.CrashId ASC"},
      {sqlServerTypeOtherOleDB, "SELECT", "", "c.CrashId ASC"},
  };
  TqvQueryDefinition def;
  FillThreeLinkages(def);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TqvQueryRenderer renderer(def);
    const QStringList lines = Render(renderer, c.type, qrcActiveFields);
    const QString text = lines.join(u'\n');
    EXPECT_EQ(lines.first(), QString::fromUtf8(c.head));
    EXPECT_EQ(lines.last(), QString::fromUtf8(c.last));
    // For Oracle9i the first line is "SELECT * FROM (", so the first line equal to plain SELECT
    // comes after it.
    const int select = static_cast<int>(lines.indexOf(QStringLiteral("SELECT")));
    ASSERT_GE(select, 0);
    const bool top = *c.top != 0;
    if (top) {
      EXPECT_EQ(lines[select + 1], QString::fromUtf8(c.top));
    }
    // The select list in linkage order; of the two fields aliased Id the
    // later linkage's stays; a field without alias carries none.
    const int first = select + (top ? 2 : 1);
    // c.CrashId AS Id is the field dropped. Each field after the first starts with "   ,".
    EXPECT_EQ(lines.mid(first, 5).join(u'|').toStdString(),
              "c.CrashDate AS CrashDate|   ,c.Street|   ,v.VehId AS Id|   ,v.Make AS Make|   ,p.Age AS Age");
    // Three linkages: one "(" on the base line; the first join closes it.
    const int from = static_cast<int>(lines.indexOf(QStringLiteral("FROM")));
    // With three linkages there is one "(" on the base line. Four linkages give "((" in the CID
    // test below, and two linkages give none, so the count is linkages minus two.
    EXPECT_EQ(lines[from + 1], QStringLiteral("    ( Crashes c"));
    EXPECT_EQ(lines[from + 2],
              QStringLiteral("      LEFT OUTER JOIN Vehicles v ON ((v.CrashId=c.CrashId)))"));
    EXPECT_EQ(lines[from + 3],
              QStringLiteral("      INNER JOIN People p ON ((p.VehId=v.VehId) AND (p.Kind='Driver'))"));
    // A blank line comes before WHERE, and the clauses follow one per line, the first bare and the
    // rest prefixed AND.
    EXPECT_EQ(lines.mid(from + 4, 5), (QStringList{QString(), QStringLiteral("WHERE "), QStringLiteral("(c1)"),
                                                   QStringLiteral("AND(c2)"), QStringLiteral("AND(c3)")}));
    // Partners: no ORDER BY or row limit of their own; one ORDER BY for all.
    EXPECT_EQ(lines.mid(from + 9, 4),
              (QStringList{QString(), QStringLiteral("UNION ALL"), QString(), QStringLiteral("SELECT")}));
    EXPECT_EQ(text.count(QStringLiteral("ORDER BY")), 1);
    // The expected count is one limit keyword for the definition, none for the three types that
    // have no such keyword, and none for the partners.
    EXPECT_EQ(text.count(QStringLiteral("FETCH FIRST")) + text.count(QStringLiteral("LIMIT")) +
                  text.count(QStringLiteral("ROWNUM")),
              c.type == sqlServerTypeMSAccess2016 || c.type == sqlServerTypeOtherOleDB ||
                      c.type == sqlServerTypeMS2012
                  ? 0
                  : 1);
    // Both the partner and its own partner render a FROM line.
    EXPECT_EQ(text.count(QStringLiteral("FROM\n     Archive a")) + text.count(QStringLiteral("FROM\n     Older o")), 2)
        << text.toStdString();
  }
}

TEST(qvQueryRenderer, SpecialKinds) {
  TqvQueryDefinition def;
  FillThreeLinkages(def);
  // The partners are removed and the limit cleared, so the special statements show only their own
  // lines.
  def.UnionQueries().Clear();
  def.SetTopN(0);
  TqvQueryRenderer renderer(def);
  // The duplicate-id statement groups by the nfCaseId field. It keeps only ids that occur more
  // than once, ordered by instance count, and drops the stored where clauses.
  const QStringList dup = Render(renderer, sqlServerTypePGSQLv14, qrcDuplicateCaseIds);
  EXPECT_EQ(dup[1], QStringLiteral(" c.CrashId AS CaseId, Count( 1 ) AS Instances "));
  EXPECT_EQ(dup.mid(dup.size() - 3), (QStringList{QStringLiteral("GROUP BY c.CrashId "),
                                                  QStringLiteral("HAVING Count( 1 ) > 1 "),
                                                  QStringLiteral("ORDER BY Instances DESC ")}));
  EXPECT_FALSE(dup.join(u'\n').contains(QStringLiteral("WHERE")));

  // A false where replaces every stored clause with WHERE (1=100).
  const QStringList all = Render(renderer, sqlServerTypePGSQLv14, qrcAllColumns, nullptr, true);
  EXPECT_EQ(all[1], QStringLiteral(" * "));
  EXPECT_TRUE(all.contains(QStringLiteral("WHERE (1=100) ")));
  EXPECT_FALSE(all.contains(QStringLiteral("(c1)")));
  EXPECT_EQ(Render(renderer, sqlServerTypePGSQLv14, qrcRecordCount)[1], QStringLiteral(" Count(*) as RecordCount "));

  TqvQueryDefinition noCase;
  // This definition has no nfCaseId field, so the duplicate statement cannot be built.
  noCase.AddLinkage(QStringLiteral("T"), QStringLiteral("t"), QString()).AddField(QStringLiteral("A"), QString());
  TqvQueryRenderer without(noCase);
  TStringList kept;
  kept.Add(QStringLiteral("before"));
  try {
    without.PopulateQuery(kept, sqlServerTypePGSQLv14, nullptr, qrcDuplicateCaseIds, false, false);
    FAIL();
  } catch (const EqvQueryDefinition& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("nfCaseId not found"))) << Chain(e).toStdString();
  }
  // The list still holds just the caller's line, so a render writes nothing until it succeeds.
  EXPECT_EQ(kept.Count(), 1) << "a failed render adds nothing";
  // One linkage: no parentheses, no join lines.
  const QStringList one = Render(without, sqlServerTypePGSQLv14, qrcActiveFields);
  // One linkage gives the plain form: SELECT, the field, blank, FROM, the table, blank.
  EXPECT_EQ(one, (QStringList{QStringLiteral("SELECT"), QStringLiteral("t.A"), QString(), QStringLiteral("FROM"),
                              QStringLiteral("     T t"), QString()}));

  TStringList range;
  double first = 0, last = 0;
  // The range query takes MIN and MAX of the nfDate field over the base table only.
  renderer.PopulateDateRangeQuery(range, sqlServerTypePGSQLv14, nullptr, first, last);
  EXPECT_EQ(range.ToStringList(), (QStringList{QStringLiteral("SELECT MIN( CrashDate ) as MinDate, MAX( CrashDate ) as MaxDate "),
                                               QStringLiteral("FROM Crashes ")}));
  // noCase has no nfDate field, so the range query throws.
  EXPECT_THROW(without.PopulateDateRangeQuery(range, 0, nullptr, first, last), EqvQueryDefinition);
}

TEST(qvQueryRenderer, ReplacementsApplyOnceToTheRenderersOwnLines) {
  TqvQueryDefinition def;
  def.AddLinkage(QStringLiteral("TBL"), QStringLiteral("t"), QString()).AddField(QStringLiteral("A"), QString());
  TqvQueryDefinition& partner = def.AddUnionQuery();
  partner.AddLinkage(QStringLiteral("TBL"), QStringLiteral("u"), QString()).AddField(QStringLiteral("A"), QString());
  // The inner partner's table is written in lower case.
  partner.AddUnionQuery().AddLinkage(QStringLiteral("tbl"), QStringLiteral("w"), QString()).AddField(
      QStringLiteral("A"), QString());
  TStringList replacements;
  replacements.Add(QStringLiteral("TBL=TBL_2024"));
  TStringList lines;
  lines.Add(QStringLiteral("-- TBL of the caller"));
  TqvQueryRenderer renderer(def);
  renderer.PopulateQuery(lines, sqlServerTypePGSQLv14, &replacements, qrcActiveFields, false, false);
  const QString text = lines.Text();
  // The caller's line also contains TBL but stays as it was; only the lines the renderer adds are
  // replaced.
  EXPECT_TRUE(lines[0] == QStringLiteral("-- TBL of the caller"));
  // Three hits mean the tables of all three levels were replaced, the lower-case one included. No
  // "TBL_2024_2024" means no table was replaced twice.
  EXPECT_EQ(text.count(QStringLiteral("TBL_2024")), 3) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("TBL_2024_2024"))) << text.toStdString();
}

TEST(qvQueryRenderer, ParametersAreReadAsDataSetsBindThem) {
  TqvQueryDefinition def;
  def.AddLinkage(QStringLiteral("T"), QStringLiteral("t"), QString()).AddField(QStringLiteral("D"), QString());
  def.AddWhereClause(QStringLiteral("t.D >= :Start"));
  def.AddWhereClause(QStringLiteral("t.D < :End OR t.D = :Start"));
  // "::int" is a cast, ':x' is inside quotes and ":y" follows "--", so none of the three is a
  // parameter.
  def.AddWhereClause(QStringLiteral("t.N::int = 1 AND t.S <> ':x' -- :y"));
  TqvQueryRenderer renderer(def);
  TStringList given;
  given.Add(QStringLiteral("END"));
  given.Add(QStringLiteral("start"));
  // The match ignores case and order, and rewrites the given names in lower case in place.
  EXPECT_TRUE(renderer.ParametersMatch(given));
  EXPECT_EQ(given.ToStringList(), (QStringList{QStringLiteral("end"), QStringLiteral("start")}));
  TStringList fewer;
  fewer.Add(QStringLiteral("start"));
  // A list missing End does not match.
  EXPECT_FALSE(renderer.ParametersMatch(fewer));
  // Parameters are listed once each, in order of first appearance, with the case written in the
  // clauses.
  EXPECT_EQ(renderer.allocListOfParams()->ToStringList(), (QStringList{QStringLiteral("Start"), QStringLiteral("End")}));
}

TEST(qvQueryRenderer, JoinValuesAndNamesForBracketingServers) {
  TqvQueryDefinition def;
  def.AddLinkage(QStringLiteral("Crash Data"), QStringLiteral("c"), QString()).AddField(QStringLiteral("Crash Id"),
                                                                                        QStringLiteral("Id"));
  TqvLinkage& s = def.AddLinkage(QStringLiteral("Streets"), QStringLiteral("s"), QStringLiteral("RIGHT OUTER"));
  s.AddJoinPair(QStringLiteral("City"), QStringLiteral("'New York'"));
  s.AddJoinPair(QStringLiteral("Zone"), QStringLiteral("12"));
  s.AddJoinPair(QStringLiteral("Crash Id"), QStringLiteral("c.Crash Id"));
  TqvQueryRenderer renderer(def);
  const QStringList lines = Render(renderer, sqlServerTypeMS2012, qrcActiveFields);
  EXPECT_EQ(lines[1], QStringLiteral("c.[Crash Id] AS Id"));
  EXPECT_EQ(lines[4], QStringLiteral("     [Crash Data] c"));
  // Literals stand as written. The name "c.Crash Id" is bracketed part by part, as [c].[Crash Id].
  EXPECT_EQ(lines[5], QStringLiteral("     RIGHT OUTER JOIN Streets s ON ((s.City='New York') AND (s.Zone=12) AND "
                                     "(s.[Crash Id]=[c].[Crash Id]))"));
}

// A join value goes in as it stands only when it is a literal: quoted at
// both ends, or a number. Anything else is a name, which this server type
// brackets when it holds a blank (so every case here holds one, or is a
// number).
TEST(qvQueryRenderer, OnlyWholeLiteralsJoinAsTheyStand) {
  const struct {
    QString value;
    bool literal;
  } cases[] = {
      {QStringLiteral("'New York'"), true}, {QStringLiteral("' '"), true},
      {QStringLiteral("12"), true},         {QStringLiteral("-3.5"), true},
      {QStringLiteral("'New York"), false}, {QStringLiteral("New York'"), false},
      {QStringLiteral("' "), false},        {QStringLiteral("Zone Id"), false},
  };
  for (const auto& c : cases) {
    TqvQueryDefinition def;
    def.AddLinkage(QStringLiteral("Crashes"), QStringLiteral("c"), QString()).AddField(QStringLiteral("Id"), QString());
    def.AddLinkage(QStringLiteral("Streets"), QStringLiteral("s"), QStringLiteral("INNER"))
        .AddJoinPair(QStringLiteral("Zone"), c.value);
    TqvQueryRenderer renderer(def);
    const QString sql = Render(renderer, sqlServerTypeMS2012, qrcActiveFields).join(u'\n');
    EXPECT_EQ(sql.contains(QStringLiteral("(s.Zone=") + c.value + u')'), c.literal)
        << c.value.toStdString() << "\n" << sql.toStdString();
  }
}

TEST(qvQueryRenderer, EditsOfTheCopy) {
  TqvQueryDefinition def;
  FillThreeLinkages(def);
  // Street is disabled before the renderer exists, while the definition still holds the field.
  def.Linkages().Items(0).Fields().Field(2)->SetEnabled(false);
  TqvQueryRenderer renderer(def);
  EXPECT_TRUE(def.Linkages().Items(0).Fields().Field(2) != nullptr);
  // The renderer's active fields are fixed when it is created, so the disabled Street is not among
  // them.
  EXPECT_EQ(renderer.GetField(QStringLiteral("street")), nullptr) << "disabled at creation: not active";
  // "id" matches regardless of case and finds VehId, the later linkage's Id.
  EXPECT_EQ(renderer.GetField(QStringLiteral("id"))->Name(), QStringLiteral("VehId"));
  // With true, true only the disabled Street is listed, as name=table,name. With replacements the
  // table name is replaced: Id=dbo.Crashes,CrashId.
  EXPECT_EQ(renderer.AllocListOfFieldNames(nullptr, true, true)->ToStringList(),
            QStringList{QStringLiteral("Street=Crashes,Street")});
  TStringList replacements;
  replacements.Add(QStringLiteral("Crashes=dbo.Crashes"));
  EXPECT_EQ(renderer.AllocListOfFieldNames(&replacements, true, false)->Strings(0),
            QStringLiteral("Id=dbo.Crashes,CrashId"));
  // Six is every field of the three linkages, Street included.
  EXPECT_EQ(renderer.AllocListOfFieldNames(nullptr, false, false)->Count(), 6);

  TStringList none;
  // An empty list of names throws.
  EXPECT_THROW(renderer.SetSpecifiedFieldsEnabled(none), EqvQueryDefinition);
  TStringList street;
  street.Add(QStringLiteral("STREET"));
  // The names are lowered in place, and Street is no longer listed as disabled.
  renderer.SetSpecifiedFieldsEnabled(street);
  EXPECT_EQ(street[0], QStringLiteral("street"));
  EXPECT_TRUE(renderer.AllocListOfFieldNames(nullptr, true, true)->Count() == 0);
  // Enabling after creation does not add Street to the rendered select list.
  EXPECT_FALSE(Render(renderer, 0, qrcActiveFields).contains(QStringLiteral("   ,c.Street")))
      << "enabled after creation: still not in the active list";

  // Clearing removes the run-time clause c3 before c9 is added.
  renderer.DynamicWhereClear();
  renderer.DynamicWhereAdd(QStringLiteral("c9"));
  EXPECT_TRUE(Render(renderer, 0, qrcActiveFields).contains(QStringLiteral("AND(c9)")));
  EXPECT_FALSE(renderer.RequiresUnique());
  // The definition has an ORDER BY, so IsOrdered is true.
  EXPECT_TRUE(renderer.IsOrdered());

  // The CID linkage becomes the new base, aliased CID, and Crashes joins to it on CrashId=CaseNo.
  // The statement also gains DISTINCT after SELECT.
  TqvLinkage& cid = renderer.InsertCIDLinkage(QStringLiteral("dbo.CIDs"), QStringLiteral("CrashId"),
                                              QStringLiteral("CaseNo"));
  EXPECT_EQ(cid.Alias(), QStringLiteral("CID"));
  const QStringList lines = Render(renderer, sqlServerTypePGSQLv14, qrcActiveFields);
  EXPECT_EQ(lines[1], QStringLiteral(" DISTINCT "));
  const int from = static_cast<int>(lines.indexOf(QStringLiteral("FROM")));
  EXPECT_EQ(lines[from + 1], QStringLiteral("    (( dbo.CIDs CID"));
  EXPECT_EQ(lines[from + 2], QStringLiteral("       INNER JOIN Crashes c ON ((c.CrashId=CID.CaseNo)))"));
}

TEST(qvQueryRenderer, GeneratorsSupplementTheCopy) {
  // The generator counts its calls and adds one run-time clause each time.
  struct AddClause : TqvDynamicQueryGenerator {
    int calls = 0;
    void SupplementQuery(TqvQueryDefinition& aDef) override {
      ++calls;
      aDef.AddDynamicWhere(QStringLiteral("gen"));
    }
  } generator;
  TqvQueryDefinition def;
  def.AddLinkage(QStringLiteral("T"), QStringLiteral("t"), QString()).AddField(QStringLiteral("A"), QString());
  TqvQueryRenderer renderer(def);
  renderer.AddDynamicGenerator(&generator);
  // Adding the same generator twice throws.
  EXPECT_THROW(renderer.AddDynamicGenerator(&generator), EqvQueryRenderer);
  // Creating the copy runs the generator once on the copy's definition, so its clause renders
  // there.
  auto copy = TqvQueryRenderer::CreateCopy(renderer);
  EXPECT_TRUE(Render(*copy, 0, qrcActiveFields).contains(QStringLiteral("(gen)")));
  EXPECT_EQ(generator.calls, 1);
  // The caller's definition gets no run-time clause from the generator.
  EXPECT_EQ(def.DynamicWhereClauses().Count(), 0) << "the caller's definition is not touched";
}
