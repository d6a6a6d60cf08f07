#include <workbench/QueryScopeProject.h>

#include "WorkbenchFixture.h"

#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class QueryScopeProjectTest : public ::testing::Test {
protected:
  void SetUp() override { BindEncryption(); }

  // Writes the project to a file and reads it back from the bytes.
  static std::pair<TProjectDefaults, std::vector<TProjectPage>> RoundTrip(const TProject& aProject,
                                                                         QByteArray* aBytes = nullptr) {
    const QString file = testenv::NewFolder(u"project"_s) + u"/p.qsas"_s;
    TqvXmlDom::Save(ProjectToDocument(aProject), file, false);
    if (aBytes) *aBytes = ReadBytes(file);
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, file, true);
    std::vector<TProjectPage> pages;
    for (const TqvXmlNode& node : ProjectPageNodes(document)) pages.push_back(ProjectPageFromNode(node));
    return {ProjectDefaultsFromDocument(document), pages};
  }

  static TqvXmlDocument Parse(const QString& aXml) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, aXml);
    return document;
  }
};

TEST_F(QueryScopeProjectTest, EveryFieldRoundTripsAndNoPasswordIsClear) {
  TProject project;
  TProjectDefaults& d = project.Default;
  d = {{.ConnectionString = u"Driver={SQLite3};Database=/d/c.db"_s, .Login = u"ann"_s,
        .Password = u"DefaultSecret1"_s, .Role = u"analyst"_s, .RolePassword = u"DefaultRoleSecret"_s,
        .Timeout = 45, .UseTransactions = false},
       u"  note one\n  note two\n"_s, 333, false, false, true, false,
       false, false, false, true, u"Crashes"_s, u"str"_s, u"Second"_s};
  TProjectPage page;
  page.Name = u"Orders & more"_s;
  page.BottomDataPanel = 250;
  page.InfoMemoPanel = 90;
  page.TableListPanel = 180;
  page.Connection.ConnectionString = u"Driver={PostgreSQL Unicode};Server=db"_s;
  page.Connection.ServerType = 20;
  page.Connection.CursorType = 2;
  page.Connection.CursorLocation = 2;
  page.Connection.Login = u"bob"_s;
  page.Connection.Password = u"PageSecret22"_s;
  page.Connection.Role = u"reader"_s;
  page.Connection.RolePassword = u"PageRoleSecret"_s;
  page.Connection.Timeout = 120;
  page.Connection.UseTransactions = false;
  page.Sort = u"CrashDate DESC"_s;
  page.EditMode = true;
  page.Locked = true;
  page.SkipGrid = true;
  page.PrefixEd = u"cr"_s;
  page.PrefixSearchActive = true;
  page.SchemaFilter = u"public"_s;
  page.TablesOnly = false;
  page.SortTables = false;
  page.SortFields = true;
  page.FindColumn = u"Street"_s;
  page.FindText = u"MAIN"_s;
  page.SyntaxHighlight = false;
  page.StripComments = false;
  page.SendAsSingleCommand = true;
  // What the user wrote, blanks included: a line of blanks only too.
  page.QueryLines = {u"SELECT *"_s, u"  FROM crashes  "_s, QString(), u"   "_s, u"\tWHERE x = ' a '"_s, u" \t"_s};
  page.Parameters = {u"name=Main;String"_s};
  page.ExportMods = {u"Street=upper"_s};
  page.ColumnWidths = {u"Street=120"_s, u"CrashDate=80"_s};
  page.SelectedCategories = u"Crashes,\"Street names\""_s;
  TProjectPage second;
  second.Name = u"Second"_s;
  project.Pages = {page, second};

  QByteArray bytes;
  const auto [defaults, pages] = RoundTrip(project, &bytes);
  EXPECT_EQ(defaults, d);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], page);
  EXPECT_EQ(pages[1], second);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
  for (const char* secret : {"DefaultSecret1", "DefaultRoleSecret", "PageSecret22", "PageRoleSecret"})
    EXPECT_FALSE(bytes.contains(secret)) << secret;
}

// Older files: a role password in the clear is taken as it stands (and
// written encrypted next time); a password neither decryption reads is
// empty; types written as names resolve; a narrow scratch pad widens.
TEST_F(QueryScopeProjectTest, OlderFilesRead) {
  const TqvXmlDocument document = Parse(
      u"<qvroot><Default><Password>not-a-cipher</Password><RolePassword>plainrole</RolePassword>"
      "<ScratchPadPanelWidth>3</ScratchPadPanelWidth></Default><Pages><Page><Name>  A  </Name>"
      "<ServerType>PostgreSQLv14</ServerType><CursorType>static</CursorType>"
      "<CursorLocation>Server</CursorLocation><RolePassword>plainrole</RolePassword>"
      "<Columns><Column Name=\"Id\"/></Columns></Page></Pages></qvroot>"_s);
  const TProjectDefaults d = ProjectDefaultsFromDocument(document);
  EXPECT_EQ(d.Connection.Password, QString());
  EXPECT_EQ(d.Connection.RolePassword, u"plainrole"_s);
  EXPECT_EQ(d.ScratchPadPanelWidth, 10);
  const TProjectPage page = ProjectPageFromNode(ProjectPageNodes(document).at(0));
  EXPECT_EQ(page.Name, u"A"_s);
  EXPECT_EQ(page.Connection.ServerType, 20);
  EXPECT_EQ(page.Connection.CursorType, 2);
  EXPECT_EQ(page.Connection.CursorLocation, 2);
  EXPECT_EQ(page.Connection.RolePassword, u"plainrole"_s);
  EXPECT_EQ(page.ColumnWidths, QStringList{u"Id=0"_s});

  TProject project;
  project.Default = d;
  project.Pages = {page};
  QByteArray bytes;
  const auto [again, pages] = RoundTrip(project, &bytes);
  EXPECT_FALSE(bytes.contains("plainrole"));
  EXPECT_EQ(pages.at(0).Connection.RolePassword, u"plainrole"_s);
}

TEST_F(QueryScopeProjectTest, MissingElementsGiveTheDefaults) {
  const TqvXmlDocument document = Parse(u"<qvroot><Default/><Pages><Page/></Pages></qvroot>"_s);
  EXPECT_EQ(ProjectDefaultsFromDocument(document), TProjectDefaults());
  EXPECT_EQ(ProjectPageFromNode(ProjectPageNodes(document).at(0)), TProjectPage());
}

TEST_F(QueryScopeProjectTest, UnknownTypesMakeThePageUnreadable) {
  for (const QString& element : {u"<ServerType>Informix</ServerType>"_s, u"<ServerType>23</ServerType>"_s,
                                 u"<CursorType>Dynamic</CursorType>"_s, u"<CursorLocation>0</CursorLocation>"_s}) {
    SCOPED_TRACE(element.toStdString());
    const TqvXmlDocument document =
        Parse(u"<qvroot><Pages><Page><Name>Bad</Name>"_s + element + u"</Page></Pages></qvroot>"_s);
    try {
      ProjectPageFromNode(ProjectPageNodes(document).at(0));
      ADD_FAILURE() << "no error";
    } catch (const EQueryScopeProject& error) {
      const QString text = ExceptionSimpleFormat(&error, false);
      EXPECT_TRUE(text.contains(u"Page \"Bad\""_s)) << text.toStdString();
    }
  }
}

// A stored project, read and written back, gives the same bytes: element
// names, their order, the Boolean and number forms and the Column
// attribute are the file format other copies of the program read.
TEST_F(QueryScopeProjectTest, AStoredProjectWritesBackByteForByte) {
  const QString secret = TqvEncrypt::EnCrypt(u"StoredSecret"_s);
  const QString roleSecret = TqvEncrypt::EnCrypt(u"StoredRoleSecret"_s);
  const QString xml =
      u"<qvroot><Default><ConnectionString>Driver={SQLite3};Database=/d/c.db</ConnectionString>"
      "<Login>ann</Login><Password>%1</Password><Role>analyst</Role><RolePassword>%2</RolePassword>"
      "<Timeout>45</Timeout><UseTransactions>False</UseTransactions><ScratchPad>  note</ScratchPad>"
      "<ScratchPadPanelWidth>333</ScratchPadPanelWidth><ShowBasicQueryInfo>False</ShowBasicQueryInfo>"
      "<ShowQueryStatsInfo>True</ShowQueryStatsInfo><ShowQueryDebugInfo>True</ShowQueryDebugInfo>"
      "<PlayMediaFile>False</PlayMediaFile><MultiLineTabs>False</MultiLineTabs>"
      "<SyntaxHighlight>True</SyntaxHighlight><StripComments>False</StripComments>"
      "<SendAsSingleCommand>True</SendAsSingleCommand><ShowCategory>Crashes</ShowCategory>"
      "<TabFilter>str</TabFilter><ActiveTab>Orders</ActiveTab></Default>"
      "<Pages><Page><Name>Orders</Name><BottomDataPanel>250</BottomDataPanel>"
      "<InfoMemoPanel>90</InfoMemoPanel><TableListPanel>180</TableListPanel>"
      "<ConnectionString>Driver={PostgreSQL Unicode};Server=db</ConnectionString>"
      "<ServerType>20</ServerType><CursorType>2</CursorType><CursorLocation>2</CursorLocation>"
      "<Login>bob</Login><Password>%1</Password><Role>reader</Role><RolePassword>%2</RolePassword>"
      "<Timeout>120</Timeout><UseTransactions>True</UseTransactions><Sort>CrashDate DESC</Sort>"
      "<EditMode>True</EditMode><Locked>False</Locked><SkipGrid>True</SkipGrid><PrefixEd>cr</PrefixEd>"
      "<PrefixSearchActive>True</PrefixSearchActive><SchemaFilter>public</SchemaFilter>"
      "<TablesOnly>False</TablesOnly><SortTables>True</SortTables><SortFields>True</SortFields>"
      "<FindColumn>Street</FindColumn><FindText>MAIN</FindText><SyntaxHighlight>False</SyntaxHighlight>"
      "<StripComments>True</StripComments><SendAsSingleCommand>False</SendAsSingleCommand>"
      "<QueryLines><QueryLine>SELECT *</QueryLine><QueryLine>  FROM crashes</QueryLine></QueryLines>"
      "<Parameters><Parameter>name=Main;String</Parameter></Parameters>"
      "<ExportMods><ExportMod>Street=upper</ExportMod></ExportMods>"
      "<Columns><Column Name=\"Street\"><Width>120</Width></Column></Columns>"
      "<SelectedCategories>Crashes</SelectedCategories></Page></Pages></qvroot>"_s.arg(secret, roleSecret);
  const QByteArray stored = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml.toUtf8() + '\n';
  const QString folder = testenv::NewFolder(u"stored"_s);
  QFile file(folder + u"/stored.qsas"_s);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(stored);
  file.close();

  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file.fileName(), true);
  TProject project;
  project.Default = ProjectDefaultsFromDocument(document);
  for (const TqvXmlNode& node : ProjectPageNodes(document)) project.Pages.push_back(ProjectPageFromNode(node));
  ASSERT_EQ(project.Pages.size(), 1u);
  const QString written = folder + u"/written.qsas"_s;
  TqvXmlDom::Save(ProjectToDocument(project), written, false);
  // Encryption draws a fresh salt each time: the password elements hold
  // new ciphertexts of the same secrets, and every other byte is the same.
  QString again = QString::fromUtf8(ReadBytes(written));
  const QRegularExpression cipher(u"<(Password|RolePassword)>([^<]*)</"_s);
  QStringList secrets;
  for (const QRegularExpressionMatch& match : cipher.globalMatch(again))
    secrets << TqvEncrypt::DeCrypt(match.captured(2));
  EXPECT_EQ(secrets, (QStringList{u"StoredSecret"_s, u"StoredRoleSecret"_s, u"StoredSecret"_s, u"StoredRoleSecret"_s}));
  again.replace(cipher, u"<\\1>x</"_s);
  // Compared as text: a difference shows where it is.
  EXPECT_EQ(again.toUtf8().toStdString(), QString::fromUtf8(stored).replace(cipher, u"<\\1>x</"_s).toUtf8().toStdString());
}

}  // namespace
