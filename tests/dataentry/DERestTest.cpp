/*
 * Exercises TDERest, the client for the server's REST functions, against an in-process fake server
 * that each test starts over the sample data folder. The fixture logs in with a password from the
 * encryption helper and saves the HTTP client's global default options so TearDown can restore
 * them. Its XML helpers fill a record definition's key, edit one field and its update location's
 * DoWrite, and read a field or the as-loaded checksum back. The tests check the fields each
 * function posts and the results it reads, the server's guarding of records, and how server
 * errors, transport failures and bad bytes reach the error text. They also cover the status relay
 * and which server addresses are accepted.
 */
#include <dataentry/DERest.h>

#include "DataEntryTestSupport.h"

#include <dataentry/qvHTTPClient.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Clock.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TFault;
using fakeserver::TFaultKind;
using TFieldList = QList<QPair<QString, QString>>;

// Placeholders in expected field lists. The check loop swaps each one for a value that exists only
// once the session runs: the handle from Login, the encrypted password, and the save request built
// in the LoadDERecord row.
const QString kHandleMark = QStringLiteral("$HANDLE");
const QString kPasswordMark = QStringLiteral("$PASSWORD");
const QString kSavedRecordMark = QStringLiteral("$SAVED");

class DERestTest : public ::testing::Test {
protected:
  // The encryption facade is shared by the whole suite. It is created before any test's SetUp and
  // released after the last test, so it exists whenever a test encrypts its password.
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    // The default options belong to TqvHTTPClient as a whole, not to this client. Restoring them
    // in TearDown keeps the read time-out and CA file that FailuresGiveFalseWithTheErrorChain sets
    // from reaching later tests.
    mSavedOptions = TqvHTTPClient::DefaultOptions();
    mServer = StartServer();
    // Every test gets a new server and a client in a new folder, so recorded requests, open
    // handles, settings and saved records start again from the sample data.
    mRest = std::make_unique<TDERest>(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    mPassword = detest::EncryptedPassword();
  }
  void TearDown() override { TqvHTTPClient::DefaultOptions() = mSavedOptions; }

  // With no certificate and key the server is plain; the TLS rows pass the test certificate pairs
  // instead. The server is started before it is returned, so callers can read BaseURL at once.
  static std::unique_ptr<TFakeServer> StartServer(const QString& aCert = QString(), const QString& aKey = QString()) {
    fakeserver::TFakeServerOptions options;
    options.DataFolder = detest::SampleFolder();
    options.CertFile = aCert;
    options.KeyFile = aKey;
    auto server = std::make_unique<TFakeServer>(options);
    server->Start();
    return server;
  }

  // EXPECT rather than ASSERT lets a failed login come back as an empty handle. Tests that depend
  // on a session check that themselves, as the failure tests do with
  // ASSERT_FALSE(handle.isEmpty()).
  QString Login() {
    QString handle, error;
    EXPECT_TRUE(mRest->Login(detest::kGroup, detest::kLogin, mPassword, handle, error)) << error.toStdString();
    return handle;
  }

  // The sample's crash report definition with the key value filled in.
  static QString CrashDefinition(const QString& aCaseNumber) {
    // Reads the sample definition file and writes aCaseNumber into the DBValue of the unique field
    // under its update location. An empty aCaseNumber gives the keyless definition whose save
    // RecordsAreCreatedGuardedAndDeleted expects to be refused.
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, detest::SampleFolder() + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml"));
    TqvXmlDom::setXMLNodeContent(document.DocumentElement(),
                                 QStringLiteral("DataEntryDefinition/UpdateLocs/UpdateLoc/UniqueFields/EntryField/DBValue"),
                                 aCaseNumber, true);
    return TqvXmlDom::NodeXML(document.DocumentElement(), false);
  }

  static QString FieldValue(const QString& aDefinition, const QString& aField) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, aDefinition);
    // Reads the DBValue of the entry field whose Name is aField, wherever it sits in the
    // definition.
    return TqvXmlDom::selectString(document, QStringLiteral("//EntryFields/EntryField[Name='%1']/DBValue").arg(aField));
  }

  // The definition with a field's value changed and the write condition of
  // its update location evaluated to aDoWrite, as the client saves it.
  static QString Edited(const QString& aDefinition, const QString& aField, const QString& aValue,
                        bool aDoWrite = true) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, aDefinition);
    // Writes the new value into the named field's DBValue, then writes aDoWrite into the selected
    // update location's DoWrite. A definition saved with DoWrite false deletes the record, as
    // RecordsAreCreatedGuardedAndDeleted shows.
    TqvXmlDom::setXMLNodeContent(
        TqvXmlDom::selectNode(document, QStringLiteral("//EntryFields/EntryField[Name='%1']").arg(aField)),
        QStringLiteral("DBValue"), aValue, true);
    TqvXmlDom::setXMLNodeContent(TqvXmlDom::selectNode(document, QStringLiteral("//UpdateLocs/UpdateLoc")),
                                 QStringLiteral("DoWrite"), aDoWrite, true);
    return TqvXmlDom::NodeXML(document.DocumentElement(), false);
  }

  static quint32 Checksum(const QString& aDefinition) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, aDefinition);
    // A missing AsLoadedChecksum reads as the default 0. The tests take 0 as "no stored record was
    // loaded" and any other value as a loaded one. For example, the unknown case 2024-000999 loads
    // with 0, and after its first save it reloads with a non-zero checksum.
    return TqvXmlDom::selectCardinal(document, QStringLiteral("//General/AsLoadedChecksum"), 0);
  }

  // Being inline, the static member needs no definition outside the class.
  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  TqvHTTPOptions mSavedOptions;
  std::unique_ptr<TFakeServer> mServer;
  std::unique_ptr<TDERest> mRest;
  QString mPassword;
  // Filled by the Login row of the session test, or directly by tests that call Login themselves.
  QString mHandle;
};

// One row per server function, in an order that a session could follow:
// the fields that must arrive (in this order, then rf=XML), and the call
// with the checks of what it read back.
struct TStep {
  // Both the name of the server function and the last segment of the path it must post to.
  QString Function;
  // Name and value pairs in the order they must be posted, without the rf=XML pair that the check
  // loop appends itself.
  TFieldList Fields;
  // Runs the client method and checks what it read back. It writes into the test's shared out and
  // error variables, which the loop resets before each call.
  std::function<void()> Call;
};

TEST_F(DERestTest, EveryFunctionSendsItsFieldsAndReadsItsResults) {
  const QString group = detest::kGroup;
  const QString login = detest::kLogin;
  // Passed as the project, study, report and report type arguments. The expected lists show that
  // these calls post no field for them when they are empty, while ExpirePSRattrCacheItem, given P,
  // S, R and T, posts Project, Study, Report and ReportType.
  const QString empty;
  QString out, error, definition;
  // Starts true so that the CheckLoginNH row proves the call clears it.
  bool found = true;
  // Builds the Handle, UserGroup, UserLogin prefix that the per-user calls post first, followed by
  // their own fields.
  auto user = [&](TFieldList aMore) {
    TFieldList fields = {{QStringLiteral("Handle"), kHandleMark},
                         {QStringLiteral("UserGroup"), group},
                         {QStringLiteral("UserLogin"), login}};
    return fields + aMore;
  };
  // A rule set that the PSRattrXMLModify row stores. The check after the loop reads it back
  // through LoadPSRAttrXML and expects exactly this text.
  const QString rules = QStringLiteral(
      "<qvroot><ValidationRules><ValidationRule><Expression>ISNULL(Officer.Value)</Expression>"
      "<Explanation>Name the officer.</Explanation><Level>Error</Level><RelatedFields/></ValidationRule>"
      "</ValidationRules></qvroot>");
  // 2024-000117 is a sample record that exists, so the load fills in its Officer field and a
  // non-zero checksum.
  const QString loadRequest = CrashDefinition(QStringLiteral("2024-000117"));
  // Filled by the LoadDERecord row and used twice by the SaveDERecord row: as the definition it
  // sends, and in place of kSavedRecordMark in its expected fields.
  QString saveRequest;

  // The rows run in this order and depend on it. Login sets mHandle for every later row,
  // LoadDERecord builds the save request that SaveDERecord needs, and SetSettingString and
  // SaveDERecord change what the checks after the loop read.
  const QList<TStep> steps = {
      {QStringLiteral("VersionNHExt"), {{QStringLiteral("Product"), QStringLiteral("DECompatibility")}}, [&] {
         EXPECT_TRUE(mRest->VersionNHExt(QStringLiteral("DECompatibility"), out, error));
         EXPECT_EQ(out, QStringLiteral("2.0.3.4"));
       }},
      {QStringLiteral("ListGroupsNH"), {}, [&] {
         EXPECT_TRUE(mRest->ListGroupsNH(out, error));
         EXPECT_TRUE(out.contains(QStringLiteral("<HvSqlObject><Name>Velmor County</Name>"))) << out.toStdString();
       }},
      {QStringLiteral("GetLoginLogoNH"), {{QStringLiteral("UserGroup"), group}}, [&] {
         EXPECT_TRUE(mRest->GetLoginLogoNH(group, out, error));
         EXPECT_EQ(out, mServer->BaseURL() + QStringLiteral("/logos/velmor-county.png"));
       }},
      {QStringLiteral("CheckLoginNH"),
       {{QStringLiteral("UserGroup"), group}, {QStringLiteral("UserLogin"), login},
        {QStringLiteral("UserPassword"), kPasswordMark}, {QStringLiteral("LogoutIfFound"), QStringLiteral("False")}},
       [&] {
         // With LogoutIfFound false, posted as the text False, the check reports no existing
         // session because Login has not run yet.
         EXPECT_TRUE(mRest->CheckLoginNH(group, login, mPassword, false, found, error)) << error.toStdString();
         EXPECT_FALSE(found);
       }},
      {QStringLiteral("Login"),
       {{QStringLiteral("UserGroup"), group}, {QStringLiteral("UserLogin"), login},
        {QStringLiteral("UserPassword"), kPasswordMark}},
       [&] {
         EXPECT_TRUE(mRest->Login(group, login, mPassword, mHandle, error)) << error.toStdString();
         EXPECT_FALSE(mHandle.isEmpty());
         // Exactly one session is open on the server, the one whose handle Login just returned.
         EXPECT_EQ(mServer->OpenHandles(), QStringList{mHandle});
       }},
      {QStringLiteral("GetSettingString"),
       {{QStringLiteral("Handle"), kHandleMark}, {QStringLiteral("Category"), QStringLiteral("DataEntry")},
        {QStringLiteral("Name"), QStringLiteral("DataEntryDefinition")}, {QStringLiteral("Default"), QStringLiteral("Default")}},
       [&] {
         EXPECT_TRUE(mRest->GetSettingString(mHandle, QStringLiteral("DataEntry"), QStringLiteral("DataEntryDefinition"),
                                             QStringLiteral("Default"), out, error));
         // The sample's stored value. The next row replaces it, and the new session after the loop
         // must read "Street Inventory".
         EXPECT_EQ(out, QStringLiteral("Crash Report"));
       }},
      {QStringLiteral("SetSettingString"),
       {{QStringLiteral("Handle"), kHandleMark}, {QStringLiteral("Category"), QStringLiteral("DataEntry")},
        {QStringLiteral("Name"), QStringLiteral("DataEntryDefinition")}, {QStringLiteral("Value"), QStringLiteral("Street Inventory")}},
       [&] {
         EXPECT_TRUE(mRest->SetSettingString(mHandle, QStringLiteral("DataEntry"), QStringLiteral("DataEntryDefinition"),
                                             QStringLiteral("Street Inventory"), error));
       }},
      {QStringLiteral("SaveState"), {{QStringLiteral("Handle"), kHandleMark}}, [&] {
         EXPECT_TRUE(mRest->SaveState(mHandle, error));
       }},
      {QStringLiteral("ListPSRattrs"),
       user({{QStringLiteral("PSRattrType"), QStringLiteral("dataentrydefinition")},
             {QStringLiteral("IncludeShared"), QStringLiteral("True")}}),
       [&] {
         EXPECT_TRUE(mRest->ListPSRattrs(mHandle, group, login, empty, empty, empty, empty,
                                         QStringLiteral("dataentrydefinition"), true, out, error));
         EXPECT_TRUE(out.contains(QStringLiteral("<Name>Crash Report</Name>")));
         EXPECT_TRUE(out.contains(QStringLiteral("<Name>Street Inventory</Name>")));
       }},
      {QStringLiteral("LoadPSRAttrXML"),
       user({{QStringLiteral("PSRattr"), QStringLiteral("Velmor Streets")},
             {QStringLiteral("PSRattrType"), QStringLiteral("normalize-streets")}}),
       [&] {
         EXPECT_TRUE(mRest->LoadPSRAttrXML(mHandle, group, login, empty, empty, empty, empty, QStringLiteral("Velmor Streets"),
                                           QStringLiteral("normalize-streets"), out, error));
         // LoadPSRAttrXML returns the attribute's document itself, starting at its qvroot root.
         EXPECT_TRUE(out.startsWith(QStringLiteral("<qvroot><NormalizeStreets>"))) << out.toStdString();
       }},
      {QStringLiteral("ExpirePSRattrCacheItem"),
       user({{QStringLiteral("Project"), QStringLiteral("P")}, {QStringLiteral("Study"), QStringLiteral("S")},
             {QStringLiteral("Report"), QStringLiteral("R")}, {QStringLiteral("ReportType"), QStringLiteral("T")},
             {QStringLiteral("PSRattr"), QStringLiteral("Velmor Streets")},
             {QStringLiteral("PSRattrType"), QStringLiteral("normalize-streets")}}),
       [&] {
         EXPECT_TRUE(mRest->ExpirePSRattrCacheItem(mHandle, group, login, QStringLiteral("P"), QStringLiteral("S"),
                                                   QStringLiteral("R"), QStringLiteral("T"), QStringLiteral("Velmor Streets"),
                                                   QStringLiteral("normalize-streets"), error));
       }},
      {QStringLiteral("LoadStreets"), user({{QStringLiteral("StreetsNormalizer"), QStringLiteral("Velmor Streets")}}), [&] {
         EXPECT_TRUE(mRest->LoadStreets(mHandle, group, login, QStringLiteral("Velmor Streets"), out, error));
         EXPECT_TRUE(out.contains(QStringLiteral("<Name>Harbor Rd</Name>")));
       }},
      {QStringLiteral("LoadAliases"), user({{QStringLiteral("StreetsNormalizer"), QStringLiteral("Velmor Streets")}}), [&] {
         EXPECT_TRUE(mRest->LoadAliases(mHandle, group, login, QStringLiteral("Velmor Streets"), out, error));
         EXPECT_TRUE(out.contains(QStringLiteral("<Alias><StreetNumber>11</StreetNumber><Root>10</Root></Alias>")));
       }},
      {QStringLiteral("LoadIntersections"),
       user({{QStringLiteral("IntersectionNormalizer"), QStringLiteral("Velmor Intersections")},
             {QStringLiteral("PrimaryStreet"), QStringLiteral("Main St (Velmor,East)")}}),
       [&] {
         EXPECT_TRUE(mRest->LoadIntersections(mHandle, group, login, QStringLiteral("Velmor Intersections"),
                                              QStringLiteral("Main St (Velmor,East)"), out, error));
         EXPECT_EQ(out.count(QStringLiteral("<Intersection>")), 4) << out.toStdString();
         EXPECT_TRUE(out.contains(QStringLiteral("<StreetsGUID>{5C6D2A41-93E7-4B8A-A1F0-2E7B9C4D8F13}</StreetsGUID>")));
       }},
      {QStringLiteral("LoadNodes"),
       user({{QStringLiteral("NodeNormalizer"), QStringLiteral("Velmor Nodes")}, {QStringLiteral("SearchString"), QStringLiteral("a")}}),
       [&] {
         EXPECT_TRUE(mRest->LoadNodes(mHandle, group, login, QStringLiteral("Velmor Nodes"), QStringLiteral("a"), out, error));
         // The single letter "a" keeps all 19 sample nodes;
         // LoadNodesKeepsTheNodesMatchingEveryWord lists them.
         EXPECT_EQ(out.count(QStringLiteral("<Node>")), 19);
       }},
      {QStringLiteral("LoadLookups"), {{QStringLiteral("Handle"), kHandleMark}}, [&] {
         EXPECT_TRUE(mRest->LoadLookups(mHandle, out, error));
         EXPECT_TRUE(out.contains(QStringLiteral("<Lookup>Serious injury</Lookup>")));
       }},
      {QStringLiteral("LoadLookupsM"),
       user({{QStringLiteral("LookupQuery"), QStringLiteral("Velmor Node Search")}, {QStringLiteral("LookupKey"), QStringLiteral("Node")},
             {QStringLiteral("SearchString"), QStringLiteral("[1003]")}}),
       [&] {
         EXPECT_TRUE(mRest->LoadLookupsM(mHandle, group, login, QStringLiteral("Velmor Node Search"), QStringLiteral("Node"),
                                         QStringLiteral("[1003]"), out, error));
         EXPECT_EQ(out, QStringLiteral("<qvroot><Lookups><Item><DB/><Table/><Field>Node</Field><Value>1003</Value>"
                                       "<Lookup>Main St and 2nd Ave</Lookup></Item></Lookups></qvroot>"));
       }},
      {QStringLiteral("QueryContent"),
       user({{QStringLiteral("Query"), QStringLiteral("Crash - Recent cases")}, {QStringLiteral("TopN"), QStringLiteral("500")},
             {QStringLiteral("FieldList"), QStringLiteral("Crash")}, {QStringLiteral("Options"), QStringLiteral("<qvroot/>")}}),
       [&] {
         EXPECT_TRUE(mRest->QueryContent(mHandle, group, login, QStringLiteral("Crash - Recent cases"), empty, empty, 500,
                                         QStringLiteral("Crash"), QStringLiteral("<qvroot/>"), out, error));
         const TqvXmlDocument document = TqvXmlDom::createDocument();
         TqvXmlDom::LoadXML(document, out);
         // The records sit under Output/qvroot/Records in the reply; TopN 500 returns all six of
         // them.
         const auto records = TqvXmlDom::selectNodes(document, QStringLiteral("//Output/qvroot/Records/Record"));
         ASSERT_EQ(records.size(), 6u);
         EXPECT_EQ(TqvXmlDom::selectString(records[0], QStringLiteral("Field[@Name=\"CaseId\"]/Value")),
                   QStringLiteral("2024-000152"));
       }},
      {QStringLiteral("PSRattrGet"),
       user({{QStringLiteral("PSRattr"), QStringLiteral("County Seal")}, {QStringLiteral("PSRattrType"), QStringLiteral("rasterimage")},
             {QStringLiteral("IncludeShared"), QStringLiteral("True")}}),
       [&] {
         EXPECT_TRUE(mRest->PSRattrGet(mHandle, group, login, QStringLiteral("County Seal"), QStringLiteral("rasterimage"), true,
                                       empty, empty, empty, empty, out, error));
         // PSRattrGet returns the whole Response document: an empty Error element, followed by the
         // attribute's XML with its blob data.
         EXPECT_TRUE(out.startsWith(QStringLiteral("<Response><Error/><PSRattrXML>"))) << out.left(80).toStdString();
         EXPECT_TRUE(out.contains(QStringLiteral("BlobData")));
       }},
      {QStringLiteral("PSRattrXMLModify"),
       user({{QStringLiteral("PSRattr"), QStringLiteral("Crash Report Rules")},
             {QStringLiteral("PSRattrType"), QStringLiteral("validationrules")}, {QStringLiteral("PSRattrXML"), rules}}),
       [&] {
         EXPECT_TRUE(mRest->PSRattrXMLModify(mHandle, group, login, empty, empty, empty, empty,
                                             QStringLiteral("Crash Report Rules"), QStringLiteral("validationrules"), rules, error));
       }},
      {QStringLiteral("LoadDERecord"), user({{QStringLiteral("DEDefinition"), loadRequest}}), [&] {
         // LoadDERecord takes the definition in and writes the loaded record back into the same
         // variable. Copying first keeps loadRequest intact for the load after the loop.
         definition = loadRequest;
         EXPECT_TRUE(mRest->LoadDERecord(mHandle, group, login, definition, error)) << error.toStdString();
         EXPECT_EQ(FieldValue(definition, QStringLiteral("Officer")), QStringLiteral("Sgt. R. Alvarez"));
         EXPECT_NE(Checksum(definition), 0u);
         // The save request is the loaded record with Narrative changed and DoWrite true, so it
         // carries the checksum that the load returned.
         saveRequest = Edited(definition, QStringLiteral("Narrative"), QStringLiteral("Revised after the review."));
       }},
      {QStringLiteral("SaveDERecord"), user({{QStringLiteral("DEDefinition"), kSavedRecordMark}}), [&] {
         definition = saveRequest;
         EXPECT_TRUE(mRest->SaveDERecord(mHandle, group, login, definition, error)) << error.toStdString();
         EXPECT_EQ(FieldValue(definition, QStringLiteral("Narrative")), QStringLiteral("Revised after the review."));
         EXPECT_NE(Checksum(definition), 0u);
       }},
      {QStringLiteral("ServerTimeNH"), {}, [&] {
         EXPECT_TRUE(mRest->ServerTimeNH(out, error));
         // Only the length of the server's time text is checked, not its content.
         EXPECT_EQ(out.size(), 19) << out.toStdString();
       }},
      {QStringLiteral("Logout"),
       {{QStringLiteral("Handle"), kHandleMark}, {QStringLiteral("DeleteUserRecord"), QStringLiteral("False")}}, [&] {
         EXPECT_TRUE(mRest->Logout(mHandle, false, error));
         // After Logout no session stays open on the server.
         EXPECT_TRUE(mServer->OpenHandles().isEmpty());
       }},
  };
  // Fixes the table at 24 rows, so a row that goes missing fails here instead of passing silently.
  ASSERT_EQ(steps.size(), 24);

  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Function.toStdString());
    // Clearing the recorded requests makes requests[0] the first request of this row's call.
    mServer->ClearRequests();
    // Both start as "stale", so a successful call must overwrite error with an empty string rather
    // than leave it as it was.
    out = QStringLiteral("stale");
    error = QStringLiteral("stale");
    step.Call();
    EXPECT_EQ(error, QString());
    const auto requests = mServer->Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].Method, QStringLiteral("POST"));
    EXPECT_EQ(requests[0].Path, QStringLiteral("/REST/4.0/") + step.Function);
    TFieldList expected;
    // The pair is taken by value, so replacing a placeholder changes only the copy and leaves the
    // table as written.
    for (auto field : step.Fields) {
      if (field.second == kHandleMark) field.second = mHandle;
      if (field.second == kPasswordMark) field.second = mPassword;
      if (field.second == kSavedRecordMark) field.second = saveRequest;
      expected.append(field);
    }
    // rf=XML always comes last, after the function's own fields.
    expected.append({QStringLiteral("rf"), QStringLiteral("XML")});
    // The lists compare pair by pair, so a field sent in another order fails just like a wrong
    // value.
    EXPECT_EQ(requests[0].Fields, expected);
  }

  // What the session changed is there for the next session.
  mHandle = Login();
  ASSERT_TRUE(mRest->GetSettingString(mHandle, QStringLiteral("DataEntry"), QStringLiteral("DataEntryDefinition"),
                                      QStringLiteral("Default"), out, error));
  EXPECT_EQ(out, QStringLiteral("Street Inventory"));
  definition = loadRequest;
  ASSERT_TRUE(mRest->LoadDERecord(mHandle, group, login, definition, error));
  EXPECT_EQ(FieldValue(definition, QStringLiteral("Narrative")), QStringLiteral("Revised after the review."));
  ASSERT_TRUE(mRest->LoadPSRAttrXML(mHandle, group, login, empty, empty, empty, empty, QStringLiteral("Crash Report Rules"),
                                    QStringLiteral("validationrules"), out, error));
  EXPECT_EQ(out, rules);
}

TEST_F(DERestTest, RecordsAreCreatedGuardedAndDeleted) {
  mHandle = Login();
  QString definition, error;
  // Writes the case number into a fresh definition, loads it, and returns what the server filled
  // in. For a case that does not exist, the definition comes back with checksum 0.
  auto load = [&](const QString& aCaseNumber) {
    definition = CrashDefinition(aCaseNumber);
    EXPECT_TRUE(mRest->LoadDERecord(mHandle, detest::kGroup, detest::kLogin, definition, error)) << error.toStdString();
    return definition;
  };
  // Leaves the server's answer in definition and its message in error. The result is returned
  // rather than checked because several of the saves below must fail.
  auto save = [&](const QString& aDefinition) {
    definition = aDefinition;
    return mRest->SaveDERecord(mHandle, detest::kGroup, detest::kLogin, definition, error);
  };

  // A new record: nothing loads, the save creates it.
  const QString fresh = load(QStringLiteral("2024-000999"));
  EXPECT_EQ(Checksum(fresh), 0u);
  // The first save under an unknown key creates the record.
  EXPECT_TRUE(save(Edited(fresh, QStringLiteral("Officer"), QStringLiteral("Dep. L. Brandt")))) << error.toStdString();
  const QString stored = load(QStringLiteral("2024-000999"));
  EXPECT_EQ(FieldValue(stored, QStringLiteral("Officer")), QStringLiteral("Dep. L. Brandt"));
  EXPECT_NE(Checksum(stored), 0u);

  // Saving over it without loading it, or after someone else changed it, is refused.
  EXPECT_FALSE(save(Edited(fresh, QStringLiteral("Officer"), QStringLiteral("Someone"))));
  EXPECT_EQ(error, QStringLiteral("This record already exists. Load it before saving it."));
  // A save from stored, the copy loaded after creation, succeeds once. A second save from that
  // same copy, made after the first one changed the record, is refused.
  EXPECT_TRUE(save(Edited(stored, QStringLiteral("Vehicles"), QStringLiteral("3"))));
  EXPECT_FALSE(save(Edited(stored, QStringLiteral("Vehicles"), QStringLiteral("4"))));
  EXPECT_TRUE(error.startsWith(QStringLiteral("The record was changed or deleted by someone else")));

  // A save whose every update location may not be written deletes the record.
  const QString current = load(QStringLiteral("2024-000999"));
  // Officer is cleared and DoWrite is false, so this save deletes the record. Reloading then gives
  // checksum 0, the same as a case that never existed.
  EXPECT_TRUE(save(Edited(current, QStringLiteral("Officer"), QString(), false))) << error.toStdString();
  EXPECT_EQ(Checksum(load(QStringLiteral("2024-000999"))), 0u);

  // A definition without key values is no record.
  EXPECT_FALSE(save(CrashDefinition(QString())));
  EXPECT_EQ(error, QStringLiteral("Key field \"CaseNumber\" of \"Main\" has no value."));
}

TEST_F(DERestTest, ServerErrorsComeBackWithTheResultsOfTheSameReply) {
  QString version, error;
  // Puts this text into the reply's error. The call then returns false with that text, yet still
  // reads the version from the same reply.
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Maintenance at 22:00."), 0, QString()});
  EXPECT_FALSE(mRest->VersionNHExt(QStringLiteral("DECompatibility"), version, error));
  EXPECT_EQ(error, QStringLiteral("Maintenance at 22:00."));
  EXPECT_EQ(version, QStringLiteral("2.0.3.4"));

  // An Error of blanks and line breaks is no error.
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral(" \r\n\t "), 0, QString()});
  // Text made only of blanks and line breaks counts as no error: the call returns true and the
  // error is cleared to empty.
  EXPECT_TRUE(mRest->VersionNHExt(QStringLiteral("DECompatibility"), version, error));
  EXPECT_EQ(error, QString());

  // A server document without Response is a success without results.
  mServer->SetFault({});
  mServer->SetRawHandler([](const fakeserver::TRecordedRequest&, fakeserver::TRawReply& aReply) {
    aReply.ContentType = QStringLiteral("text/xml");
    aReply.Body = "<?xml version=\"1.0\"?><qvroot><Other>x</Other></qvroot>";
    return true;
  });
  bool found = true;
  EXPECT_TRUE(mRest->CheckLoginNH(detest::kGroup, detest::kLogin, mPassword, true, found, error));
  // found is cleared to false, not left at its starting true, when the reply holds no result.
  EXPECT_FALSE(found);
  EXPECT_TRUE(mRest->PSRattrGet(QStringLiteral("h"), detest::kGroup, detest::kLogin, QStringLiteral("County Seal"),
                                QStringLiteral("rasterimage"), true, {}, {}, {}, {}, version, error));
  // version is reused here as PSRattrGet's output and comes back empty.
  EXPECT_EQ(version, QString());
}

TEST_F(DERestTest, WrongLoginsAreRefusedWithoutEchoingWhatWasSent) {
  // One password encrypted from the wrong text and one sent as plain text; the server must refuse
  // both.
  struct {
    const char* Name;
    QString Password;
  } const cases[] = {
      {"wrong password", detest::EncryptedPassword(QStringLiteral("not-the-password"))},
      {"not encrypted at all", QStringLiteral("Velmor-Crash-2024")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QString handle, error;
    EXPECT_FALSE(mRest->Login(detest::kGroup, detest::kLogin, c.Password, handle, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Login failed"))) << error.toStdString();
    // The error contains neither the password that was sent nor the real one, and no handle comes
    // back.
    EXPECT_FALSE(error.contains(c.Password));
    EXPECT_FALSE(error.contains(detest::kPassword));
    EXPECT_EQ(handle, QString());
  }
  // A password encrypted outside the server's time window.
  QString stale;
  {
    // The clock runs 30 minutes behind only inside this block, so the password is encrypted as if
    // at that earlier time. The login after the block runs at the real time.
    TScopedClock earlier([] { return QDateTime::currentDateTime().addSecs(-30 * 60); });
    stale = detest::EncryptedPassword();
  }
  QString handle, error;
  EXPECT_FALSE(mRest->Login(detest::kGroup, detest::kLogin, stale, handle, error));
  EXPECT_TRUE(error.contains(QStringLiteral("Encryption seed out of date"))) << error.toStdString();
}

// LoadNodes lists the nodes whose number or name holds every word of the
// search, ignoring case; the client's "a" keeps all of the sample's
// "... and ..." nodes.
TEST_F(DERestTest, LoadNodesKeepsTheNodesMatchingEveryWord) {
  const QString handle = Login();
  struct TCase {
    const char* Search;
    QStringList Numbers;
  };
  const QStringList all = {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009", "1010",
                           "1011", "1012", "1013", "1014", "1015", "1016", "1017", "1018", "1019"};
  // Each case lists the node numbers in reply order. Words match without letter case and only
  // together: "main, 1ST" keeps just 1001 and 1002, and "oak elm" keeps nothing because no node
  // holds both words. An empty search keeps every node.
  const TCase cases[] = {
      {"", all},
      {"a", all},
      {"OAK", {"1005", "1006", "1012", "1014"}},
      {"main, 1ST", {"1001", "1002"}},
      {"1019", {"1019"}},
      {"oak elm", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Search);
    QString out, error;
    ASSERT_TRUE(mRest->LoadNodes(handle, detest::kGroup, detest::kLogin, QStringLiteral("Velmor Nodes"),
                                 QString::fromUtf8(c.Search), out, error))
        << error.toStdString();
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, out);
    QStringList numbers;
    // Collects each node's number in the order the reply lists them.
    for (const TqvXmlNode& node : TqvXmlDom::selectNodes(document, QStringLiteral("/qvroot/NormalizeNodes/Nodes/Node")))
      numbers.append(TqvXmlDom::selectString(node, QStringLiteral("NodeNumber")));
    EXPECT_EQ(numbers, c.Numbers);
  }
}

TEST_F(DERestTest, CallsWithAStaleHandleFailWithoutShowingIt) {
  // A handle of the right form that this server never issued.
  const QString handle = QStringLiteral("9D2C4E6A0B1F3A5C7E9D2C4E6A0B1F3A");
  QString out, error;
  EXPECT_FALSE(mRest->LoadStreets(handle, detest::kGroup, detest::kLogin, QStringLiteral("Velmor Streets"), out, error));
  EXPECT_EQ(error, QStringLiteral("Invalid session handle. Please log in again."));
  EXPECT_EQ(out, QString());
  // The server's own refusal is an answer: nothing it refused took effect.
  EXPECT_TRUE(mRest->LastCallAnswered());
}

// Transport and protocol failures: every one gives false, the error chain
// of the HTTP client (or the protocol's own refusal), empty outputs, and
// never the session handle.
TEST_F(DERestTest, FailuresGiveFalseWithTheErrorChain) {
  const QString handle = Login();
  ASSERT_FALSE(handle.isEmpty());
  // Creates a CA file plus server certificate pairs for a wrong host name and for an issuer
  // outside that CA.
  const auto certificates = fakeserver::MakeTestCertificates(testenv::NewFolder(QStringLiteral("certificates")));
  auto wrongHost = StartServer(certificates.WrongHostCert, certificates.WrongHostKey);
  auto untrusted = StartServer(certificates.UntrustedCert, certificates.UntrustedKey);
  // Stopping a started server leaves an address whose port refuses connections.
  auto stopped = StartServer();
  const QString stoppedURL = stopped->BaseURL();
  stopped->Stop();

  struct TRow {
    const char* Name;
    QString ServerURL;
    TFault Fault;
    QStringList Expected;  // in the error text, in this order
  };
  // The expected start of the HTTP client's chained error. Each link is an except element naming
  // its exception class, and quotes appear as &#34;.
  const QString clientChain = QStringLiteral("<except class=\"EqvHTTPXMLClient\">AllocXMLPostResponse</except>\r"
                                             "<except class=\"EqvHTTPClient\">Post( &#34;hvEntryDesk&#34;, &#34;");
  const QString external = QStringLiteral("<except class=\"EqvHTTPClient\">lHttp.Post (external)</except>");
  // The refused-port row shows the posted field names shortened to "Handle,UserGroup,Use..." in
  // the error; the check at the end of the loop keeps the handle's value out of it. The HTML and
  // empty-body rows fail when the reply is parsed as XML, not in the transport.
  const QList<TRow> rows = {
      {"refused port", stoppedURL, {}, {clientChain, QStringLiteral("Handle,UserGroup,Use..."), external, QStringLiteral("EHttpError")}},
      {"HTTP 500 with XML", mServer->BaseURL(), {TFaultKind::Http500, {}, 0, {}},
       {clientChain, external, QStringLiteral("EHttpProtocolError\">HTTP/1.1 500")}},
      {"HTML error page", mServer->BaseURL(), {TFaultKind::HtmlBody, {}, 0, {}},
       {QStringLiteral("AllocXMLPostResponse"), QStringLiteral("EqvXMLDom")}},
      {"empty body", mServer->BaseURL(), {TFaultKind::EmptyBody, {}, 0, {}},
       {QStringLiteral("AllocXMLPostResponse"), QStringLiteral("EqvXMLDom")}},
      {"reply cut halfway", mServer->BaseURL(), {TFaultKind::ReplyLostAfterStore, {}, 0, {}},
       {clientChain, external, QStringLiteral("EHttp")}},
      {"stall past the read time-out", mServer->BaseURL(), {TFaultKind::Slow, {}, 3000, {}},
       {clientChain, external, QStringLiteral("EHttpTimeout\">Read timed out")}},
      {"TLS with the wrong host name", wrongHost->BaseURL(), {}, {clientChain, external, QStringLiteral("EHttpError")}},
      {"TLS from an untrusted CA", untrusted->BaseURL(), {}, {clientChain, external, QStringLiteral("EHttpError")}},
      {"XML that is no server document", mServer->BaseURL(), {TFaultKind::ForeignXml, {}, 0, {}},
       {QStringLiteral("<except class=\"EDERest\">LoadStreets: the reply is not a server document (root element &#34;portal&#34;)")}},
  };
  // Long enough that a loaded machine answers the quick faults in time.
  TqvHTTPClient::DefaultOptions().ReadTimeoutMs = 1000;
  // The client trusts the test CA, so the two TLS rows fail on the host name and on the foreign
  // issuer rather than on a missing CA. The Slow row's 3000 ms stall is three times the 1000 ms
  // read time-out.
  TqvHTTPClient::DefaultOptions().CAFile = certificates.CAFile;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    mServer->SetFault(row.Fault);
    // A new client for each row, aimed at that row's server, so nothing from one failure carries
    // into the next.
    TDERest rest(row.ServerURL, testenv::NewFolder(QStringLiteral("failure")));
    QString out = QStringLiteral("stale"), error;
    EXPECT_FALSE(rest.LoadStreets(handle, detest::kGroup, detest::kLogin, QStringLiteral("Velmor Streets"), out, error));
    EXPECT_EQ(out, QString());
    // No server document came back: whatever the call would change may or
    // may not have changed.
    EXPECT_FALSE(rest.LastCallAnswered());
    // Finds the expected parts in order, each search starting just past the previous match. If
    // clientChain is found at 0, the search for external starts at clientChain.size(). A missing
    // part leaves the position unchanged, so the parts after it are still searched.
    qsizetype at = 0;
    for (const QString& part : row.Expected) {
      const qsizetype found = error.indexOf(part, at);
      EXPECT_GE(found, 0) << part.toStdString() << "\n in " << error.toStdString();
      if (found >= 0) at = found + part.size();
    }
    // Whatever failed, the session handle never appears in the error.
    EXPECT_FALSE(error.contains(handle)) << error.toStdString();
  }
  mServer->SetFault({});
}

// A reply with a byte that is not valid UTF-8 is refused whole, whatever it
// carries: nothing of it comes back to be shown or saved again, and the
// error names the call and the place of the byte.
TEST_F(DERestTest, AReplyWithAByteThatIsNotUtf8IsRefusedForEveryKindOfData) {
  const QString handle = Login();
  ASSERT_FALSE(handle.isEmpty());
  const QString group = detest::kGroup, login = detest::kLogin;
  struct TRow {
    const char* Function;
    QString After;  // the byte goes right after this text of the reply
    std::function<bool(QString& aOut, QString& aError)> Call;
  };
  const QList<TRow> rows = {
      {"LoadPSRAttrXML", QStringLiteral("<PromptText>Case"),
       [&](QString& aOut, QString& aError) {
         return mRest->LoadPSRAttrXML(handle, group, login, {}, {}, {}, {}, QStringLiteral("Crash Report"),
                                      QStringLiteral("dataentrydefinition"), aOut, aError);
       }},
      {"LoadPSRAttrXML", QStringLiteral("<Explanation>"),
       [&](QString& aOut, QString& aError) {
         return mRest->LoadPSRAttrXML(handle, group, login, {}, {}, {}, {}, QStringLiteral("Crash Report Rules"),
                                      QStringLiteral("validationrules"), aOut, aError);
       }},
      {"LoadDERecord", QStringLiteral("Rear"),
       [&](QString& aOut, QString& aError) {
         aOut = CrashDefinition(QStringLiteral("2024-000101"));
         return mRest->LoadDERecord(handle, group, login, aOut, aError);
       }},
      {"LoadLookups", QStringLiteral("<Lookup>"),
       [&](QString& aOut, QString& aError) { return mRest->LoadLookups(handle, aOut, aError); }},
      {"LoadStreets", QStringLiteral("Main"),
       [&](QString& aOut, QString& aError) {
         return mRest->LoadStreets(handle, group, login, QStringLiteral("Velmor Streets"), aOut, aError);
       }},
      {"LoadIntersections", QStringLiteral("<GUID>"),
       [&](QString& aOut, QString& aError) {
         return mRest->LoadIntersections(handle, group, login, QStringLiteral("Velmor Intersections"), QString(),
                                         aOut, aError);
       }},
      {"LoadNodes", QStringLiteral("<Response>"),
       [&](QString& aOut, QString& aError) {
         return mRest->LoadNodes(handle, group, login, QStringLiteral("Velmor Nodes"), QStringLiteral("Main"), aOut,
                                 aError);
       }},
  };
  for (const TRow& row : rows) {
    const QString function = QString::fromLatin1(row.Function);
    SCOPED_TRACE((function + u' ' + row.After).toStdString());
    QString out, error;
    // The same call answers in full without the fault.
    ASSERT_TRUE(row.Call(out, error)) << error.toStdString();
    // Before the fault is set, the normal reply must hold the text after the last '>' of After.
    // "<PromptText>Case" gives "Case" and "<Lookup>" gives an empty string. "Main" has no '>', so
    // indexOf returns -1 and mid(0) keeps all of "Main".
    ASSERT_TRUE(out.contains(row.After.mid(row.After.indexOf(u'>') + 1))) << out.left(400).toStdString();
    // Puts one bad byte right after After in the reply to this function only.
    mServer->SetFault({TFaultKind::BadByte, row.After, 0, function});
    out = QStringLiteral("stale");
    error.clear();
    EXPECT_FALSE(row.Call(out, error));
    EXPECT_EQ(out, QString());
    // The error names the call's path, the encoding exception and the offset of the byte.
    for (const QString& part : {QStringLiteral("/REST/4.0/") + function, QStringLiteral("EHttpBadEncoding"),
                                QStringLiteral("The reply is not valid utf-8: byte 0xFF at offset ")})
      EXPECT_TRUE(error.contains(part)) << part.toStdString() << "\n in " << error.toStdString();
    // No U+FFFD in the error: the bad byte was never turned into a replacement character to be
    // shown.
    EXPECT_FALSE(error.contains(QChar::ReplacementCharacter)) << error.toStdString();
    mServer->SetFault({});
  }
}

TEST_F(DERestTest, StatusRelayPassesMessagesOnlyWithACallback) {
  // Until a callback is set, DoRestStatus leaves previous as it was.
  DERestInitialization();
  QString previous = QStringLiteral("kept");
  DoRestStatus(QStringLiteral("Downloading"), previous);
  EXPECT_EQ(previous, QStringLiteral("kept"));

  QStringList shown{QStringLiteral("Ready")};
  // The callback returns the message it replaces, and DoRestStatus hands that back in previous so
  // the caller can restore it. Here "Downloading" replaces "Ready", which comes back in previous.
  SetRestStatusCallback([&shown](const QString& aMessage) {
    const QString replaced = shown.last();
    shown.append(aMessage);
    return replaced;
  });
  DoRestStatus(QStringLiteral("Downloading"), previous);
  EXPECT_EQ(previous, QStringLiteral("Ready"));
  // Passing previous as the message puts "Ready" back, giving the three messages checked below.
  DoRestStatus(previous, previous);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Ready"), QStringLiteral("Downloading"), QStringLiteral("Ready")}));

  // After finalization the callback is no longer called: previous keeps "kept" and shown stays at
  // three entries.
  DERestFinalization();
  previous = QStringLiteral("kept");
  DoRestStatus(QStringLiteral("after"), previous);
  EXPECT_EQ(previous, QStringLiteral("kept"));
  EXPECT_EQ(shown.size(), 3);
}

// An HVOPath that names another scheme than http or https is never handed
// to the transport: each call fails with the program's own words, naming
// the setting and the address. The schemes are read without letter case;
// an address without one (host:port) is the transport's to read.
TEST_F(DERestTest, AnAddressOfAnotherSchemeIsRefusedNamingTheSetting) {
  const QString folder = testenv::NewFolder(QStringLiteral("schemes"));
  // "FILE:" in capitals is refused too, since schemes are read without letter case.
  for (const QString& address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("FILE:/etc/passwd"),
                                 QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("gopher://127.0.0.1:1/")}) {
    SCOPED_TRACE(address.toStdString());
    TDERest rest(address, folder);
    QString version = QStringLiteral("stale"), error;
    EXPECT_FALSE(rest.VersionNHExt(QStringLiteral("DECompatibility"), version, error));
    EXPECT_EQ(version, QString());
    EXPECT_TRUE(error.contains(QStringLiteral("The server address (HVOPath) &#34;") + address +
                               QStringLiteral("&#34; is not an http or https address")))
        << error.toStdString();
    // The error holds neither transport text nor anything read from the named file, showing that
    // no transport call was made.
    EXPECT_FALSE(error.contains(QStringLiteral("libcurl")) || error.contains(QStringLiteral("root:")))
        << error.toStdString();
  }
  // replace works on a copy of the returned BaseURL, giving the same server address with its
  // scheme in capitals.
  for (const QString& address : {mServer->BaseURL(), mServer->BaseURL().replace(QStringLiteral("http:"),
                                                                                QStringLiteral("HTTP:"))}) {
    SCOPED_TRACE(address.toStdString());
    QString version, error;
    EXPECT_TRUE(TDERest(address, folder).VersionNHExt(QStringLiteral("DECompatibility"), version, error))
        << error.toStdString();
  }
  EXPECT_EQ(DEServerAddressRefusal(mServer->BaseURL().mid(7)), QString());
}

TEST_F(DERestTest, ServiceUrlIsTheServerUrlAndTheVersionPath) {
  // ServiceURL appends /REST/4.0 to the server address exactly as given, so a trailing slash gives
  // a double slash.
  EXPECT_EQ(TDERest(QStringLiteral("https://records.example/hv"), testenv::NewFolder(QStringLiteral("u1"))).ServiceURL(),
            QStringLiteral("https://records.example/hv/REST/4.0"));
  EXPECT_EQ(TDERest(QStringLiteral("https://records.example/"), testenv::NewFolder(QStringLiteral("u2"))).ServiceURL(),
            QStringLiteral("https://records.example//REST/4.0"));
  // A client built with an empty folder throws EqvHTTPClient from its constructor.
  EXPECT_THROW(TDERest(QStringLiteral("http://x"), QString()), EqvHTTPClient);
}

}  // namespace

// The case-id list sends its query prefix as the field list and "<qvroot/>"
// as options: the server keeps the outputs the list names (a list naming
// none keeps them all) and refuses options that are no qvroot document.
TEST_F(DERestTest, QueryContentHonoursFieldListAndOptions) {
  const QString handle = Login();
  struct TCase {
    const char* Name;
    QString FieldList;
    QString Options;
    QStringList Fields;  // output fields of the first record; empty: an error
  };
  const QStringList all{QStringLiteral("CaseId"), QStringLiteral("Description")};
  // The field list is split on commas, with blanks trimmed and names matched without letter case;
  // unknown names are dropped. A list naming no output, such as the prefix "Crash", keeps all of
  // them. "<qvroot>" is not well-formed XML and "<options/>" has another root, so both are
  // refused.
  const TCase cases[] = {
      {"prefix names no field: all", QStringLiteral("Crash"), QStringLiteral("<qvroot/>"), all},
      {"empty list and options: all", QString(), QString(), all},
      {"one field, any case", QStringLiteral("caseid"), QString(), {QStringLiteral("CaseId")}},
      {"unknown names ignored", QStringLiteral(" Description , Nothing"), QString(), {QStringLiteral("Description")}},
      {"options not XML", QString(), QStringLiteral("<qvroot>"), {}},
      {"options of another root", QString(), QStringLiteral("<options/>"), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QString out, error;
    const bool ok = mRest->QueryContent(handle, detest::kGroup, detest::kLogin, QStringLiteral("Crash - Recent cases"),
                                        QString(), QString(), 500, c.FieldList, c.Options, out, error);
    // An empty Fields marks a case that must fail with the options message; those cases skip the
    // record check.
    if (c.Fields.isEmpty()) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(error.contains(QStringLiteral("Options must be empty or a qvroot document"))) << error.toStdString();
      continue;
    }
    ASSERT_TRUE(ok) << error.toStdString();
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, out);
    QStringList names;
    // Reads the Name attribute of each Field of the first record, in reply order.
    for (const TqvXmlNode& field : TqvXmlDom::selectNodes(document, QStringLiteral("//Records/Record[1]/Field")))
      names.append(TqvXmlDom::ElementAttribute(field, QStringLiteral("Name")));
    EXPECT_EQ(names, c.Fields);
  }
}
