/*
 * Tests the data-entry core TDECore against a TFakeServer, covering login and logout, saved
 * settings, definition and rule loading, expression functions and normalizer reloads.
 * WriteDataFolder writes the server's data once per suite. For each test, SetUp registers a fake
 * entry field, sends the global log's lines into mLogLines, starts a server on that folder and
 * builds an unlogged core from NewCore; TearDown releases these in reverse order. Tests inject
 * faults or raw handlers into the server to make calls fail. They count the server's recorded
 * requests to check which calls a step made.
 */
#include <dataentry/DECore.h>

#include "DEFakeFields.h"
#include "DataEntryTestSupport.h"

#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/DERest.h>
#include <dataentry/DEValidation.h>
#include <expr/qvExprEnvironment.h>
#include <expr/qvExprParser.h>
#include <expr/qvLookup.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLogFile.h>
#include <normalizer/hvNormalizeIntersections.h>
#include <normalizer/hvNormalizeNodes.h>
#include <normalizer/hvNormalizeStreets.h>
#include <platform/rtl/StringList.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TFault;
using fakeserver::TFaultKind;
using fakeserver::TRawReply;
using fakeserver::TRecordedRequest;

// A second user of the same group: it is written into server.xml and used to log in again after a
// logout.
const QString kOtherLogin = QStringLiteral("kmarsh");
const QString kOtherPassword = QStringLiteral("Deputy#Marsh7");

// Creates the parent folders, then replaces any earlier content. A failed open stops only this
// helper, since an ASSERT in a void function just returns from it.
void WriteText(const QString& aFile, const QString& aText) {
  QDir().mkpath(QFileInfo(aFile).path());
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << aFile.toStdString();
  file.write(aText.toUtf8());
}

// QFile::copy does not overwrite an existing file; the target folder is new on each suite run, so
// this does not arise.
void CopyFile(const QString& aFrom, const QString& aTo) {
  QDir().mkpath(QFileInfo(aTo).path());
  ASSERT_TRUE(QFile::copy(aFrom, aTo)) << aFrom.toStdString();
}

// One string entry field of update location aLoc.
QString Field(const QString& aName, const QString& aLoc, int aContentMax = 20, int aContentMin = 0) {
  return QStringLiteral("<EntryField><Name>%1</Name><XPos>0</XPos><YPos>0</YPos><Width>80</Width><Height>0</Height>"
                        "<ValuePos>Right</ValuePos><HAnchor>Left</HAnchor><JustifyLabel>False</JustifyLabel>"
                        "<LabelPos>Left</LabelPos><ValueWidth>0</ValueWidth><ContentMax>%3</ContentMax>"
                        "<ContentMin>%4</ContentMin><UpdateLocName>%2</UpdateLocName><FieldName>%1</FieldName>"
                        "<FieldType>String</FieldType><PromptType>String</PromptType><PromptText>%1</PromptText>"
                        "<DBValue/><Visible>True</Visible><OnlyRead>False</OnlyRead><Default/><Expression/>"
                        "<CustomProperties/></EntryField>")
      .arg(aName, aLoc)
      .arg(aContentMax)
      .arg(aContentMin);
}

QString Definition(const QString& aRules, const QString& aFields) {
  // One update location M writing table t.T, whose unique field is an entry field named Id. %1
  // names the validation rule set, and an empty name means the definition has no rules.
  return QStringLiteral("<qvroot><DataEntryDefinition><General><AsLoadedChecksum>0</AsLoadedChecksum><Notes/>"
                        "<ValidationRules>%1</ValidationRules><ViewerFileName/><ViewerExe/></General><UpdateLocs>"
                        "<UpdateLoc><Name>M</Name><TableName>t.T</TableName><Connection>C</Connection>"
                        "<LoadedCount>0</LoadedCount><DoWrite>False</DoWrite><DoWriteExpression>true</DoWriteExpression>"
                        "<UniqueFields>%3</UniqueFields></UpdateLoc></UpdateLocs><EntryFields>%2</EntryFields>"
                        "</DataEntryDefinition></qvroot>")
      .arg(aRules, aFields, Field(QStringLiteral("Id"), QStringLiteral("M")));
}

// A small server: two users of one group, four definitions, one rule set,
// three lookups, and the sample's streets, aliases and nodes with two
// intersection normalizers over the same street list.
QString WriteDataFolder() {
  const QString folder = testenv::NewFolder(QStringLiteral("server"));
  // One group with two users. Only the first has a stored DataEntryDefinition setting ("Beta"),
  // which a successful login must read back. Passwords are XML-escaped because they may hold
  // markup characters.
  WriteText(folder + QStringLiteral("/server.xml"),
            QStringLiteral("<qvroot><UserGroups><UserGroup><Name>%1</Name><EncryptionKey>%2</EncryptionKey></UserGroup>"
                           "</UserGroups><Users>"
                           "<User><UserGroup>%1</UserGroup><Login>%3</Login><Password>%4</Password><Settings>"
                           "<Setting Category=\"DataEntry\" Name=\"DataEntryDefinition\">Beta</Setting></Settings></User>"
                           "<User><UserGroup>%1</UserGroup><Login>%5</Login><Password>%6</Password></User>"
                           "</Users></qvroot>")
                .arg(detest::kGroup, detest::kEncryptionKey, detest::kLogin, EscapeXML(detest::kPassword), kOtherLogin,
                     EscapeXML(kOtherPassword)));
  const QString definitions = folder + QStringLiteral("/objects/dataentrydefinition/");
  // Alpha has fields A and B and the one rule set that exists on the server.
  WriteText(definitions + QStringLiteral("Alpha.xml"),
            Definition(QStringLiteral("Alpha Rules"), Field(QStringLiteral("A"), QStringLiteral("M")) +
                                                          Field(QStringLiteral("B"), QStringLiteral("M"))));
  // Beta names a rule set that has no file, which gives the "could not be loaded" warning.
  WriteText(definitions + QStringLiteral("Beta.xml"),
            Definition(QStringLiteral("Missing Rules"), Field(QStringLiteral("A"), QStringLiteral("M"))));
  // Gamma names no rule set at all, so it has no rules and no warning.
  WriteText(definitions + QStringLiteral("Gamma.xml"), Definition(QString(), Field(QStringLiteral("A"), QStringLiteral("M"))));
  // Invalid limits (a String field with both at 0): the list "M/<name>" is
  // 50 and 51 characters long.
  WriteText(definitions + QStringLiteral("Limits50.xml"),
            Definition(QString(), Field(QString(48, QLatin1Char('x')), QStringLiteral("M"), 0)));
  // With 49 characters, "M/" plus the name is 51 long and must be cut at 50.
  WriteText(definitions + QStringLiteral("Limits51.xml"),
            Definition(QString(), Field(QString(49, QLatin1Char('y')), QStringLiteral("M"), 0)));
  // A minimum above the maximum lets no value pass either.
  WriteText(definitions + QStringLiteral("MinAboveMax.xml"),
            Definition(QString(), Field(QStringLiteral("A"), QStringLiteral("M")) +
                                      Field(QStringLiteral("Speed"), QStringLiteral("M"), 75, 80)));
  QString sevenBad;
  // Seven fields F1 to F7, each with both limits at 0: more than the five reasons the error lists.
  for (int i = 1; i <= 7; ++i) sevenBad += Field(QStringLiteral("F%1").arg(i), QStringLiteral("M"), 0);
  WriteText(definitions + QStringLiteral("SevenBad.xml"), Definition(QString(), sevenBad));
  // The only rule file: a single warning-level rule on field A, for Alpha.
  WriteText(folder + QStringLiteral("/objects/validationrules/Alpha Rules.xml"),
            QStringLiteral("<qvroot><ValidationRules><ValidationRule><Expression>A.RawText = \"x\"</Expression>"
                           "<Explanation>A is x</Explanation><Level>Warning</Level><RelatedFields/></ValidationRule>"
                           "</ValidationRules></qvroot>"));
  // Severity has values 1 and 2 and Weather has RN; the lookup tests use these.
  WriteText(folder + QStringLiteral("/lookups.xml"),
            QStringLiteral("<qvroot><Lookups>"
                           "<Item><DB/><Table/><Field>Severity</Field><Value>1</Value><Lookup>Fatal</Lookup></Item>"
                           "<Item><DB/><Table/><Field>Severity</Field><Value>2</Value><Lookup>Serious</Lookup></Item>"
                           "<Item><DB/><Table/><Field>Weather</Field><Value>RN</Value><Lookup>Rain</Lookup></Item>"
                           "</Lookups></qvroot>"));
  const QString sample = detest::SampleFolder();
  for (const char* file : {"/objects/normalize-streets/Velmor Streets.xml", "/objects/normalize-nodes/Velmor Nodes.xml",
                           "/objects/normalize-intersections/Velmor Intersections.xml",
                           "/locations/streets/Velmor Streets.xml", "/locations/aliases/Velmor Streets.xml",
                           "/locations/nodes/Velmor Nodes.xml", "/locations/intersections/Velmor Intersections.xml"})
    CopyFile(sample + QString::fromLatin1(file), folder + QString::fromLatin1(file));
  // A second intersection normalizer that is a copy of the first, so it uses the same street list
  // under a different name.
  CopyFile(sample + QStringLiteral("/objects/normalize-intersections/Velmor Intersections.xml"),
           folder + QStringLiteral("/objects/normalize-intersections/Other Intersections.xml"));
  return folder;
}

// Formats the whole exception chain as one text, so tests can search for a message from any level.
QString ChainText(const std::exception& aException) { return ExceptionSimpleFormat(&aException, false); }

class DECoreTest : public ::testing::Test {
public:
  // The encryption facade and the data folder are made once and shared by every test in the suite.
  static void SetUpTestSuite() {
    sFacade = std::make_unique<detest::TEncryptionFacade>();
    sDataFolder = WriteDataFolder();
  }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    // Registered again in every SetUp because TearDown finalizes the factory.
    ThvDEEntryFieldFactory::RegisterDefaultEntryField(QStringLiteral("TFakeField"), [](TqvExprEnvironmentBase* aEnvironment) {
      return std::make_unique<detest::TFakeField>(aEnvironment);
    });
    gLogFile = std::make_unique<TqvLogFile>();
    gLogFile->SetLogFilePath(testenv::NewFolder(QStringLiteral("logs")), slDetail);
    // Every status line the log writes is also kept in mLogLines, so tests can check what was
    // logged.
    gLogFile->SetOnWriteStatusLogLine([this](TslLevel, const QString& aLine) { mLogLines.append(aLine); });
    fakeserver::TFakeServerOptions options;
    options.DataFolder = sDataFolder;
    mServer = std::make_unique<TFakeServer>(options);
    mServer->Start();
    // The core is built after the server starts, because NewCore reads its BaseURL.
    mCore = NewCore();
  }
  void TearDown() override {
    // The core goes first, while the server and the log still exist, because destroying a
    // logged-in core logs out and logs the outcome.
    mCore.reset();
    mServer.reset();
    gLogFile.reset();
    FinalizeEntryFieldFactory();
  }

  // Fills in connection and credential settings only; nothing is sent until LoginUser.
  std::unique_ptr<TDECore> NewCore(const QString& aLogin = detest::kLogin, const QString& aPassword = detest::kPassword) {
    auto core = std::make_unique<TDECore>();
    TDESettings& settings = core->Settings();
    settings.HVOPath = mServer->BaseURL();
    settings.UserGroup = detest::kGroup;
    settings.User = aLogin;
    settings.Password = aPassword;
    settings.EncryptionKey = detest::kEncryptionKey;
    return core;
  }

  // A session of the same user opened elsewhere; its handle.
  QString OpenOtherSession() {
    // A separate TDERest logs the same user in with the encrypted password, so the core's own
    // login then meets a prior session. EXPECT rather than ASSERT is used because this function
    // returns a value.
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    EXPECT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
    return handle;
  }

  int Count(const QString& aFunction) const {
    int count = 0;
    // Counts the requests recorded since the last ClearRequests whose function matches exactly.
    for (const TRecordedRequest& request : mServer->Requests()) count += request.Function == aFunction ? 1 : 0;
    return count;
  }

  // The value of aExpression parsed against the core's five lists.
  std::unique_ptr<TqvExprValue> Parse(TDECore& aCore, const QString& aExpression) {
    auto parser = aCore.Environment()->AllocParser();
    // The linker makes the core's function lists visible to the parser, so names such as Lookup
    // and UserLogin resolve.
    TDEFunctionListLinker linker(*parser, aCore.FunctionLists());
    return parser->Parse(aExpression);
  }
  QString Evaluate(TDECore& aCore, const QString& aExpression, bool* aIsNull = nullptr, QString* aError = nullptr) {
    auto value = Parse(aCore, aExpression);
    value->Eval();
    if (aIsNull) *aIsNull = value->IsNull();
    if (aError) *aError = value->ErrorString();
    // Returns the value as a string. Null state and error text are reported only through the
    // optional outputs, so callers that need them must pass pointers.
    return value->GetExprStringIN();
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  static inline QString sDataFolder;
  std::unique_ptr<TFakeServer> mServer;
  std::unique_ptr<TDECore> mCore;
  QStringList mLogLines;
};

// ---- login ----

TEST_F(DECoreTest, LoginOutcomes) {
  struct TCase {
    const char* Name;
    std::function<void(DECoreTest&, TDECore&)> Arrange;
    bool Succeeds;
    // A substring the error chain must contain; it is empty for successes.
    const char* Text;  // the error chain holds it
    bool PriorSession = false;
    bool NoSessionOpen = false;  // the server holds no session afterwards
  };
  // The handle of the other session. The Arrange lambdas capture it by reference, so the success
  // branch can check that it was closed.
  QString earlier;
  const TCase cases[] = {
      {"Success", [](DECoreTest&, TDECore&) {}, true, ""},
      {"PriorSessionKept",
       [&](DECoreTest& aTest, TDECore&) { earlier = aTest.OpenOtherSession(); }, false, "You are already logged in.", true},
      {"PriorSessionClosed",
       [&](DECoreTest& aTest, TDECore& aCore) {
         earlier = aTest.OpenOtherSession();
         aCore.Settings().ClosePriorSession = true;
       },
       true, ""},
      {"WrongPassword", [](DECoreTest&, TDECore& aCore) { aCore.Settings().Password = QStringLiteral("not-it"); }, false,
       "Login failed: unknown user group, user or password.", false, true},
      {"LoginRefused",
       [](DECoreTest& aTest, TDECore&) {
         aTest.mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Licence count reached"), 0, QStringLiteral("Login")});
       },
       false, "LoginFailed: Licence count reached"},
      // The session was opened but the user's setting did not come: it is
      // closed again, so the next try is not refused as a prior session.
      {"SettingUnreadable",
       [](DECoreTest& aTest, TDECore&) {
         aTest.mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("No settings store"), 0, QStringLiteral("GetSettingString")});
       },
       false, "No settings store", false, true},
      // A login reply without a handle opened a session nobody can use: it
      // is a failed login that closes that session again, in plain words
      // (it was "Invalid session handle" from the settings call, and the
      // next login met "already logged in").
      {"NoHandleInTheReply",
       [](DECoreTest& aTest, TDECore&) {
         aTest.mServer->SetFault({TFaultKind::EmptyResult, QString(), 0, QStringLiteral("Login")});
       },
       false, "The server accepted the login but sent no session handle", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh server and core, so no fault, session or request record carries over
    // from the case before.
    TearDown();
    SetUp();
    earlier.clear();
    c.Arrange(*this, *mCore);
    try {
      mCore->LoginUser();
      // A case expected to fail that returns normally fails here.
      EXPECT_TRUE(c.Succeeds);
      EXPECT_TRUE(mServer->OpenHandles().contains(mCore->Handle()));
      EXPECT_EQ(mCore->Config().DEDefName, QStringLiteral("Beta"));
      EXPECT_NE(mCore->Environment(), nullptr);
      // Set only by PriorSessionClosed: with ClosePriorSession on, the login must have ended the
      // other session.
      if (!earlier.isEmpty()) {
        EXPECT_FALSE(mServer->OpenHandles().contains(earlier));
      }
    } catch (const EDECore& e) {
      EXPECT_FALSE(c.Succeeds) << ChainText(e).toStdString();
      EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.Text))) << ChainText(e).toStdString();
      // Only a refused prior session raises EPriorSession; other refusals are plain EDECore.
      EXPECT_EQ(dynamic_cast<const EPriorSession*>(&e) != nullptr, c.PriorSession);
      EXPECT_TRUE(mCore->Handle().isEmpty());
      // The error text must never carry the password.
      EXPECT_FALSE(ChainText(e).contains(detest::kPassword));
    } catch (const EDEConfig& e) {
      EXPECT_FALSE(c.Succeeds) << ChainText(e).toStdString();
      EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.Text))) << ChainText(e).toStdString();
      EXPECT_TRUE(mCore->Handle().isEmpty());
    }
    // Failures after the session was opened must close it again, leaving the server with no
    // handle.
    if (c.NoSessionOpen) {
      EXPECT_TRUE(mServer->OpenHandles().isEmpty());
    }
  }
}

TEST_F(DECoreTest, SavedSettingsNeverHoldThePassword) {
  mCore->LoginUser();
  mCore->SaveSettings();
  QFile file(DESettingsFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The file does hold the server URL, so it was written; only the password and the key are left
  // out.
  EXPECT_TRUE(text.contains(mServer->BaseURL()));
  EXPECT_FALSE(text.contains(detest::kPassword));
  EXPECT_FALSE(text.contains(detest::kEncryptionKey));
}

// The user's definition name round-trips through the server; a refused
// store raises with the server's text and does not go on to SaveState.
TEST_F(DECoreTest, ConfigIsKeptOnTheServer) {
  mCore->LoginUser();
  TDERest& rest = *mCore->Rest();
  mCore->Config().DEDefName = QStringLiteral("Alpha");
  // Stores the name in the user's settings on the server, and a separate TDEConfig reads it back.
  mCore->Config().SaveToUser(mCore->Handle(), rest);
  TDEConfig read;
  read.LoadFromUser(mCore->Handle(), rest);
  EXPECT_EQ(read.DEDefName, QStringLiteral("Alpha"));

  // Clears the record so that the SaveState count below covers only the refused store.
  mServer->ClearRequests();
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Settings are read-only"), 0, QStringLiteral("SetSettingString")});
  try {
    mCore->Config().SaveToUser(mCore->Handle(), rest);
    ADD_FAILURE() << "no error";
  } catch (const EDEConfig& e) {
    EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Settings are read-only")));
  }
  EXPECT_EQ(Count(QStringLiteral("SaveState")), 0);

  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("No settings store"), 0, QStringLiteral("GetSettingString")});
  EXPECT_THROW(read.LoadFromUser(mCore->Handle(), rest), EDEConfig);
  // An empty fault clears it, so later calls behave normally.
  mServer->SetFault({});
}

// ---- definitions ----

TEST_F(DECoreTest, VerifyDataEntryDefinitionExists) {
  mCore->LoginUser();
  // The user's saved name is listed: kept.
  EXPECT_TRUE(mCore->VerifyDataEntryDefinitionExists());
  EXPECT_EQ(mCore->Config().DEDefName, QStringLiteral("Beta"));
  // Not listed (the server's default): the first listed.
  mCore->Config().DEDefName = QStringLiteral("Default");
  EXPECT_TRUE(mCore->VerifyDataEntryDefinitionExists());
  EXPECT_EQ(mCore->Config().DEDefName, QStringLiteral("Alpha"));
  // Nothing listed.
  mServer->SetRawHandler([](const TRecordedRequest& aRequest, TRawReply& aReply) {
    if (aRequest.Function != QLatin1String("ListPSRattrs")) return false;
    aReply.ContentType = QStringLiteral("text/xml; charset=utf-8");
    aReply.Body = "<qvroot><Response><Error/><PSRattrList>&lt;qvroot&gt;&lt;HvSqlObjects/&gt;&lt;/qvroot&gt;"
                  "</PSRattrList></Response></qvroot>";
    return true;
  });
  mCore->Config().DEDefName = QStringLiteral("Default");
  // With nothing listed, the check fails and leaves the name as it was.
  EXPECT_FALSE(mCore->VerifyDataEntryDefinitionExists());
  EXPECT_EQ(mCore->Config().DEDefName, QStringLiteral("Default"));
  // A failed listing.
  mServer->SetRawHandler(nullptr);
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Catalog offline"), 0, QStringLiteral("ListPSRattrs")});
  try {
    mCore->VerifyDataEntryDefinitionExists();
    ADD_FAILURE() << "no error";
  } catch (const EDECore& e) {
    EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Failed to ListPSRattrs Catalog offline"))) << ChainText(e).toStdString();
  }
}

TEST_F(DECoreTest, NothingLoadsBeforeALogin) {
  // Every loader refuses before LoginUser, and LoadDef says so.
  try {
    mCore->LoadDef();
    ADD_FAILURE() << "no error";
  } catch (const EDECore& e) {
    EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Must log in to load def")));
  }
  EXPECT_THROW(mCore->LoadLookups(), EDECore);
  EXPECT_THROW(mCore->VerifyDataEntryDefinitionExists(), EDECore);
  EXPECT_THROW(mCore->ReLoadIntersectionNormalizers(QStringLiteral("Velmor Intersections"), true, true), EDECore);
  EXPECT_THROW(mCore->ReLoadNodeNormalizers(QStringLiteral("Velmor Nodes"), true, true), EDECore);
}

// The names as the list that is cut at 50 characters, then one line per
// field (at most five) saying what is wrong with its limits.
TEST_F(DECoreTest, LoadDefRefusesInvalidLimitsShowingAtMostFiftyCharactersAndHoldsNothing) {
  mCore->LoginUser();
  const QString prefix = QStringLiteral("The following fields have invalid ContentMin/Max values: ");
  const QString bothZero = QStringLiteral(": ContentMin and ContentMax are both 0");
  struct TCase {
    const char* Definition;
    QString Shown;
    QStringList Reasons;
  };
  // "M/" plus 48 x's is exactly 50 characters, so it is shown whole.
  const QString x48 = QStringLiteral("M/") + QString(48, QLatin1Char('x'));
  // Limits51 shows "M/" plus 48 y's, which is 50 characters, followed by "...". The reason lines
  // still name the whole field. SevenBad's list is short enough to show whole, but its reasons
  // stop after five with "... and 2 more".
  const TCase cases[] = {
      {"Limits50", x48, {x48 + bothZero}},
      {"Limits51", QStringLiteral("M/") + QString(48, QLatin1Char('y')) + QStringLiteral("..."),
       {QStringLiteral("M/") + QString(49, QLatin1Char('y')) + bothZero}},
      {"MinAboveMax", QStringLiteral("M/Speed"), {QStringLiteral("M/Speed: ContentMin 80 is above ContentMax 75")}},
      {"SevenBad", QStringLiteral("M/F1,M/F2,M/F3,M/F4,M/F5,M/F6,M/F7"),
       {QStringLiteral("M/F1") + bothZero, QStringLiteral("M/F2") + bothZero, QStringLiteral("M/F3") + bothZero,
        QStringLiteral("M/F4") + bothZero, QStringLiteral("M/F5") + bothZero, QStringLiteral("... and 2 more")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Definition);
    // A good definition held before is gone too: nothing is left to use.
    mCore->Config().DEDefName = QStringLiteral("Alpha");
    mCore->LoadDef();
    ASSERT_NE(mCore->DEDef(), nullptr);
    mCore->Config().DEDefName = QString::fromUtf8(c.Definition);
    try {
      mCore->LoadDef();
      ADD_FAILURE() << "no error";
    } catch (const EDECore& e) {
      const QString text = ChainText(e);
      const qsizetype at = text.indexOf(prefix);
      ASSERT_GE(at, 0) << text.toStdString();
      // After the prefix, the first line is the shortened name list and each further line is one
      // reason.
      const QStringList lines = text.mid(at + prefix.size()).trimmed().split(QLatin1Char('\n'));
      EXPECT_EQ(lines.first(), c.Shown);
      EXPECT_EQ(lines.mid(1), c.Reasons);
    }
    // The refused definition is not held.
    EXPECT_EQ(mCore->DEDef(), nullptr);
    // The refused definition's rules are gone too: none are held.
    EXPECT_EQ(mCore->ValidationRules().Count(), 0);
  }
  // Nor is the one held before when the next does not arrive.
  mCore->Config().DEDefName = QStringLiteral("Alpha");
  mCore->LoadDef();
  ASSERT_NE(mCore->DEDef(), nullptr);
  mCore->Config().DEDefName = QStringLiteral("Not On The Server");
  // An unknown name also fails, and it too leaves no definition behind.
  EXPECT_THROW(mCore->LoadDef(), std::exception);
  EXPECT_EQ(mCore->DEDef(), nullptr);
}

TEST_F(DECoreTest, LoadDefLoadsTheRulesOrWarnsThatTheyAreMissing) {
  mCore->LoginUser();
  struct TCase {
    const char* Definition;
    int Rules;
    // Only Beta, whose rule set is missing, should produce this warning.
    const char* Warning;  // a warning line InternalValidate adds; empty: none about loading
  };
  const TCase cases[] = {
      {"Alpha", 1, ""},
      {"Beta", 0, "Validation rules \"Missing Rules\" could not be loaded: "},
      {"Gamma", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Definition);
    mCore->Config().DEDefName = QString::fromUtf8(c.Definition);
    mCore->LoadDef();
    ASSERT_NE(mCore->DEDef(), nullptr);
    EXPECT_EQ(mCore->ValidationRules().Count(), c.Rules);
    TStringList otherWarnings;
    otherWarnings.Add(QStringLiteral("from the form"));
    // Warnings passed in from outside are merged into the rules' warning list next to the load
    // warning.
    mCore->InternalValidate(nullptr, &otherWarnings);
    const TStringList& warnings = mCore->ValidationRules().Warnings();
    EXPECT_TRUE(warnings.IndexOf(QStringLiteral("from the form")) >= 0);
    bool loadWarning = false;
    for (int i = 0; i < warnings.Count(); ++i)
      loadWarning = loadWarning || warnings.Strings(i).contains(QStringLiteral("could not be loaded"));
    // A load warning appears exactly when the case names one: for Beta and not for Alpha or Gamma.
    EXPECT_EQ(loadWarning, *c.Warning != '\0');
    if (*c.Warning) {
      EXPECT_TRUE(warnings.Text().contains(QString::fromUtf8(c.Warning))) << warnings.Text().toStdString();
      EXPECT_TRUE(warnings.Text().contains(QStringLiteral("Missing Rules"))) << "the server's reason is kept";
    }
  }
  // The load failure is also logged, naming the missing rule set.
  const QString log = mLogLines.join(QLatin1Char('\n'));
  EXPECT_TRUE(log.contains(QStringLiteral("Missing Rules")) && log.contains(QStringLiteral("could not be loaded")))
      << log.toStdString();
}

// ---- expression functions ----

TEST_F(DECoreTest, LookupUserLoginAndStreetExists) {
  mCore->LoginUser();
  mCore->LoadLookups();
  // Adds the core's functions, Lookup among them, to the entry-field list used by Parse.
  mCore->RegisterExprFuncs(mCore->EntryFieldsFuncList());
  // A test function that evaluates to a null string, so StreetExists can be tried on a null
  // argument. The unary plus turns the capture-less lambda into a plain function pointer.
  mCore->UpdateLocFieldsFuncList().AddFunction(
      QStringLiteral("NullText"), QStringLiteral("TEST"),
      +[](TqvExprFunctionCall* aCall) {
        if (aCall->Action() == ExprAction::Validate) aCall->ValidateParams(QString());
        if (aCall->Action() == ExprAction::Evaluate) aCall->SetExprValue(QString(), true, TqvExprType::Str);
      },
      TqvExprType::Str);

  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("Lookup(\"Severity\", \"1\")")), QStringLiteral("Fatal"));
  // The field name is matched without regard to case.
  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("Lookup(\"severity\", \"2\")")), QStringLiteral("Serious"));
  // A value with no lookup entry, or a field with none, evaluates to the value itself. RN exists
  // only under Weather, so it is returned unchanged.
  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("Lookup(\"Severity\", \"9\")")), QStringLiteral("9"));
  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("Lookup(\"NoSuchField\", \"RN\")")), QStringLiteral("RN"));
  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("UserLogin")), detest::kLogin);

  QString error;
  bool isNull = false;
  Evaluate(*mCore, QStringLiteral("StreetExists(\"Main St (Velmor,East)\")"), &isNull, &error);
  // Before any normalizer is loaded, StreetExists reports an error rather than a result.
  EXPECT_EQ(error, QStringLiteral("Normalizer not available"));

  // Loading the intersection normalizer also loads its street normalizer, which StreetExists uses.
  mCore->ReLoadIntersectionNormalizers(QStringLiteral("Velmor Intersections"), false, false);
  struct TCase {
    const char* Expression;
    bool Exists;
    bool IsNull;
  };
  const TCase cases[] = {
      {"StreetExists(\"Main St (Velmor,East)\")", true, false},
      {"StreetExists(\"Nowhere Rd (Velmor)\")", false, false},
      {"StreetExists(NullText)", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    auto value = Parse(*mCore, QString::fromUtf8(c.Expression));
    value->Eval();
    EXPECT_EQ(value->ErrorString(), QString());
    // A null argument gives a null result with no error, rather than false.
    EXPECT_EQ(value->IsNull(), c.IsNull);
    if (!c.IsNull) {
      EXPECT_EQ(value->GetExprBooleanIN(), c.Exists);
    }
  }
}

// ---- normalizers ----

TEST_F(DECoreTest, NormalizersReloadOnlyWhenTheirNamesChangeOrWhenForced) {
  mCore->LoginUser();
  struct TStep {
    const char* Name;
    QString Intersections;
    bool Force;
    // The number of LoadStreets requests, and equally of LoadAliases, expected for this step.
    int StreetLoads;  // LoadStreets (and LoadAliases) requests this step makes
  };
  // The first load fetches the streets. Repeating the same name fetches nothing. A new
  // intersection name fetches the streets again even though the street name stays the same, and a
  // forced reload fetches them again.
  const TStep steps[] = {
      {"FirstLoad", QStringLiteral("Velmor Intersections"), false, 1},
      {"SameNames", QStringLiteral("Velmor Intersections"), false, 0},
      {"OtherIntersectionsSameStreets", QStringLiteral("Other Intersections"), false, 1},
      {"Forced", QStringLiteral("Other Intersections"), true, 1},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    mServer->ClearRequests();
    // Kept so that the step can tell whether the street normalizer was replaced or reused.
    ThvNormalizeStreets* before = mCore->StreetNormalizer().get();
    mCore->ReLoadIntersectionNormalizers(step.Intersections, step.Force, false);
    EXPECT_EQ(Count(QStringLiteral("LoadStreets")), step.StreetLoads);
    EXPECT_EQ(Count(QStringLiteral("LoadAliases")), step.StreetLoads);
    EXPECT_EQ(mCore->StreetNormalizer().get() != before, step.StreetLoads == 1);
    EXPECT_EQ(mCore->IntersectionNormalizerName(), step.Intersections);
    EXPECT_EQ(mCore->StreetNormalizerName(), QStringLiteral("Velmor Streets"));
    ASSERT_NE(mCore->IntersectionNormalizer(), nullptr);
    // The intersection normalizer must use the street normalizer the core holds, not a copy of its
    // own.
    EXPECT_EQ(mCore->IntersectionNormalizer()->StreetsNormalizer(), mCore->StreetNormalizer().get());
    EXPECT_NE(mCore->StreetNormalizer()->FindStreet(QStringLiteral("Harbor Rd (Velmor)")), nullptr);
  }

  // Expiring asks the server about both definitions.
  mServer->ClearRequests();
  // With the expire flag set, the server's cached intersection and street definitions are expired,
  // in that order.
  mCore->ReLoadIntersectionNormalizers(QStringLiteral("Other Intersections"), false, true);
  QStringList expired;
  for (const TRecordedRequest& request : mServer->Requests())
    if (request.Function == QLatin1String("ExpirePSRattrCacheItem"))
      expired.append(request.Field(QStringLiteral("PSRattrType")) + QLatin1Char('/') + request.Field(QStringLiteral("PSRattr")));
  EXPECT_EQ(expired, QStringList({"normalize-intersections/Other Intersections", "normalize-streets/Velmor Streets"}));

  // Nodes reload every time, with the search "a".
  mServer->ClearRequests();
  // Unlike intersections, nodes are reloaded even when the name is unchanged, so two calls make
  // two LoadNodes requests.
  mCore->ReLoadNodeNormalizers(QStringLiteral("Velmor Nodes"), false, false);
  mCore->ReLoadNodeNormalizers(QStringLiteral("Velmor Nodes"), false, false);
  EXPECT_EQ(Count(QStringLiteral("LoadNodes")), 2);
  for (const TRecordedRequest& request : mServer->Requests())
    if (request.Function == QLatin1String("LoadNodes")) {
      EXPECT_EQ(request.Field(QStringLiteral("SearchString")), QStringLiteral("a"));
    }
  ASSERT_NE(mCore->NodeNormalizer(), nullptr);
  EXPECT_EQ(mCore->NodeNormalizerName(), QStringLiteral("Velmor Nodes"));
  int lowest = 0, highest = 0, count = 0;
  mCore->NodeNormalizer()->MinMaxCountLocationNumber(lowest, highest, count);
  // The sample's node list has 19 nodes.
  EXPECT_EQ(count, 19);
}

TEST_F(DECoreTest, AFailedStreetListKeepsTheLoadedNormalizers) {
  mCore->LoginUser();
  mCore->ReLoadIntersectionNormalizers(QStringLiteral("Velmor Intersections"), false, false);
  ThvNormalizeStreets* loaded = mCore->StreetNormalizer().get();
  // The streets are requested but the aliases fail, so the reload cannot finish.
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Streets unavailable"), 0, QStringLiteral("LoadAliases")});
  EXPECT_THROW(mCore->ReLoadIntersectionNormalizers(QStringLiteral("Other Intersections"), false, false), EDECore);
  // The earlier street normalizer and intersection name are kept. Because the name did not change,
  // the next try with the new name is not treated as a repeat.
  EXPECT_EQ(mCore->StreetNormalizer().get(), loaded);
  EXPECT_EQ(mCore->IntersectionNormalizerName(), QStringLiteral("Velmor Intersections"));
  // The next try with the new name is not skipped.
  mServer->SetFault({});
  mServer->ClearRequests();
  mCore->ReLoadIntersectionNormalizers(QStringLiteral("Other Intersections"), false, false);
  EXPECT_EQ(Count(QStringLiteral("LoadStreets")), 1);
}

// ---- lifecycle ----

TEST_F(DECoreTest, LogoutFreesTheSessionAndANewLoginStartsAfresh) {
  mCore->LoginUser();
  mCore->LoadLookups();
  mCore->ReLoadIntersectionNormalizers(QStringLiteral("Velmor Intersections"), false, false);
  mCore->ReLoadNodeNormalizers(QStringLiteral("Velmor Nodes"), false, false);
  mCore->Config().DEDefName = QStringLiteral("Alpha");
  mCore->LoadDef();
  // The addresses of all five lists are kept so that, after logging in again, the test can check
  // the core reuses the same list objects.
  TqvExprFunctionList* const lists[] = {&mCore->SysFuncList(), &mCore->EntryFieldsFuncList(),
                                        &mCore->EntryControlsFuncList(), &mCore->UpdateLocFieldsFuncList(),
                                        &mCore->UpdateLocControlsFuncList()};
  mCore->DEDef()->RegisterEntryFields(mCore->EntryFieldsFuncList());
  mCore->DEDef()->RegisterUpdateLocs(mCore->UpdateLocFieldsFuncList());

  mCore->LogoutUser();
  EXPECT_TRUE(mCore->Handle().isEmpty());
  EXPECT_TRUE(mServer->OpenHandles().isEmpty());
  EXPECT_EQ(mCore->Lookups(), nullptr);
  EXPECT_EQ(mCore->StreetNormalizer(), nullptr);
  EXPECT_EQ(mCore->IntersectionNormalizer(), nullptr);
  EXPECT_EQ(mCore->NodeNormalizer(), nullptr);
  EXPECT_TRUE(mCore->StreetNormalizerName().isEmpty());
  EXPECT_TRUE(mCore->IntersectionNormalizerName().isEmpty());
  EXPECT_TRUE(mCore->NodeNormalizerName().isEmpty());
  EXPECT_EQ(mCore->DEDef(), nullptr);
  EXPECT_EQ(mCore->Environment(), nullptr);
  EXPECT_EQ(mCore->LocaleInfo(), nullptr);
  // Logout also forgets the password, so a new login needs it to be set again.
  EXPECT_TRUE(mCore->Settings().Password.isEmpty());
  // Every function list is emptied, including the ones filled by the definition's own
  // registration.
  for (TqvExprFunctionList* list : lists) EXPECT_TRUE(list->UnsortedList().empty()) << list->Name().toStdString();

  // Another user on the same core: the same lists, a fresh environment and
  // a UserLogin that names the new user.
  mCore->Settings().User = kOtherLogin;
  mCore->Settings().Password = kOtherPassword;
  mCore->LoginUser();
  const TqvExprFunctionList* const again[] = {&mCore->SysFuncList(), &mCore->EntryFieldsFuncList(),
                                              &mCore->EntryControlsFuncList(), &mCore->UpdateLocFieldsFuncList(),
                                              &mCore->UpdateLocControlsFuncList()};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(again[i], lists[i]);
  EXPECT_NE(mCore->Environment(), nullptr);
  // After a fresh login the system list holds exactly one function.
  EXPECT_EQ(mCore->SysFuncList().UnsortedList().size(), 1u);
  EXPECT_EQ(Evaluate(*mCore, QStringLiteral("UserLogin")), kOtherLogin);
}

TEST_F(DECoreTest, DefinitionRoundsLeaveOnlyTheCurrentDefinitionsFunctions) {
  mCore->LoginUser();
  for (int round = 0; round < 6; ++round) {
    // Even rounds load Alpha and odd rounds load Beta; round 5 ends on Beta.
    mCore->Config().DEDefName = round % 2 == 0 ? QStringLiteral("Alpha") : QStringLiteral("Beta");
    mCore->LoadDef();
    mCore->DEDef()->RegisterEntryFields(mCore->EntryFieldsFuncList());
    mCore->RegisterExprFuncs(mCore->EntryFieldsFuncList());
    mCore->DEDef()->RegisterUpdateLocs(mCore->UpdateLocFieldsFuncList());
    // ClearDef runs after rounds 1 and 3 only; in the other rounds LoadDef replaces the previous
    // definition directly.
    if (round == 1 || round == 3) mCore->ClearDef();
  }
  // Beta: one entry field (RawText and Value) and the core's two functions.
  EXPECT_EQ(mCore->EntryFieldsFuncList().UnsortedList().size(), 4u);
  EXPECT_EQ(mCore->UpdateLocFieldsFuncList().UnsortedList().size(), 2u);
  EXPECT_NE(mCore->EntryFieldsFuncList().GetFunctionByName(QStringLiteral("A.RawText")), nullptr);
  // B exists only in Alpha, so its functions must be gone after the final Beta round.
  EXPECT_EQ(mCore->EntryFieldsFuncList().GetFunctionByName(QStringLiteral("B.RawText")), nullptr);
}

TEST_F(DECoreTest, DestroyingALoggedInCoreAfterTheServerStoppedLogsTheFailedLogout) {
  mCore->LoginUser();
  mCore->LoadLookups();
  mServer->Stop();
  // With the server gone, logout fails, but the destructor must not throw; it logs the failure
  // instead.
  EXPECT_NO_THROW(mCore.reset());
  EXPECT_TRUE(mLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("Logout while closing failed")))
      << mLogLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DECoreTest, ARefusedLogoutRaisesAndKeepsTheSession) {
  mCore->LoginUser();
  mCore->LoadLookups();
  const QString handle = mCore->Handle();
  mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Busy"), 0, QStringLiteral("Logout")});
  try {
    mCore->LogoutUser();
    ADD_FAILURE() << "no error";
  } catch (const EDECore& e) {
    EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Logout Failed: Busy")));
  }
  // A refused logout changes nothing: the handle, lookups and password all stay.
  EXPECT_EQ(mCore->Handle(), handle);
  EXPECT_NE(mCore->Lookups(), nullptr);
  EXPECT_FALSE(mCore->Settings().Password.isEmpty());
  // The fault is cleared so that TearDown's destruction of the core can log out normally.
  mServer->SetFault({});
}

}  // namespace
