// The large-lookup and node controls on the sample's crash report: the
// server search behind the "&Lookup" button, the exact-code label, the node
// search built from the streets and its single pick.

#include <dataentry/ui/DELargeLookupControls.h>

#include "DEStreetTestSupport.h"

#include <dataentry/ui/DEStreetControls.h>
#include <foundation/qvExceptionsUtil.h>

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture over the street-controls fixture. SetUp writes the crash report and fetches the node,
// primary-street and cross-street controls by field name. Because the fetches are checked with
// ASSERT in SetUp, a missing control stops the test before its body runs, so the three members are
// never null inside a test.
class DELargeLookupControlsTest : public detest::StreetControlsFixture {
protected:
  void SetUp() override {
    StreetControlsFixture::SetUp();
    WriteCrashReport();
    mNode = Control<TDEControlNode>(QStringLiteral("NodeNumber"));
    mPrimary = Control<TDEPrimaryStreetControl>(QStringLiteral("PrimaryStreet"));
    mCross = Control<TDECrossStreetControl>(QStringLiteral("CrossStreet"));
    ASSERT_NE(mNode, nullptr);
    ASSERT_NE(mPrimary, nullptr);
    ASSERT_NE(mCross, nullptr);
  }
  // Every LoadLookupsM request the server has recorded so far. Tests take its size before an
  // action and compare it afterwards, which counts only the requests that action sent.
  QList<fakeserver::TRecordedRequest> Lookups() const { return Requests(QStringLiteral("LoadLookupsM")); }
  // The last search (label refreshes ask for "[code]").
  QString LastSearch() const {
    const auto lookups = Lookups();
    // Walks from the last recorded request back to the first and skips the bracketed exact-code
    // searches. A label refresh sent after a text search therefore does not hide that search.
    // Returns an empty string when no request exists or every one is bracketed.
    for (auto it = lookups.crbegin(); it != lookups.crend(); ++it) {
      const QString search = it->Field(QStringLiteral("SearchString"));
      if (!search.startsWith(QLatin1Char('['))) return search;
    }
    return QString();
  }
  QStringList ListTexts() const {
    QStringList texts;
    // The node list box's visible texts, read row by row in list order.
    for (int i = 0; i < mNode->Listbox()->count(); ++i) texts << mNode->Listbox()->item(i)->text();
    return texts;
  }
  // Sets only the combo boxes' edit text and picks no item. Entering the node control reads these
  // texts, as the strip and pick tests show.
  void SetStreets(const QString& aPrimary, const QString& aCross) {
    mPrimary->ComboBox()->setEditText(aPrimary);
    mCross->ComboBox()->setEditText(aCross);
  }

  TDEControlNode* mNode = nullptr;
  TDEPrimaryStreetControl* mPrimary = nullptr;
  TDECrossStreetControl* mCross = nullptr;
};

// Entering the node control builds its search edit and list. A one-character search sends nothing;
// "Oak" sends exactly one request carrying the query name, the key and the text as typed, and
// lists four nodes.
TEST_F(DELargeLookupControlsTest, TheLookupButtonSearchesTheServerByQueryKeyAndText) {
  mNode->EnterControl();
  ASSERT_NE(mNode->SearchEdit(), nullptr);
  EXPECT_EQ(mNode->SearchBut()->text(), QStringLiteral("&Lookup"));
  EXPECT_EQ(mNode->SearchEdit()->objectName(), QStringLiteral("NodeNumberSearchEdit"));
  EXPECT_EQ(mNode->Listbox()->objectName(), QStringLiteral("NodeNumberLookupListbox"));

  const auto before = Lookups().size();
  mNode->SearchEdit()->setText(QStringLiteral("O"));
  QTest::mouseClick(mNode->SearchBut(), Qt::LeftButton);
  // Counted against the size taken before, so any requests sent on entry do not count here.
  EXPECT_EQ(Lookups().size(), before);  // one character does nothing

  mNode->SearchEdit()->setText(QStringLiteral("Oak"));
  QTest::mouseClick(mNode->SearchBut(), Qt::LeftButton);
  ASSERT_EQ(Lookups().size(), before + 1);
  const auto request = Lookups().last();
  EXPECT_EQ(request.Field(QStringLiteral("LookupQuery")), QStringLiteral("Velmor Node Search"));
  EXPECT_EQ(request.Field(QStringLiteral("LookupKey")), QStringLiteral("Node"));
  EXPECT_EQ(request.Field(QStringLiteral("SearchString")), QStringLiteral("Oak"));
  EXPECT_EQ(mNode->Listbox()->count(), 4);  // 1005, 1006, 1012 and 1014
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();

  // A click on a result fills the edit and its label.
  mNode->Listbox()->setCurrentRow(0);
  // Copies the current row into the edit and refreshes the label from it, so the label then names
  // the street that was searched.
  mNode->SelectCurItem();
  EXPECT_FALSE(mNode->EditControl()->text().isEmpty());
  EXPECT_TRUE(mNode->LookupLabel()->text().contains(QStringLiteral("Oak")));
}

// Nothing is cached between refreshes. Each refresh with a code in the edit sends one "[code]"
// search: 1002 refreshed twice gives two requests. An empty edit sends none and clears the label.
TEST_F(DELargeLookupControlsTest, TheLabelAsksForTheExactCodeOnEveryRefresh) {
  mNode->EditControl()->setText(QStringLiteral("1002"));
  const auto before = Lookups().size();
  mNode->UpdateLookupLabel();
  ASSERT_EQ(Lookups().size(), before + 1);
  EXPECT_EQ(Lookups().last().Field(QStringLiteral("SearchString")), QStringLiteral("[1002]"));
  EXPECT_EQ(mNode->LookupLabel()->text(), QStringLiteral("Main St and 1st Ave"));
  mNode->UpdateLookupLabel();
  EXPECT_EQ(Lookups().size(), before + 2);

  // An empty text asks nothing.
  mNode->EditControl()->clear();
  mNode->UpdateLookupLabel();
  EXPECT_EQ(Lookups().size(), before + 2);
  EXPECT_TRUE(mNode->LookupLabel()->text().isEmpty());
}

// Every LoadLookupsM reply now carries an error text holding markup. The refresh must not throw.
// It shows "Failed lookup", puts the reason, escaped, into the tooltip after the function name,
// and writes the method name to the log.
TEST_F(DELargeLookupControlsTest, AFailedLabelLookupIsShownAndLoggedNeverRaised) {
  fakeserver::TFault fault;
  fault.Kind = fakeserver::TFaultKind::ErrorText;
  fault.Text = QStringLiteral("<b>Node table</b> is offline");
  fault.Function = QStringLiteral("LoadLookupsM");
  mServer->SetFault(fault);
  mNode->EditControl()->setText(QStringLiteral("1002"));
  EXPECT_NO_THROW(mNode->UpdateLookupLabel());
  QLabel* label = mNode->LookupLabel();
  EXPECT_EQ(label->text(), QStringLiteral("Failed lookup"));
  // The hint carries the reason as text: the server's markup is not
  // rendered.
  EXPECT_TRUE(label->toolTip().contains(QStringLiteral("&lt;b&gt;Node table&lt;/b&gt; is offline")))
      << label->toolTip().toStdString();
  EXPECT_TRUE(label->toolTip().contains(QStringLiteral("LoadLookupsM returned an error: ")));

  // The log is destroyed before it is read. The whole log folder is then searched, and any file
  // that holds the method name counts.
  gLogFile.reset();  // flushes
  bool logged = false;
  for (QDirIterator it(mLogFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("TDEControlLargeLookup.UpdateLookupLabel"))
      logged = true;
  }
  EXPECT_TRUE(logged);
}

// "12a" must throw EDEControlLargeLookup, whose message names the control by its caption. A blank
// edit gives 0 with isNull set, and "1005" gives 1005 with isNull cleared. The same flag variable
// is reused across the calls, so each call has to set it itself.
TEST_F(DELargeLookupControlsTest, ANonNumberIsNoNodeNumber) {
  bool isNull = false;
  mNode->EditControl()->setText(QStringLiteral("12a"));
  try {
    mNode->NumberValue(isNull);
    ADD_FAILURE() << "no error";
  } catch (const EDEControlLargeLookup& e) {
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QStringLiteral("Value typed in control \"GIS node\" must be a blank or number.")));
  }
  mNode->EditControl()->clear();
  EXPECT_EQ(mNode->NumberValue(isNull), 0);
  EXPECT_TRUE(isNull);
  mNode->EditControl()->setText(QStringLiteral("1005"));
  EXPECT_EQ(mNode->NumberValue(isNull), 1005);
  EXPECT_FALSE(isNull);
}

// With an empty edit, entry searches by the two street texts joined by one space, each with whole
// direction and type words dropped. "N Oak St" with "1st Ave" searches "Oak 1st". A text ending in
// a bracketed place keeps every word. "Stone" and "Southgate" keep their leading S, and "=" inside
// a word is kept.
TEST_F(DELargeLookupControlsTest, TheStreetTextsAreStrippedOfTheListedWords) {
  struct Case {
    const char* Primary;
    const char* Cross;
    const char* Search;
  };
  const Case cases[] = {
      {"N Oak St", "1st Ave", "Oak 1st"},
      {"north Main st", "West Elm Rd", "Main Elm"},
      {"Oak St (Velmor)", "1st Ave (Velmor)", "Oak St (Velmor) 1st Ave (Velmor)"},
      {"E Sto=ne St", "S Key=Value Hwy", "Sto=ne Key=Value"},
      {"Stone", "Southgate", "Stone Southgate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Primary);
    SetStreets(QString::fromLatin1(c.Primary), QString::fromLatin1(c.Cross));
    // Cleared on each round, because a code left in the edit makes entry search for that code
    // instead of the streets.
    mNode->EditControl()->clear();
    mNode->EnterControl();
    EXPECT_EQ(LastSearch(), QString::fromLatin1(c.Search));
  }
  // The properties stay as the definition wrote them.
  EXPECT_EQ(mNode->EntryField()->CustomProperty(QStringLiteral("StripPrefixes")),
            QStringLiteral("N,S,E,W,North,South,East,West"));
}

// When the two streets give exactly one node, entry fills the edit with its code, selects that
// text and sets the label. When they give two, entry lists both and leaves the edit empty.
TEST_F(DELargeLookupControlsTest, TheNodeOfTheStreetsIsPickedWhenItIsTheOnlyOne) {
  SetStreets(QStringLiteral("Oak St (Velmor)"), QStringLiteral("1st Ave (Velmor)"));
  mNode->EnterControl();
  EXPECT_EQ(ListTexts().size(), 1);
  EXPECT_EQ(mNode->EditControl()->text(), QStringLiteral("1005"));
  EXPECT_EQ(mNode->EditControl()->selectedText(), QStringLiteral("1005"));
  EXPECT_EQ(mNode->LookupLabel()->text(), QStringLiteral("Oak St and 1st Ave"));

  // Two nodes: listed, none picked.
  SetStreets(QStringLiteral("Main St (Velmor, East)"), QStringLiteral("1st Ave (Velmor)"));
  mNode->EditControl()->clear();
  mNode->EnterControl();
  EXPECT_EQ(ListTexts().size(), 2);
  EXPECT_TRUE(mNode->EditControl()->text().isEmpty());

  // A code in the edit asks for that code.
  mNode->EditControl()->setText(QStringLiteral("1007"));
  // A code already in the edit wins over the street texts. The search is "[1007]", that text is
  // shown in the search edit, and the list holds one row.
  mNode->EnterControl();
  EXPECT_EQ(Lookups().last().Field(QStringLiteral("SearchString")), QStringLiteral("[1007]"));
  EXPECT_EQ(mNode->SearchEdit()->text(), QStringLiteral("[1007]"));
  EXPECT_EQ(ListTexts().size(), 1);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
