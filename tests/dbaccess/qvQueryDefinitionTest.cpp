// Query definitions: the XML round trip read back from the text written,
// the older form of calculated fields, the defaults a document without an
// element gets, join-type and alias normalisation, and the row limit that
// reaches every union partner.

#include <dbaccess/qvQueryDefinition.h>

#include <dbaccess/qvDynamicQueryGenerator.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

namespace {

// Every stored property of a definition, one line each, in order.
QString Dump(const TqvQueryDefinition& aDef, const QString& aIndent = QString()) {
  // Dump builds one string per property so that two definitions can be compared as text; gtest
  // then shows the first differing line. TopN is left out because a save drops it, so the tests
  // check it on their own.
  QStringList out;
  // Every line carries the caller's indent. A partner's dump, built four spaces deeper, then sits
  // under its "partner N" line, and nesting differences show up in the comparison.
  const auto line = [&](const QString& aText) { out.append(aIndent + aText); };
  line(QStringLiteral("parts=") + aDef.QueryParts().ToStringList().join(u'|'));
  // The five-string arg fills %2 to %6 in one pass, so a value holding a placeholder such as "%3"
  // is not substituted again. The bools take the int overload and print as 1 or 0.
  line(QStringLiteral("distinct=%1 qualifier=%2 union=%3 conn=%4 gen=%5 test=%6 dup=%7")
           .arg(aDef.DoDistinct())
           .arg(aDef.ExprQualifier(), aDef.UnionType(), aDef.ConnectionName(), aDef.DynamicGeneratorName(),
                aDef.TestParams())
           .arg(aDef.EnableDupCheck()));
  // Linkages print in list order, so a read that reorders them fails the comparison.
  for (int l = 0; l < aDef.Linkages().Count(); ++l) {
    const TqvLinkage& k = aDef.Linkages().Items(l);
    line(QStringLiteral("linkage %1 %2 %3 %4").arg(k.Table(), k.Alias(), k.JoinType(), k.DefaultFieldSuffix()));
    for (int f = 0; f < k.Fields().Count(); ++f) {
      // Fields()[f] is the key the list files the field under. A read can change that key: the
      // alias test shows a field filed under its normalised alias. Printing the key keeps such a
      // change visible.
      const TqvField& x = *k.Fields().Field(f);
      // The six strings fill %1 to %6. Enabled, the normalized-field index and the two type names
      // joined by a slash then fill %7 to %9.
      line(QStringLiteral("  field [%1] %2|%3|%4|%5|%6|%7|%8|%9")
               .arg(k.Fields()[f], x.Name(), x.Alias(), x.LookupKey(), x.Description(), x.MimeType())
               .arg(x.Enabled())
               .arg(x.NormalizedField())
               .arg(FieldTypeName(x.AutoDataType()) + u'/' + FieldTypeName(x.OverrideDataType())));
    }
    // A pair with an empty field prints as "=value", which is the form FillRich gives the
    // whole-condition pair.
    for (int p = 0; p < k.JoinPairs().Count(); ++p)
      line(QStringLiteral("  pair %1=%2").arg(k.JoinPairs().Items(p).Field(), k.JoinPairs().Items(p).Value()));
  }
  for (int i = 0; i < aDef.WhereClauses().Count(); ++i) line(QStringLiteral("where ") + aDef.WhereClauses().Items(i).Clause());
  for (int i = 0; i < aDef.OrderByList().Count(); ++i)
    line(QStringLiteral("order %1 %2").arg(aDef.OrderByList().Items(i).Field(), aDef.OrderByList().Items(i).AscDesc()));
  // The calculated fields form a single line, so a value holding ";" or quotes is compared whole.
  line(QStringLiteral("calc=") + aDef.CalculatedFields().ToStringList().join(u'|'));
  for (int i = 0; i < aDef.UnionQueries().Count(); ++i) {
    line(QStringLiteral("partner %1").arg(i));
    // A partner's own partners recurse with four more spaces, so the two-level partner chain from
    // FillRich nests to eight spaces.
    out.append(Dump(aDef.UnionQueries().Items(i), aIndent + QStringLiteral("    ")));
  }
  return out.join(u'\n');
}

// Saves under a fresh document's root and gives the text written.
QString SavedText(const TqvQueryDefinition& aDef) {
  // A new document per call keeps one save's elements from mixing into another's text.
  const TqvXmlDocument doc = TqvXmlDom::createDocument();
  // The root is created as qvroot before saving, because SaveToXML writes under an element it is
  // given.
  TqvXmlDom::verifyRootNode(doc, QStringLiteral("qvroot"));
  aDef.SaveToXML(doc.DocumentElement(), false);
  // The root's text is what LoadFromXML(QString) reads back in the tests.
  return TqvXmlDom::NodeXML(doc.DocumentElement(), false);
}

// Union type "UNION ALL" and qualifier "P" differ from what a read fills in for missing elements
// ("UNION" and an empty qualifier). The round trip therefore only matches if both are really
// stored.
void FillPartner(TqvQueryDefinition& aDef, const QString& aTable) {
  aDef.SetUnionType(QStringLiteral("UNION ALL"));
  aDef.SetExprQualifier(QStringLiteral("P"));
  // The join type is given in its full form so no normalisation on read can change it.
  TqvLinkage& k = aDef.AddLinkage(aTable, QStringLiteral("p"), QStringLiteral("LEFT OUTER"));
  // The lookup key is set explicitly rather than left to the read's fallback to the field name.
  k.AddField(QStringLiteral("Id"), QStringLiteral("Id")).SetLookupKey(QStringLiteral("Id"));
  aDef.AddWhereClause(QStringLiteral("p.Id > 0"));
}

// Three linkages, fields using every property, join pairs, clauses,
// order-by items, calculated fields, query parts, and a partner that has a
// partner of its own.
void FillRich(TqvQueryDefinition& aDef) {
  aDef.QueryParts().Add(QStringLiteral("Parent A"));
  aDef.QueryParts().Add(QStringLiteral("Parent B"));
  aDef.SetDoDistinct(true);
  aDef.SetExprQualifier(QStringLiteral("Q"));
  aDef.SetUnionType(QStringLiteral("UNION"));
  // The connection name holds a blank, and the test parameters below hold ":", "=" and "/". Both
  // must come back unchanged.
  aDef.SetConnectionName(QStringLiteral("Crash DB"));
  aDef.SetDynamicGeneratorName(QStringLiteral("Gen"));
  aDef.SetTestParams(QStringLiteral("Start:DateTime=01/01/2024"));
  // False is the opposite of the read default (true), so a lost element would show in the dump.
  aDef.SetEnableDupCheck(false);
  // The limit is set, but the round trip expects 0 back while CopyFrom keeps the 25.
  aDef.SetTopN(25);

  // Forms a read normalises (an empty join type, an empty lookup key) are
  // tested on their own below.
  TqvLinkage& c = aDef.AddLinkage(QStringLiteral("Crash Data"), QStringLiteral("c"), QStringLiteral("LEFT OUTER"));
  c.SetDefaultFieldSuffix(QStringLiteral("_c"));
  TqvField& id = c.AddField(QStringLiteral("CrashId"), QStringLiteral("Id"));
  id.SetLookupKey(QStringLiteral("CRASHID"));
  // "<", "&" and double quotes check that the description is escaped on save and unescaped on
  // read.
  id.SetDescription(QStringLiteral("Case <number> & \"id\""));
  id.SetMimeType(QStringLiteral("text/html"));
  id.SetNormalizedField(nfCaseId);
  id.SetAutoDataType(ftInteger);
  // Auto and override types are both set, with different values, so swapping them on read would be
  // caught.
  id.SetOverrideDataType(ftLargeint);
  TqvField& when = c.AddField(QStringLiteral("CrashDate"), QStringLiteral("CrashDate"));
  when.SetNormalizedField(nfDate);
  when.SetLookupKey(QStringLiteral("CrashDate"));
  // This field is disabled and only its override type is set, so the auto type round-trips at its
  // default.
  when.SetEnabled(false);
  when.SetOverrideDataType(ftDateTime);
  // The name has parentheses, which FieldIsCalculated treats as calculated. Index 0 is what
  // NormalizedFieldIndex gives an unknown name, and the round-trip test expects it saved as an
  // empty element.
  TqvField& count = c.AddField(QStringLiteral("Count( 1 )"), QStringLiteral("N"));
  count.SetNormalizedField(0);
  count.SetLookupKey(QStringLiteral("N"));

  TqvLinkage& v = aDef.AddLinkage(QStringLiteral("Vehicles"), QStringLiteral("v"), QStringLiteral("INNER"));
  v.AddField(QStringLiteral("Make"), QStringLiteral("Make")).SetLookupKey(QStringLiteral("MAKE"));
  v.AddJoinPair(QStringLiteral("CrashId"), QStringLiteral("c.CrashId"));
  // An empty field with a whole condition as the value checks that a pair need not name a column.
  v.AddJoinPair(QString(), QStringLiteral("v.Kind = 'Car'"));

  TqvLinkage& s = aDef.AddLinkage(QStringLiteral("Streets"), QStringLiteral("s"), QStringLiteral("FULL OUTER"));
  TqvField& street = s.AddField(QStringLiteral("Name"), QStringLiteral("Street"));
  street.SetNormalizedField(nfPrimaryStreetUnique1);
  street.SetLookupKey(QStringLiteral("STREET"));
  // The join value is a quoted literal rather than a column reference.
  s.AddJoinPair(QStringLiteral("City"), QStringLiteral("'New York'"));

  // The ":Start" parameter must survive the save as plain text.
  aDef.AddWhereClause(QStringLiteral("c.CrashDate >= :Start"));
  aDef.AddWhereClause(QStringLiteral("v.Make <> 'X'"));
  aDef.AddOrderby(QStringLiteral("c.CrashId"), QStringLiteral("DESC"));
  aDef.AddOrderby(QStringLiteral("s.Name"), QStringLiteral("ASC"));
  aDef.CalculatedFields().Add(QStringLiteral("Total = A + B"));
  // The quotes and ";" inside this value check that a list of calculated fields is not split on
  // them.
  aDef.CalculatedFields().Add(QStringLiteral("Label = \"x;y\""));

  // AddUnionQuery returns the new partner. The next call adds a partner to that partner, giving
  // the two levels the dump has to nest.
  TqvQueryDefinition& partner = aDef.AddUnionQuery();
  FillPartner(partner, QStringLiteral("Archive"));
  FillPartner(partner.AddUnionQuery(), QStringLiteral("Older"));
}

}  // namespace

TEST(qvQueryDefinition, RoundTripKeepsEverythingButTheRowLimit) {
  TqvQueryDefinition original;
  FillRich(original);
  const QString text = SavedText(original);

  TqvQueryDefinition read;
  // The read goes through the text overload, so it parses exactly what was written.
  read.LoadFromXML(text);
  EXPECT_EQ(Dump(read).toStdString(), Dump(original).toStdString());
  // TopN comes back 0 for the definition and for its partner, and the check below shows no TopN
  // element is written at all.
  EXPECT_EQ(read.TopN(), 0);
  EXPECT_EQ(read.UnionQueries().Items(0).TopN(), 0);
  EXPECT_FALSE(text.contains(QStringLiteral("TopN")));
  // The unknown normalized-field index is kept as an empty element.
  EXPECT_TRUE(text.contains(QStringLiteral("<NormalizedField/>")) ||
              text.contains(QStringLiteral("<NormalizedField></NormalizedField>")))
      << text.toStdString();

  // Saving again over the earlier save replaces the lists, not appends.
  const TqvXmlDocument doc = TqvXmlDom::createDocument();
  // The earlier save's text is loaded into a new document, and the read definition is saved over
  // it. Equal text then means each list element was replaced; appending would double the linkages
  // and clauses.
  TqvXmlDom::LoadXML(doc, text);
  read.SaveToXML(doc.DocumentElement(), false);
  EXPECT_EQ(TqvXmlDom::NodeXML(doc.DocumentElement(), false).toStdString(), text.toStdString());
}

TEST(qvQueryDefinition, LegacyCalculatedFieldsLoadAndTheNextSaveMovesThem) {
  const TqvXmlDocument doc = TqvXmlDom::createDocument();
  // The older form keeps calculated fields beside QueryDefinition, not inside it, as Item elements
  // whose Value holds the text.
  TqvXmlDom::LoadXML(doc, QStringLiteral(
                              "<qvroot><QueryDefinition><LinkageList/></QueryDefinition>"
                              "<CalculatedFields><Item><Name>1</Name><Value>A = 1</Value></Item>"
                              "<Item><Name>2</Name><Value>B = 2</Value></Item></CalculatedFields></qvroot>"));
  TqvQueryDefinition def;
  def.LoadFromXML(doc.DocumentElement());
  // Only the Value texts arrive, in document order; the Name elements are dropped.
  EXPECT_EQ(def.CalculatedFields().ToStringList(), (QStringList{QStringLiteral("A = 1"), QStringLiteral("B = 2")}));

  // Saving into the same document rewrites the old form. No Item remains, and each value becomes
  // its own CalculatedFields element inside CalculatedFieldsList.
  def.SaveToXML(doc.DocumentElement(), false);
  const QString saved = TqvXmlDom::NodeXML(doc.DocumentElement(), false);
  EXPECT_FALSE(saved.contains(QStringLiteral("<Item>"))) << saved.toStdString();
  EXPECT_TRUE(saved.contains(QStringLiteral("<CalculatedFieldsList><CalculatedFields>A = 1</CalculatedFields>")))
      << saved.toStdString();
  TqvQueryDefinition again;
  // The new form reads back to the same list, so the move loses nothing.
  again.LoadFromXML(saved);
  EXPECT_EQ(again.CalculatedFields().ToStringList(), def.CalculatedFields().ToStringList());
}

TEST(qvQueryDefinition, MissingElementsReadAsTheirDefaults) {
  // A newly constructed definition has qualifier "C". The read below shows that a definition
  // element without ExprQualifier gives an empty qualifier instead, so construction and reading
  // differ here.
  EXPECT_EQ(TqvQueryDefinition().ExprQualifier(), QStringLiteral("C"));
  TqvQueryDefinition def;
  def.LoadFromXML(QStringLiteral("<qvroot><QueryDefinition><LinkageList><Linkage><Table>T</Table>"
                                 "<FieldList><Field><Name>Street Name</Name></Field></FieldList>"
                                 "</Linkage></LinkageList></QueryDefinition></qvroot>"));
  EXPECT_EQ(def.ExprQualifier(), QString());
  // Missing test parameters read as "*", the dup check as on, distinct as off and the union type
  // as "UNION".
  EXPECT_EQ(def.TestParams(), QStringLiteral("*"));
  EXPECT_TRUE(def.EnableDupCheck());
  EXPECT_FALSE(def.DoDistinct());
  EXPECT_EQ(def.UnionType(), QStringLiteral("UNION"));
  // The field only has a Name. Its alias and lookup key fall back to that name, its MIME type to
  // text/plain, and it reads as enabled with no normalized field and an unknown auto type.
  const TqvField& f = *def.Linkages().Items(0).Fields().Field(0);
  EXPECT_EQ(f.Alias(), QStringLiteral("Street Name"));
  EXPECT_EQ(f.LookupKey(), QStringLiteral("Street Name"));
  EXPECT_EQ(f.MimeType(), QStringLiteral("text/plain"));
  EXPECT_TRUE(f.Enabled());
  EXPECT_EQ(f.NormalizedField(), nfNone);
  EXPECT_EQ(f.AutoDataType(), ftUnknown);

  TqvQueryDefinition none;
  // Without a QueryDefinition element nothing is read, so the constructor's "C" stays.
  none.LoadFromXML(QStringLiteral("<qvroot><Other/></qvroot>"));
  EXPECT_EQ(none.ExprQualifier(), QStringLiteral("C")) << "no definition element: nothing read";
}

TEST(qvQueryDefinition, JoinTypesAndAliasesAreNormalisedOnRead) {
  const struct {
    const char* stored;
    const char* read;
  } joins[] = {{"LEFT", "LEFT OUTER"}, {"RIGHT", "RIGHT OUTER"}, {"", "LEFT OUTER"}, {"FULL OUTER", "FULL OUTER"},
               {"left", "left"}};
  for (const auto& c : joins) {
    SCOPED_TRACE(c.stored);
    TqvQueryDefinition def;
    // The root here is named r, so reading depends on the QueryDefinition element and not on the
    // root's name.
    def.LoadFromXML(QStringLiteral("<r><QueryDefinition><LinkageList><Linkage><JoinType>%1</JoinType></Linkage>"
                                   "</LinkageList></QueryDefinition></r>")
                        .arg(QString::fromUtf8(c.stored)));
    EXPECT_EQ(def.Linkages().Items(0).JoinType(), QString::fromUtf8(c.read));
  }
  TqvQueryDefinition def;
  // The alias "Crash Date!" loses its blank and "!" to become "CrashDate", while "$ok_1" is kept.
  // "caseid" matches nfCaseId whatever its case, and "Nope" gives index 0.
  def.LoadFromXML(QStringLiteral("<r><QueryDefinition><LinkageList><Linkage><FieldList><Field><Name>CDATE</Name>"
                                 "<Alias>Crash Date!</Alias><NormalizedField>caseid</NormalizedField></Field>"
                                 "<Field><Name>X</Name><Alias>$ok_1</Alias><NormalizedField>Nope</NormalizedField>"
                                 "</Field></FieldList></Linkage></LinkageList></QueryDefinition></r>"));
  const TqvSQLFieldList& fields = def.Linkages().Items(0).Fields();
  EXPECT_EQ(fields.Field(0)->Alias(), QStringLiteral("CrashDate"));
  // After the alias is normalised, the field is filed under the new alias.
  EXPECT_EQ(fields[0], QStringLiteral("CrashDate")) << "filed under its alias";
  EXPECT_EQ(fields.Field(0)->NormalizedField(), nfCaseId);
  EXPECT_EQ(fields.Field(1)->Alias(), QStringLiteral("$ok_1"));
  EXPECT_EQ(fields.Field(1)->NormalizedField(), 0);
  // GetField matches the alias regardless of case. On a miss, true gives null and false gives the
  // shared default field.
  EXPECT_EQ(def.GetField(QStringLiteral("crashdate"), true), fields.Field(0));
  EXPECT_EQ(def.GetField(QStringLiteral("missing"), true), nullptr);
  EXPECT_EQ(def.GetField(QStringLiteral("missing"), false), &gDefaultQueryField());
}

TEST(qvQueryDefinition, RowLimitReachesEveryPartner) {
  TqvQueryDefinition def;
  FillRich(def);
  // The limit is set after the partners exist and still reaches both levels, so SetTopN pushes it
  // down the whole chain.
  def.SetTopN(100);
  EXPECT_EQ(def.TopN(), 100);
  EXPECT_EQ(def.UnionQueries().Items(0).TopN(), 100);
  // GetUnionQuery(0) reaches the same partner as Items(0) on the inner list.
  EXPECT_EQ(def.UnionQueries().Items(0).UnionQueries().GetUnionQuery(0).TopN(), 100);
  try {
    // The outer list holds one partner, so index 1 must throw. FAIL marks the test failed if it
    // does not.
    def.UnionQueries().GetUnionQuery(1);
    FAIL();
  } catch (const EqvQueryDefinition& e) {
    // The message names the call and the index that was out of range.
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QStringLiteral("GetUnionQuery(1) index out of range")));
  }
}

TEST(qvQueryDefinition, CopyAndSupplement) {
  TqvQueryDefinition rich;
  FillRich(rich);
  TqvQueryDefinition copy;
  // CopyFrom copies the limit (25 here) but not the query parts or test parameters. The copy's
  // test parameters stay empty, unlike the "*" a read would give.
  copy.CopyFrom(rich);
  // Test parameters, duplicate check and query parts stay the copy's own.
  EXPECT_TRUE(copy.QueryParts().Count() == 0);
  EXPECT_EQ(copy.TestParams(), QString());
  EXPECT_EQ(copy.TopN(), 25);
  // Once the three uncopied values are set by hand, the dumps must match, which proves everything
  // else was copied.
  copy.SetTestParams(rich.TestParams());
  copy.SetEnableDupCheck(rich.EnableDupCheck());
  copy.QueryParts().AddStrings(rich.QueryParts().ToStringList());
  EXPECT_EQ(Dump(copy).toStdString(), Dump(rich).toStdString());
  // The fields are separate objects, and each copied field points to the copy's linkage, so
  // editing the copy leaves the source alone.
  EXPECT_NE(copy.Linkages().Items(0).Fields().Field(0), rich.Linkages().Items(0).Fields().Field(0));
  EXPECT_EQ(copy.Linkages().Items(0).Fields().Field(0)->Linkage(), &copy.Linkages().Items(0));

  TqvQueryDefinition base;
  // The base keeps its own linkage, clause and connection name; the other definition brings a
  // linkage, an order, a calculated field and a limit.
  base.AddLinkage(QStringLiteral("B"), QStringLiteral("b"), QString());
  base.AddWhereClause(QStringLiteral("kept"));
  base.SetConnectionName(QStringLiteral("Mine"));
  TqvQueryDefinition add;
  add.AddLinkage(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("INNER"));
  add.AddOrderby(QStringLiteral("a.x"), QStringLiteral("ASC"));
  add.CalculatedFields().Add(QStringLiteral("Z = 1"));
  add.SetTopN(7);
  // After the call, the linkages add up to 2. The base's clause survives because the other had
  // none, and the other's order item and limit of 7 arrive.
  base.SupplementQuery(add);
  EXPECT_EQ(base.Linkages().Count(), 2);
  EXPECT_EQ(base.WhereClauses().Items(0).Clause(), QStringLiteral("kept")) << "the other had none";
  EXPECT_EQ(base.OrderByList().Count(), 1);
  EXPECT_EQ(base.ConnectionName(), QStringLiteral("Mine"));
  EXPECT_EQ(base.TopN(), 7);
  // The base had no calculated fields, so the result is just the other's list.
  EXPECT_EQ(base.CalculatedFields().ToStringList(), QStringList{QStringLiteral("Z = 1")});
}

TEST(qvQueryDefinition, FieldHelpersAndTheAbstractGenerator) {
  // The name lookup ignores case ("caseid" gives 3), and an unknown name gives 0.
  EXPECT_EQ(TqvField::NormalizedFieldIndex(QStringLiteral("caseid")), 3);
  EXPECT_EQ(TqvField::NormalizedFieldIndex(QStringLiteral("Agency")), 27);
  EXPECT_EQ(TqvField::NormalizedFieldIndex(QStringLiteral("Unknown")), 0);
  // Parentheses or quotes make a name count as calculated; a plain name with a blank does not.
  EXPECT_TRUE(TqvField::FieldIsCalculated(QStringLiteral("Count(1)")));
  EXPECT_TRUE(TqvField::FieldIsCalculated(QStringLiteral("'x'")));
  EXPECT_FALSE(TqvField::FieldIsCalculated(QStringLiteral("Plain Name")));
  TqvLinkage k;
  // A name and alias of 31 characters each break their length limits.
  TqvField& f = k.AddField(QString(31, u'a'), QString(31, u'b'));
  EXPECT_TRUE(f.HasAliasLengthViolation());
  EXPECT_TRUE(f.HasNameLengthViolation());
  // Wrapped in "Len(...)", the same long name counts as calculated and is exempt from the name
  // limit.
  f.SetName(QStringLiteral("Len(") + QString(31, u'a') + u')');
  EXPECT_FALSE(f.HasNameLengthViolation()) << "a calculated name may be long";
  // With only the override type set, the processed type is the override. Once the auto type is set
  // it is returned instead: ftInteger over ftString.
  f.SetOverrideDataType(ftString);
  EXPECT_EQ(f.ProcessedDataType(), ftString);
  f.SetAutoDataType(ftInteger);
  EXPECT_EQ(f.ProcessedDataType(), ftInteger);

  TqvDynamicQueryGenerator generator;
  TqvQueryDefinition def;
  // The base generator's SupplementQuery throws, so a generator must override it; the renderer
  // tests do so.
  EXPECT_THROW(generator.SupplementQuery(def), EAbstractError);
}

TEST(qvQueryDefinition, BadTextRaisesWithContext) {
  TqvQueryDefinition def;
  try {
    // The text is cut off before its closing tags, so parsing fails.
    def.LoadFromXML(QStringLiteral("<qvroot><QueryDefinition>"));
    FAIL();
  } catch (const EqvQueryDefinition& e) {
    // The raised chain names LoadFromXML, so the failure can be traced to the read.
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QStringLiteral("LoadFromXML")));
  }
}
