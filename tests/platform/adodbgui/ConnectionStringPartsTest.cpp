#include <platform/adodbgui/ConnectionStringEditor.h>
#include <platform/adodbgui/ConnectionStringParts.h>

#include <platform/adodb/AdoTypes.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// The editor's fields from a stored string: the well-known items land in
// their own boxes, everything else stays in the options in its order, and
// a password never reaches any box.
TEST(ConnectionStringPartsTest, ParseTable) {
  struct Case {
    const char* name;
    QString text;
    TConnectionStringParts parts;
  };
  const Case cases[] = {
      {"postgres", u"Driver={PostgreSQL Unicode};Server=db1;Port=5433;Database=crashes;SSLmode=require"_s,
       {u"PostgreSQL Unicode"_s, u"db1"_s, u"5433"_s, u"crashes"_s, u"SSLmode=require"_s}},
      {"sqlite file", u"Driver=SQLite3;Database=/data/my crashes.db"_s,
       {u"SQLite3"_s, {}, {}, u"/data/my crashes.db"_s, {}}},
      {"keys ignore case", u"DRIVER=x;SERVER=h;DATABASE=d"_s, {u"x"_s, u"h"_s, {}, u"d"_s, {}}},
      {"password dropped", u"Driver=x;Server=h;PWD={se;cret};UID=me;Password=p"_s,
       {u"x"_s, u"h"_s, {}, {}, u"UID=me"_s}},
      {"ole db", u"Provider=SQLOLEDB;Data Source=srv\\inst;Initial Catalog=Crashes;Persist Security Info=False"_s,
       {{}, u"srv\\inst"_s, {}, u"Crashes"_s, {}}},
      {"empty", QString(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseConnectionParts(c.text), c.parts);
  }
}

TEST(ConnectionStringPartsTest, ComposeTable) {
  struct Case {
    const char* name;
    TConnectionStringParts parts;
    QString text;
  };
  const Case cases[] = {
      {"all fields", {u"PostgreSQL Unicode"_s, u"db1"_s, u"5433"_s, u"crashes"_s, u"SSLmode=require"_s},
       u"Driver={PostgreSQL Unicode};Server=db1;Port=5433;Database=crashes;SSLmode=require"_s},
      {"empty fields left out", {u"SQLite3"_s, {}, {}, u"/tmp/a;b.db"_s, {}},
       u"Driver={SQLite3};Database={/tmp/a;b.db}"_s},
      {"password option dropped", {u"x"_s, u"h"_s, {}, {}, u"PWD=secret;ReadOnly=1"_s},
       u"Driver={x};Server=h;ReadOnly=1"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComposeConnectionParts(c.parts), c.text);
    // What is written reads back as the same fields (passwords aside).
    TConnectionStringParts back = ParseConnectionParts(c.text);
    EXPECT_EQ(back.Driver, c.parts.Driver);
    EXPECT_EQ(back.Database, c.parts.Database);
  }
}

TEST(ConnectionStringPartsTest, BadOptionsRaise) {
  EXPECT_THROW(ComposeConnectionParts({u"x"_s, {}, {}, {}, u"Key={unclosed"_s}), EADOError);
  EXPECT_THROW(ParseConnectionParts(u"Driver={x"_s), EADOError);
}

// The dialog through its widgets: the string goes in, the user changes the
// database, OK composes the new string.
TEST(ConnectionStringEditorTest, EditsThroughTheBoxes) {
  QString text = u"Driver={SQLite3};Database=/tmp/old.db;Timeout=5"_s;
  SetModalRunnerForTesting([](QDialog& aDialog) {
    EXPECT_EQ(aDialog.findChild<QComboBox*>(u"DriverCB"_s)->currentText(), u"SQLite3"_s);
    aDialog.findChild<QLineEdit*>(u"DatabaseEd"_s)->setText(u"/tmp/new.db"_s);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(EditConnectionString(text));
  EXPECT_EQ(text, u"Driver={SQLite3};Database=/tmp/new.db;Timeout=5"_s);

  SetModalRunnerForTesting([](QDialog&) { return int(QDialog::Rejected); });
  QString unchanged = text;
  EXPECT_FALSE(EditConnectionString(unchanged));
  EXPECT_EQ(unchanged, text);
  SetModalRunnerForTesting({});
}

// A string that does not parse is reported, and the editor starts empty.
TEST(ConnectionStringEditorTest, UnreadableStringIsReported) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QString text = u"Driver={broken"_s;
  SetModalRunnerForTesting([](QDialog& aDialog) {
    EXPECT_TRUE(aDialog.findChild<QLineEdit*>(u"HostEd"_s)->text().isEmpty());
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(EditConnectionString(text));
  SetModalRunnerForTesting({});
  EXPECT_EQ(prompts.Shown().size(), 1u);
}

}  // namespace
