/*
 * Checks the project file format in both directions. A TProject goes out through ProjectToDocument
 * and TqvXmlDom::Save, and comes back through ProjectDefaultsFromDocument, ProjectPageNodes and
 * ProjectPageFromNode; the result must compare equal. Passwords, including those written inside
 * connection strings, must never reach the bytes in clear, while older files with clear or
 * undecryptable values still read. Invalid values fall back to defaults with a note, page content
 * that reading would lose raises EQueryScopeProject, and characters XML 1.0 cannot hold are
 * dropped on save with a note. Kept page nodes go back at their positions, and a stored file must
 * write back byte for byte apart from fresh ciphertexts.
 */
#include <workbench/QueryScopeProject.h>

#include <workbench/ConnectionParams.h>

#include "WorkbenchFixture.h"

#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>

#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// Fixture shared by every test below; it holds no state of its own, only two helpers that turn a
// project or an XML string into a loaded document.
class QueryScopeProjectTest : public ::testing::Test {
protected:
  // Runs before each test, ahead of any save or load, so every password element and sealed
  // connection string below is written and read with the same binding in place.
  void SetUp() override { BindEncryption(); }

  // Writes the project to a file and reads it back from the bytes.
  static std::pair<TProjectDefaults, std::vector<TProjectPage>> RoundTrip(const TProject& aProject,
                                                                         QByteArray* aBytes = nullptr) {
    // The file name is fixed, so each call relies on NewFolder for its own folder. Returning the
    // pages and defaults read back, not the TProject, is what lets callers compare them field by
    // field.
    const QString file = testenv::NewFolder(u"project"_s) + u"/p.qsas"_s;
    TqvXmlDom::Save(ProjectToDocument(aProject), file, false);
    // Callers that pass a buffer get the exact saved bytes. That is how the tests look for clear
    // secrets and sealed prefixes in what would land on disk.
    if (aBytes) *aBytes = ReadBytes(file);
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::Load(document, file, true);
    std::vector<TProjectPage> pages;
    // Pages are rebuilt one node at a time in document order, so pages[i] answers
    // project.Pages[i]; the defaults are read separately from the same document.
    for (const TqvXmlNode& node : ProjectPageNodes(document)) pages.push_back(ProjectPageFromNode(node));
    return {ProjectDefaultsFromDocument(document), pages};
  }

  // Builds a document straight from text, with no file in between, so a test can feed exactly the
  // elements an older or broken file would hold.
  static TqvXmlDocument Parse(const QString& aXml) {
    const TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, aXml);
    return document;
  }
};

TEST_F(QueryScopeProjectTest, EveryFieldRoundTripsAndNoPasswordIsClear) {
  TProject project;
  TProjectDefaults& d = project.Default;
  // The connection part uses designated initializers, but the remaining values are positional.
  // They follow the declaration order of TProjectDefaults, and a reordered struct would shift them
  // onto other fields of the same type without any compile error.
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
  // Each list holds one item at least, so the Parameter, ExportMod and Column element forms are
  // all written and read back in this round trip.
  page.Parameters = {u"name=Main;String"_s};
  page.ExportMods = {u"Street=upper"_s};
  page.ColumnWidths = {u"Street=120"_s, u"CrashDate=80"_s};
  // Holds a comma and quotes, so the round trip also shows this value comes back unchanged as one
  // string.
  page.SelectedCategories = u"Crashes,\"Street names\""_s;
  TProjectPage second;
  second.Name = u"Second"_s;
  project.Pages = {page, second};

  QByteArray bytes;
  // Structured bindings unpack the pair returned by RoundTrip; bytes receives the raw file
  // alongside the values.
  const auto [defaults, pages] = RoundTrip(project, &bytes);
  EXPECT_EQ(defaults, d);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], page);
  EXPECT_EQ(pages[1], second);
  // The file opens with the UTF-8 byte order mark EF BB BF, then the XML declaration.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml"));
  // Each secret is plain ASCII, so searching the raw bytes is enough to find any copy of it
  // written in clear.
  for (const char* secret : {"DefaultSecret1", "DefaultRoleSecret", "PageSecret22", "PageRoleSecret"})
    EXPECT_FALSE(bytes.contains(secret)) << secret;
}

// A connection string may hold its own password (ODBC Pwd=, OLE DB
// Password=, braced or quoted, inside Extended Properties): the file holds
// each encrypted as the Password element is, the rest of the string as it
// stands, and reading gives the string back whole. An older file's clear
// one reads as it stands and is encrypted by the next save; one that does
// not decrypt reads empty, as an unreadable Password element does.
TEST_F(QueryScopeProjectTest, AConnectionStringsOwnPasswordIsNeverWrittenInClear) {
  struct Case {
    const char* Name;
    QString ConnectionString;
    const char* Secret;
  };
  // Each Secret is a piece of the password that would show literally in the bytes if the password
  // were written as it stands: inside the braces past the escaped brace, after the doubled quote,
  // or within the nested driver string.
  const Case cases[] = {
      {"ODBC Pwd", u"Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=S3cretPwd-4711"_s, "S3cretPwd-4711"},
      {"braced, with ; and }", u"Driver={SQLite3};Database=/d/c.db;PWD={Se;cr}}et-1};Timeout=3"_s, "Se;cr"},
      {"OLE DB, quoted", u"Provider=SQLOLEDB;Data Source=db;User ID=bob;Password=\"Pa\"\"ss;word-2\""_s,
       "ss;word-2"},
      {"inside Extended Properties",
       u"Provider=MSDASQL;Extended Properties=\"Driver={SQLite3};Database=x;Pwd=Inner-Secret-3\""_s,
       "Inner-Secret-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TProject project;
    project.Default.Connection.ConnectionString = c.ConnectionString;
    TProjectPage page;
    page.Name = u"P"_s;
    // The default and the page carry the same string, so each case writes two sealed passwords.
    page.Connection.ConnectionString = c.ConnectionString;
    project.Pages = {page};
    QByteArray bytes;
    const auto [defaults, pages] = RoundTrip(project, &bytes);
    EXPECT_EQ(defaults.Connection.ConnectionString, c.ConnectionString);
    EXPECT_EQ(pages.at(0).Connection.ConnectionString, c.ConnectionString);
    EXPECT_FALSE(bytes.contains(c.Secret)) << bytes.toStdString();
    // Two prefixes, one for the Default element and one for the page, show that each embedded
    // password was sealed exactly once.
    EXPECT_EQ(bytes.count(kProjectSealedPrefix.toUtf8()), 2) << bytes.toStdString();
  }

  // An older file: the clear password reads as it stands; a sealed one that
  // does not decrypt leaves the item empty.
  const TqvXmlDocument older = Parse(
      u"<qvroot><Default><ConnectionString>Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711</ConnectionString></Default>"
      "<Pages><Page><Name>A</Name><ConnectionString>Driver={SQLite3};Pwd=qvenc1:bm90LWEtY2lwaGVy;Database=x"
      "</ConnectionString></Page></Pages></qvroot>"_s);
  TProject project;
  project.Default = ProjectDefaultsFromDocument(older);
  EXPECT_EQ(project.Default.Connection.ConnectionString, u"Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711"_s);
  project.Pages = {ProjectPageFromNode(ProjectPageNodes(older).at(0))};
  // The page's Pwd value carries the sealed form but does not decrypt, so only that value is
  // emptied. The key and the rest of the string stay, which gives "Pwd=;Database=x".
  EXPECT_EQ(project.Pages.at(0).Connection.ConnectionString, u"Driver={SQLite3};Pwd=;Database=x"_s);
  QByteArray bytes;
  // Saving what was read from the older file must seal the clear password that came in, yet
  // reading gives back the same full string.
  const auto [again, pages] = RoundTrip(project, &bytes);
  EXPECT_FALSE(bytes.contains("S3cretPwd-4711")) << bytes.toStdString();
  EXPECT_EQ(again.Connection.ConnectionString, u"Driver={SQLite3};Uid=bob;Pwd=S3cretPwd-4711"_s);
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
  // The Password element holds text that decrypts neither way, so it reads as empty and no error
  // is raised.
  EXPECT_EQ(d.Connection.Password, QString());
  EXPECT_EQ(d.Connection.RolePassword, u"plainrole"_s);
  // A stored width of 3 reads back as 10. The invalid case below gives 200 instead, so a number
  // that is too small and text that is not a number take different paths.
  EXPECT_EQ(d.ScratchPadPanelWidth, 10);
  // Only the first page node is read; the Name "  A  " comes back trimmed to "A".
  const TProjectPage page = ProjectPageFromNode(ProjectPageNodes(document).at(0));
  EXPECT_EQ(page.Name, u"A"_s);
  // The name PostgreSQLv14, the word static and the word Server read as the numbers 20, 2 and 2.
  // These are the same numbers the byte-for-byte test stores in numeric form.
  EXPECT_EQ(page.Connection.ServerType, 20);
  EXPECT_EQ(page.Connection.CursorType, 2);
  EXPECT_EQ(page.Connection.CursorLocation, 2);
  EXPECT_EQ(page.Connection.RolePassword, u"plainrole"_s);
  // A Column with no Width element reads as the entry "Id=0".
  EXPECT_EQ(page.ColumnWidths, QStringList{u"Id=0"_s});

  TProject project;
  project.Default = d;
  project.Pages = {page};
  QByteArray bytes;
  const auto [again, pages] = RoundTrip(project, &bytes);
  // The role password arrived in clear, yet once saved again it must be sealed, and it still reads
  // back the same.
  EXPECT_FALSE(bytes.contains("plainrole"));
  EXPECT_EQ(pages.at(0).Connection.RolePassword, u"plainrole"_s);
}

TEST_F(QueryScopeProjectTest, MissingElementsGiveTheDefaults) {
  // Every element is absent, so each field must come back equal to a default-constructed value;
  // the comparison uses the types' own operator==.
  const TqvXmlDocument document = Parse(u"<qvroot><Default/><Pages><Page/></Pages></qvroot>"_s);
  EXPECT_EQ(ProjectDefaultsFromDocument(document), TProjectDefaults());
  EXPECT_EQ(ProjectPageFromNode(ProjectPageNodes(document).at(0)), TProjectPage());
}

// A value that is not valid gives the element's default and one line
// saying so; a missing or empty element gives its default silently.
TEST_F(QueryScopeProjectTest, InvalidValuesGiveTheirDefaultsWithANote) {
  const struct {
    const char* element;
    std::function<bool(const TProjectPage&)> isDefault;
    const char* note;  // "" when nothing is said
  } cases[] = {
      {"<ServerType>Informix</ServerType>", [](auto& p) { return p.Connection.ServerType == 0; },
       "ServerType \"Informix\" is not a valid value"},
      {"<ServerType>23</ServerType>", [](auto& p) { return p.Connection.ServerType == 0; },
       "ServerType \"23\" is not a valid value"},
      {"<CursorType>Sideways</CursorType>", [](auto& p) { return p.Connection.CursorType == 1; },
       "CursorType \"Sideways\" is not a valid value; Firehose is used."},
      {"<CursorType>0</CursorType>", [](auto& p) { return p.Connection.CursorType == 1; },
       "CursorType \"0\" is not a valid value; Firehose is used."},
      {"<CursorLocation>-1</CursorLocation>", [](auto& p) { return p.Connection.CursorLocation == 1; },
       "CursorLocation \"-1\" is not a valid value; Client is used."},
      {"<Timeout>soon</Timeout>", [](auto& p) { return p.Connection.Timeout == 30; },
       "Timeout \"soon\" is not a valid value; 30 is used."},
      {"<UseTransactions>perhaps</UseTransactions>", [](auto& p) { return p.Connection.UseTransactions; },
       "UseTransactions \"perhaps\" is not a valid value; True is used."},
      {"<TablesOnly>2x</TablesOnly>", [](auto& p) { return p.TablesOnly; },
       "TablesOnly \"2x\" is not a valid value; True is used."},
      {"<BottomDataPanel>tall</BottomDataPanel>", [](auto& p) { return p.BottomDataPanel == -1; },
       "BottomDataPanel \"tall\" is not a valid value; the tab's own size is used."},
      {"<CursorType>static</CursorType>", [](auto& p) { return p.Connection.CursorType == 2; }, ""},
      {"<Timeout>$1E</Timeout>", [](auto& p) { return p.Connection.Timeout == 30; }, ""},
      {"<Locked>  </Locked>", [](auto& p) { return !p.Locked; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const TqvXmlDocument document =
        Parse(u"<qvroot><Pages><Page><Name>Bad</Name>"_s + QString::fromUtf8(c.element) + u"</Page></Pages></qvroot>"_s);
    QStringList notes;
    // Passing a notes list makes the reader report fallbacks instead of staying silent; the
    // earlier tests pass none.
    const TProjectPage page = ProjectPageFromNode(ProjectPageNodes(document).at(0), &notes);
    EXPECT_TRUE(c.isDefault(page));
    // An empty note, whose first character is the terminator, means the value was accepted or
    // treated as missing, so nothing may be said.
    if (*c.note == 0) {
      EXPECT_EQ(notes, QStringList());
    } else {
      ASSERT_EQ(notes.size(), 1);
      // Notes carry the page name first, and only their beginning is compared, so a message may go
      // on after the quoted text.
      EXPECT_TRUE(notes[0].startsWith(u"Page \"Bad\": "_s + QString::fromUtf8(c.note))) << notes[0].toStdString();
    }
  }
  QStringList notes;
  // Defaults report with the prefix "Project defaults:" rather than a page name, and an unreadable
  // width gives 200.
  const TProjectDefaults defaults = ProjectDefaultsFromDocument(
      Parse(u"<qvroot><Default><ScratchPadPanelWidth>wide</ScratchPadPanelWidth></Default></qvroot>"_s), &notes);
  EXPECT_EQ(defaults.ScratchPadPanelWidth, 200);
  EXPECT_EQ(notes, QStringList{u"Project defaults: ScratchPadPanelWidth \"wide\" is not a valid value; 200 is used."_s});
}

// A page whose lists hold what reading them would drop cannot be read: the
// error names the page and what is wrong.
TEST_F(QueryScopeProjectTest, PagesThatWouldLoseContentCannotBeRead) {
  // Each content is something ProjectPageFromNode would have to drop or flatten: loose text, a
  // wrongly named child, or nested markup. problem is the start of the explanation expected.
  const struct {
    const char* content;
    const char* problem;
  } cases[] = {
      {"<QueryLines>SELECT 1</QueryLines>", "QueryLines holds text outside its QueryLine elements"},
      {"<QueryLines><Line>SELECT 1</Line></QueryLines>", "QueryLines holds an element Line where only QueryLine"},
      {"<QueryLines><QueryLine>a<b>c</b></QueryLine></QueryLines>", "QueryLines holds a QueryLine element holding an element b"},
      {"<Parameters><![CDATA[x=1]]></Parameters>", "Parameters holds text outside its Parameter elements"},
      {"<Columns><Column Name=\"Id\">80</Column></Columns>", "Columns holds a Column element holding text outside its Width element"},
      {"<Columns><Column Name=\"Id\"><Width><w/></Width></Column></Columns>", "Columns holds a Column element holding an element Width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const TqvXmlDocument document = Parse(u"<qvroot><Pages><Page><Name>Odd</Name>"_s +
                                          QString::fromUtf8(c.content) + u"</Page></Pages></qvroot>"_s);
    try {
      ProjectPageFromNode(ProjectPageNodes(document).at(0));
      // Reached only when no exception was thrown. Any exception of another type leaves the test
      // uncaught and fails it too.
      ADD_FAILURE() << "read";
    } catch (const EQueryScopeProject& error) {
      const QString text = ExceptionSimpleFormat(&error, false);
      // The message must carry the page name and the reason together, so a user can tell which
      // page of a larger file is at fault.
      EXPECT_TRUE(text.contains(u"Page \"Odd\" cannot be read: "_s + QString::fromUtf8(c.problem))) << text.toStdString();
    }
  }
  // Blanks between items, comments and a Column's Width are what the
  // program writes or leaves alone.
  const TqvXmlDocument fine = Parse(
      u"<qvroot><Pages><Page><QueryLines>\n  <QueryLine>a</QueryLine><!-- c -->\n</QueryLines>"
      "<Columns><Column Name=\"Id\"> <Width>80</Width> </Column></Columns></Page></Pages></qvroot>"_s);
  const TProjectPage page = ProjectPageFromNode(ProjectPageNodes(fine).at(0));
  EXPECT_EQ(page.QueryLines, QStringList{u"a"_s});
  EXPECT_EQ(page.ColumnWidths, QStringList{u"Id=80"_s});
}

TEST_F(QueryScopeProjectTest, OnlyAQvrootDocumentIsAProject) {
  // A root element named qvroot with no namespace is enough to pass.
  EXPECT_NO_THROW(CheckProjectDocument(Parse(u"<qvroot/>"_s)));
  // A different root name and a qvroot in a namespace both fail; so does a document that has no
  // root at all.
  for (const QString& xml : {u"<Settings><Pages/></Settings>"_s, u"<x:qvroot xmlns:x=\"urn:x\"/>"_s}) {
    SCOPED_TRACE(xml.toStdString());
    EXPECT_THROW(CheckProjectDocument(Parse(xml)), EQueryScopeProject);
  }
  EXPECT_THROW(CheckProjectDocument(TqvXmlDom::createDocument()), EQueryScopeProject);
}

// What XML 1.0 cannot hold is left out of a text, the rest kept; a save
// names each text that lost some, by page.
TEST_F(QueryScopeProjectTest, TextsLoseOnlyWhatXmlCannotHold) {
  // stored is what XmlStorableText keeps; dropped lists each removed code point in order. Tab, CR
  // and LF stay, as do characters outside the Basic Multilingual Plane and U+FFFD. Other control
  // characters, U+FFFE, U+FFFF and unpaired surrogates go, which follows the XML 1.0 Char
  // production.
  const struct {
    QString text;
    QString stored;
    QList<char32_t> dropped;
  } cases[] = {
      {u"plain"_s, u"plain"_s, {}},
      {u"a"_s + QChar(0) + u"b"_s, u"ab"_s, {0}},
      {u"\t\r\n kept"_s, u"\t\r\n kept"_s, {}},
      {u"\x01\x08\x0B\x0C\x1F x"_s, u" x"_s, {1, 8, 11, 12, 31}},
      {u"\U0001F600 \uFFFD"_s, u"\U0001F600 \uFFFD"_s, {}},
      {QString(QChar(0xFFFE)) + QChar(0xFFFF) + u"z"_s, u"z"_s, {0xFFFE, 0xFFFF}},
      {QString(QChar(0xD800)) + u"y"_s + QChar(0xDC00), u"y"_s, {0xD800, 0xDC00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    QList<char32_t> dropped;
    EXPECT_EQ(XmlStorableText(c.text, &dropped), c.stored);
    EXPECT_EQ(dropped, c.dropped);
  }

  TProject project;
  // U+0001 in the scratch pad yields a note with page -1, which stands for the project defaults.
  project.Default.ScratchPad = u"pad"_s + QChar(1);
  TProjectPage clean, dirty;
  clean.Name = u"Clean"_s;
  dirty.Name = u"Dirty"_s;
  dirty.QueryLines = {u"SELECT 1"_s, u"-- \x07 bell"_s, QChar(0) + u"SELECT 2"_s};
  project.Pages = {clean, dirty};
  std::vector<TProjectWriteNote> notes;
  const QString file = testenv::NewFolder(u"notes"_s) + u"/p.qsas"_s;
  TqvXmlDom::Save(ProjectToDocument(project, &notes), file, false);
  QStringList texts;
  for (const TProjectWriteNote& note : notes) texts.append(QString::number(note.Page) + u' ' + note.Text);
  EXPECT_EQ(texts, (QStringList{
                       u"-1 The scratch pad holds characters a project file cannot hold (U+0001); it is saved without them, the rest of it as it is."_s,
                       u"1 Line 2 of the SQL holds characters a project file cannot hold (U+0007); it is saved without them, the rest of it as it is."_s,
                       u"1 Line 3 of the SQL holds characters a project file cannot hold (U+0000); it is saved without them, the rest of it as it is."_s}));
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file, true);
  // The dropped characters are gone and nothing else changes. "-- \x07 bell" keeps both of its
  // blanks, which gives "--  bell".
  EXPECT_EQ(ProjectPageFromNode(ProjectPageNodes(document).at(1)).QueryLines,
            (QStringList{u"SELECT 1"_s, u"--  bell"_s, u"SELECT 2"_s}));
  EXPECT_EQ(ProjectDefaultsFromDocument(document).ScratchPad, u"pad"_s);
}

// Pages kept as a file held them go back at their places, unchanged.
TEST_F(QueryScopeProjectTest, KeptPagesAreWrittenBackWhereTheyStood) {
  // The first source page holds loose text that ProjectPageFromNode would reject as a page, so
  // writing it back shows kept nodes are copied and never read again.
  const TqvXmlDocument source =
      Parse(u"<qvroot><Pages><Page n=\"1\"><QueryLines>x</QueryLines></Page><Page n=\"2\"/></Pages></qvroot>"_s);
  const std::vector<TqvXmlNode> nodes = ProjectPageNodes(source);
  TProject project;
  TProjectPage a, b;
  a.Name = u"A"_s;
  b.Name = u"B"_s;
  project.Pages = {a, b};
  // Each kept node goes in before the page at its index, whatever order the list is given in.
  // Index 0 lands before A and index 1 before B; index 5 is past the end and lands last. That
  // gives 1, A, 2, B, 2, and the same node may appear twice.
  project.KeptPages = {{5, nodes[1]}, {0, nodes[0]}, {1, nodes[1]}};
  const TqvXmlDocument written = ProjectToDocument(project);
  QStringList order;
  for (const TqvXmlNode& page : ProjectPageNodes(written)) {
    const QString n = TqvXmlDom::ElementAttribute(page, u"n"_s);
    // Kept pages are known by their n attribute, written pages by their Name, so one list shows
    // the merged order.
    order.append(n.isEmpty() ? TqvXmlDom::selectString(page, u"Name"_s) : n);
  }
  EXPECT_EQ(order, (QStringList{u"1"_s, u"A"_s, u"2"_s, u"B"_s, u"2"_s}));
  // The kept node keeps its exact markup, loose text and all.
  EXPECT_EQ(TqvXmlDom::NodeXML(ProjectPageNodes(written).at(0), false),
            u"<Page n=\"1\"><QueryLines>x</QueryLines></Page>"_s);
}

// A stored project, read and written back, gives the same bytes: element
// names, their order, the Boolean and number forms and the Column
// attribute are the file format other copies of the program read.
TEST_F(QueryScopeProjectTest, AStoredProjectWritesBackByteForByte) {
  // Both ciphertexts are made up front and each fills two places, Default and Page, so the file
  // holds four password elements.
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
  // The expected bytes are the byte order mark, the declaration with a newline, the single-line
  // document, and one trailing newline. Any change to these is a change to the format.
  const QByteArray stored = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml.toUtf8() + '\n';
  const QString folder = testenv::NewFolder(u"stored"_s);
  // Written raw with QFile rather than through Save, so the input is byte-exact and does not
  // depend on the writer under test.
  QFile file(folder + u"/stored.qsas"_s);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(stored);
  file.close();

  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file.fileName(), true);
  TProject project;
  project.Default = ProjectDefaultsFromDocument(document);
  for (const TqvXmlNode& node : ProjectPageNodes(document)) project.Pages.push_back(ProjectPageFromNode(node));
  // Stops before writing if the file did not yield exactly one page, since the byte comparison
  // would then say nothing useful.
  ASSERT_EQ(project.Pages.size(), 1u);
  const QString written = folder + u"/written.qsas"_s;
  TqvXmlDom::Save(ProjectToDocument(project), written, false);
  // Encryption draws a fresh salt each time: the password elements hold
  // new ciphertexts of the same secrets, and every other byte is the same.
  QString again = QString::fromUtf8(ReadBytes(written));
  // Matches Password and RolePassword alike, in document order, so the four decrypted secrets run
  // Default first and then the Page.
  const QRegularExpression cipher(u"<(Password|RolePassword)>([^<]*)</"_s);
  QStringList secrets;
  for (const QRegularExpressionMatch& match : cipher.globalMatch(again))
    secrets << TqvEncrypt::DeCrypt(match.captured(2));
  EXPECT_EQ(secrets, (QStringList{u"StoredSecret"_s, u"StoredRoleSecret"_s, u"StoredSecret"_s, u"StoredRoleSecret"_s}));
  // Each ciphertext becomes x in both texts, so the comparison covers only element names, their
  // order, and the value forms.
  again.replace(cipher, u"<\\1>x</"_s);
  // Compared as text: a difference shows where it is.
  EXPECT_EQ(again.toUtf8().toStdString(), QString::fromUtf8(stored).replace(cipher, u"<\\1>x</"_s).toUtf8().toStdString());
}

}  // namespace
