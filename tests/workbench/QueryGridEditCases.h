#pragma once

// Edit mode and the grid's tools on a real result, the same on every
// database; QueryGridEditTest.cpp and QueryGridEditPgTest.cpp instantiate
// them.

#include "QueryRunFixture.h"

#include <workbench/ui/FieldInfoFormU.h>
#include <workbench/ui/SchemaSelectorU.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <optional>

#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/FormatSettings.h>
#include <tests/support/ScopedSystemLocale.h>

namespace workbenchtest {

using namespace Qt::StringLiterals;

class QueryGridEditTest : public QueryRunTest {
protected:
  void SetUp() override {
    QueryRunTest::SetUp();
    if (IsSkipped()) return;
    mPeople = T(u"people"_s);
    mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), photo %2)"_s.arg(
        mPeople, mDb.IsPg() ? u"BYTEA"_s : u"BLOB"_s));
    mDb.Exec(u"INSERT INTO %1 (id, name) VALUES (1, 'bob'), (2, 'Alice'), (3, 'carl')"_s.arg(mPeople));
  }
  // One value read on a connection of the test's own.
  QString Read(const QString& aSql) {
    TADOConnection connection;
    connection.SetConnectionString(mDb.ConnectionString);
    connection.Open();
    TADODataSet data(&connection);
    data.SetCommandText(aSql);
    data.Open();
    return data.Fields(0).AsString();
  }
  QModelIndex Cell(int aRow, int aColumn) const { return mFrame->ResultModel().index(aRow, aColumn); }
  QAction* PopupItem(const char* aName) const { return mFrame->DBGridPopup->findChild<QAction*>(QLatin1String(aName)); }

  QString mPeople;
};

TEST_P(QueryGridEditTest, ACellEditedInEditModeIsSeenByAnotherConnection) {
  mFrame->EditModeChk->setChecked(true);
  const QString log = Run(u"SELECT id, name FROM %1 ORDER BY id"_s.arg(mPeople));
  ASSERT_TRUE(mFrame->GridEditable()) << log.toStdString();
  EXPECT_TRUE(mFrame->ResultModel().flags(Cell(1, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(mFrame->ResultModel().setData(Cell(1, 1), u"Alicia"_s));
  EXPECT_EQ(Read(u"SELECT name FROM %1 WHERE id = 2"_s.arg(mPeople)), u"Alicia"_s);
  EXPECT_EQ(mFrame->ResultModel().data(Cell(1, 1)).toString(), u"Alicia"_s);
  // A value the column cannot take is refused, shown, and leaves the cell.
  EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, 0), u"not a number"_s));
  EXPECT_EQ(mFrame->ResultModel().data(Cell(0, 0)).toString(), u"1"_s);
  EXPECT_FALSE(mPrompts.Texts().isEmpty());
}

// Numbers in edit mode under the user's locale (a German desktop writes
// "," for the point): each column shows one form, the user's, and takes
// that form back; the shown value typed back changes nothing, a new one is
// stored exactly, and the other form is refused with the form to use,
// leaving the value as it was. Read back as the database's own text.
TEST_P(QueryGridEditTest, NumbersAreTypedInTheFormTheGridShows) {
  const QString nums = T(u"nums"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, d DOUBLE PRECISION, n NUMERIC(12,2), r REAL)"_s.arg(nums));
  const QString asText = mDb.IsPg() ? u"CAST(%1 AS TEXT)"_s : u"CAST(%1 AS VARCHAR)"_s;
  const auto stored = [&](const QString& aColumn) {
    return Read(u"SELECT "_s + asText.arg(aColumn) + u" FROM "_s + nums + u" WHERE id = 1"_s);
  };
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    const testenv::ScopedSystemLocale locale{QString::fromLatin1(name)};
    ASSERT_TRUE(locale.Active) << "no " << name << " locale, and localedef could not make it";
    const QChar point = DefaultFormatSettings().DecimalSeparator;
    const QChar other = point == u'.' ? u',' : u'.';
    mDb.Exec(u"DELETE FROM %1"_s.arg(nums));
    mDb.Exec(u"INSERT INTO %1 VALUES (1, 1234.5, 1234.5, 1234.5)"_s.arg(nums));
    mFrame->EditModeChk->setChecked(true);
    const QString log = Run(u"SELECT id, d, n, r FROM %1"_s.arg(nums));
    ASSERT_TRUE(mFrame->GridEditable()) << log.toStdString();
    // SQLite's driver reports NUMERIC as a double; PostgreSQL's keeps its scale.
    const QString decimal = mDb.IsPg() ? u"1234"_s + point + u"50"_s : u"1234"_s + point + u'5';
    const struct {
      int column;
      QString name;
      QString shown;
    } cases[] = {{1, u"d"_s, u"1234"_s + point + u'5'}, {2, u"n"_s, decimal}, {3, u"r"_s, u"1234"_s + point + u'5'}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name.toStdString());
      const QString before = stored(c.name);
      const QString shown = mFrame->ResultModel().data(Cell(0, c.column)).toString();
      EXPECT_EQ(shown, c.shown);
      EXPECT_EQ(mFrame->ResultModel().data(Cell(0, c.column), Qt::EditRole).toString(), shown);
      ASSERT_TRUE(mFrame->ResultModel().setData(Cell(0, c.column), shown)) << mPrompts.Texts().join(u'|').toStdString();
      EXPECT_EQ(stored(c.name), before);
      ASSERT_TRUE(mFrame->ResultModel().setData(Cell(0, c.column), u"2345"_s + point + u"75"_s))
          << mPrompts.Texts().join(u'|').toStdString();
      EXPECT_EQ(stored(c.name), u"2345.75"_s);
      EXPECT_EQ(mFrame->ResultModel().data(Cell(0, c.column)).toString(), u"2345"_s + point + u"75"_s);
      const qsizetype shownBefore = mPrompts.Shown().size();
      EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, c.column), u"9"_s + other + u'5'));
      EXPECT_EQ(stored(c.name), u"2345.75"_s);
      ASSERT_EQ(mPrompts.Shown().size(), shownBefore + 1);
      EXPECT_TRUE(mPrompts.Texts().last().contains(u"-1234"_s + point + u'5')) << mPrompts.Texts().last().toStdString();
    }
    // The field viewer shows the same form and saves it back.
    mFrame->DBGrid1->setCurrentIndex(Cell(0, 2));
    AnswerForm([point](QDialog& aForm) {
      auto& form = dynamic_cast<TFieldInfoForm&>(aForm);
      EXPECT_EQ(form.FieldValueRE->toPlainText(), u"2345"_s + point + u"75"_s);
      form.FieldValueRE->setPlainText(u"-0"_s + point + u"25"_s);
      return int(QDialog::Accepted);
    });
    mFrame->ShowFieldInfo();
    EXPECT_EQ(stored(u"n"_s), u"-0.25"_s);
  }
}

// What the grid writes, typed through the grid itself (F2, keys, Enter),
// per column type, under the C library locale of a C and a German desktop:
// a cell left as shown (F2 and Enter, or the shown text typed again)
// writes nothing, so a time stamp shown without its milliseconds keeps
// them and NULL stays NULL; a value typed is stored as typed; a cleared
// cell is the empty text in a text column and NULL in every other. The
// row is found by what it holds, also a time stamp kept as text by SQLite.
// Read back as the database's own text ("[...]", or NULL).
TEST_P(QueryGridEditTest, TheGridWritesWhatTheUserTypedAndNothingElse) {
  const QString vals = T(u"vals"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, t VARCHAR(40), i INTEGER, n NUMERIC(12,2), d DATE, "
           "ts TIMESTAMP, ts0 TIMESTAMP, ts1 TIMESTAMP)"_s.arg(vals));
  TADOConnection reader;
  reader.SetConnectionString(mDb.ConnectionString);
  reader.Open();
  const auto stored = [&](int aId, const QString& aColumn) {
    TADODataSet data(&reader);
    data.SetCommandText(u"SELECT CASE WHEN %1 IS NULL THEN 'NULL' ELSE '[' || %1 || ']' END FROM %2 WHERE id = %3"_s
                            .arg(aColumn, vals)
                            .arg(aId));
    data.Open();
    return data.Fields(0).AsString();
  };
  QTableView* grid = mFrame->DBGrid1;
  mFrame->resize(900, 700);
  mFrame->show();
  // F2 on the cell; then, unless aTyped is null, the editor's text replaced
  // by aTyped; then Enter.
  const auto edit = [&](int aRow, int aColumn, const std::optional<QString>& aTyped) {
    grid->setCurrentIndex(Cell(aRow, aColumn));
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(Cell(aRow, aColumn)));
    ASSERT_NE(editor, nullptr) << "no editor opened";
    if (aTyped) {
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(editor, Qt::Key_Delete);
      QTest::keyClicks(editor, *aTyped);
    }
    // The delegate commits Enter through a queued call, and deletes the
    // editor later.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid->indexWidget(Cell(aRow, aColumn)), nullptr) << "the editor stayed open";
  };
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    const testenv::ScopedSystemLocale locale{QString::fromLatin1(name)};
    ASSERT_TRUE(locale.Active) << "no " << name << " locale, and localedef could not make it";
    const TFormatSettings& user = DefaultFormatSettings();
    mDb.Exec(u"DELETE FROM %1"_s.arg(vals));
    // Row 1 holds a value in every column, row 2 NULL, row 3 the empty
    // text (NULL where a column has no empty value). SQLite keeps the time
    // stamps as the text given: with milliseconds, in the form of its own
    // date functions, and as other programs' drivers write it.
    mDb.Exec(u"INSERT INTO %1 VALUES (1, 'bob', 42, 1234.5, '2024-01-08', '2024-01-08 10:11:12.345', "
             "'2024-01-08 10:11:12', '2024-01-08 10:11:12.000'), "
             "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL), (3, '', NULL, NULL, NULL, NULL, NULL, NULL)"_s.arg(vals));
    mFrame->EditModeChk->setChecked(true);
    const QString log = Run(u"SELECT id, t, i, n, d, ts, ts0, ts1 FROM %1 ORDER BY id"_s.arg(vals));
    ASSERT_TRUE(mFrame->GridEditable()) << log.toStdString();
    const QString stamp = FormatDateTime(u"c"_s, EncodeDateTime(2024, 1, 9, 8, 0, 0, 0), user);
    const struct {
      int column;
      QString name;
      QString typed;   // a new value, in the user's form
      QString stored;  // how the database then holds it
      QString cleared; // how it holds a cleared cell
    } cases[] = {
        {1, u"t"_s, u"Alicia"_s, u"[Alicia]"_s, u"[]"_s},
        {2, u"i"_s, u"43"_s, u"[43]"_s, u"NULL"_s},
        {3, u"n"_s, u"2345"_s + user.DecimalSeparator + u"75"_s, u"[2345.75]"_s, u"NULL"_s},
        {4, u"d"_s, FormatDateTime(u"ddddd"_s, EncodeDate(2024, 1, 9), user), u"[2024-01-09]"_s, u"NULL"_s},
        {5, u"ts"_s, stamp, u"[2024-01-09 08:00:00]"_s, u"NULL"_s},
        {6, u"ts0"_s, stamp, u"[2024-01-09 08:00:00]"_s, u"NULL"_s},
        {7, u"ts1"_s, stamp, u"[2024-01-09 08:00:00]"_s, u"NULL"_s},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name.toStdString());
      const QString before[] = {stored(1, c.name), stored(2, c.name), stored(3, c.name)};
      const qsizetype prompts = mPrompts.Shown().size();
      // Left as shown: nothing written.
      for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row + 1);
        edit(row, c.column, std::nullopt);
        EXPECT_EQ(stored(row + 1, c.name), before[row]);
        edit(row, c.column, mFrame->ResultModel().data(Cell(row, c.column)).toString());
        EXPECT_EQ(stored(row + 1, c.name), before[row]);
      }
      // Typed over a value and over NULL; then cleared.
      edit(0, c.column, c.typed);
      EXPECT_EQ(stored(1, c.name), c.stored);
      EXPECT_EQ(mFrame->ResultModel().data(Cell(0, c.column)).toString(), c.typed);
      edit(1, c.column, c.typed);
      EXPECT_EQ(stored(2, c.name), c.stored);
      edit(0, c.column, QString());
      EXPECT_EQ(stored(1, c.name), c.cleared);
      EXPECT_EQ(mPrompts.Shown().size(), prompts) << mPrompts.Texts().join(u'|').toStdString();
    }
    // Nothing else changed: the key, and the time stamp's milliseconds
    // until it was typed over.
    EXPECT_EQ(stored(3, u"t"_s), u"[]"_s);
    EXPECT_EQ(stored(3, u"ts"_s), u"NULL"_s);
  }
  mFrame->hide();
}

// Another client works on the same table between the run and the edit. An
// edit typed into the grid (a blob loaded from a file) is written exactly
// when the row still holds what the grid showed of the key and of the
// edited column, in every column kind, compared exactly (a double's last
// digits, a time stamp's milliseconds); otherwise nothing is written and
// the message says why. A self-join shows one row's key beside another
// row's values: it is written only to a row holding every value it showed.
TEST_P(QueryGridEditTest, AnEditIsWrittenOnlyWhereTheRowStillHoldsWhatTheGridShowed) {
  const bool pg = mDb.IsPg();
  const QString kt = T(u"kt"_s), ref = T(u"ktref"_s);
  for (const QString& table : {kt, ref})
    mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, v VARCHAR(40), t TEXT, i INTEGER, n NUMERIC(12,2), "
             "d DOUBLE PRECISION, r REAL, b BOOLEAN, ts TIMESTAMP(3), dt DATE, bl %2)"_s.arg(
                 table, pg ? u"BYTEA"_s : u"BLOB"_s));
  const auto blob = [pg](const char* aHex) {
    return pg ? u"decode('%1', 'hex')"_s.arg(QLatin1String(aHex)) : u"X'%1'"_s.arg(QLatin1String(aHex));
  };
  const QString yes = pg ? u"TRUE"_s : u"1"_s, no = pg ? u"FALSE"_s : u"0"_s;
  const TFormatSettings& user = DefaultFormatSettings();
  const QString point = user.DecimalSeparator;
  const QByteArray loaded("\x89PNG", 4);
  const struct {
    QString name;
    QString shown;  // row 1 holds it when the grid shows the row
    QString other;  // another client's value meanwhile
    QString typed;  // what the user types (a blob: the bytes loaded)
    QString stored; // the typed value as SQL
  } columns[] = {
      {u"v"_s, u"'vee'"_s, u"'OTHER'"_s, u"MINE"_s, u"'MINE'"_s},
      {u"t"_s, u"'tee'"_s, u"'OTHER'"_s, u"MINE"_s, u"'MINE'"_s},
      {u"i"_s, u"42"_s, u"44"_s, u"43"_s, u"43"_s},
      {u"n"_s, u"1234.50"_s, u"9.99"_s, u"2345"_s + point + u"75"_s, u"2345.75"_s},
      {u"d"_s, u"0.30000000000000004"_s, u"0.31"_s, u"2"_s + point + u'5', u"2.5"_s},
      {u"r"_s, u"0.1"_s, u"0.2"_s, u"2"_s + point + u'5', u"2.5"_s},
      {u"b"_s, yes, no, u"0"_s, no},
      {u"ts"_s, u"'2024-01-08 10:11:12.345'"_s, u"'2024-01-08 10:11:12.346'"_s,
       FormatDateTime(u"c"_s, EncodeDateTime(2024, 1, 9, 8, 0, 0, 0), user), u"'2024-01-09 08:00:00'"_s},
      {u"dt"_s, u"'2024-01-08'"_s, u"'2024-01-10'"_s, FormatDateTime(u"ddddd"_s, EncodeDate(2024, 1, 9), user),
       u"'2024-01-09'"_s},
      {u"bl"_s, blob("0102"), blob("0103"), QString(), blob("89504e47")},
  };
  QStringList names, values, typed;
  for (const auto& c : columns) {
    names.append(c.name);
    values.append(c.shown);
    typed.append(c.stored);
  }
  mDb.Exec(u"INSERT INTO %1 VALUES (9, %2)"_s.arg(ref, typed.join(u", "_s)));
  // Each column as the database's own text (a double's every digit where
  // the server writes them), "NULL", or "gone" for no row.
  TADOConnection reader;
  reader.SetConnectionString(mDb.ConnectionString);
  reader.Open();
  const auto row = [&](const QString& aTable, int aId) {
    QStringList texts;
    for (const QString& name : names)
      texts.append(name == u"bl"_s ? (pg ? u"encode(bl, 'hex')"_s : u"lower(hex(bl))"_s)
                                   : u"CAST(%1 AS TEXT)"_s.arg(name));
    TADODataSet data(&reader);
    data.SetCommandText(u"SELECT %1 FROM %2 WHERE id = %3"_s.arg(texts.join(u", "_s), aTable).arg(aId));
    data.Open();
    if (data.Eof()) return QStringList{u"gone"_s};
    QStringList cells;
    for (int k = 0; k < data.FieldCount(); ++k)
      cells.append(data.Fields(k).IsNull() ? u"NULL"_s : data.Fields(k).AsString());
    return cells;
  };
  const QStringList stored = row(ref, 9);
  const QString file = testenv::NewFolder(u"blobs"_s) + u"/new.png"_s;
  WriteBytes(file, loaded);
  QTableView* grid = mFrame->DBGrid1;
  mFrame->resize(900, 700);
  mFrame->show();
  mFrame->EditModeChk->setChecked(true);

  enum class TMeanwhile { Nothing, EditedColumn, OtherColumn, RowDeleted, SelfJoin, SelfJoinOnItself };
  const struct {
    TMeanwhile meanwhile;
    const char* name;
    bool written;
    QString says;  // in the message when nothing was written
  } cases[] = {
      {TMeanwhile::Nothing, "nothing changed meanwhile", true, QString()},
      {TMeanwhile::EditedColumn, "another client changed the edited column", false, u"another client changed it"_s},
      {TMeanwhile::OtherColumn, "another client changed another column", true, QString()},
      {TMeanwhile::RowDeleted, "another client deleted the row", false, u"deleted the row"_s},
      {TMeanwhile::SelfJoin, "a self-join row: key of row 1, values of row 2", false, u"more than once"_s},
      {TMeanwhile::SelfJoinOnItself, "a self-join row whose values are all its own", true, QString()},
  };
  for (const auto& c : columns) {
    const int column = int(&c - columns) + 1;  // after the key
    for (const auto& w : cases) {
      SCOPED_TRACE(c.name.toStdString() + ": " + w.name);
      mDb.Exec(u"DELETE FROM %1"_s.arg(kt));
      // Row 2 differs from row 1 only in v.
      QStringList second = values;
      second[0] = u"'v2'"_s;
      mDb.Exec(u"INSERT INTO %1 VALUES (1, %2), (2, %3)"_s.arg(kt, values.join(u", "_s), second.join(u", "_s)));
      const QString select = u"SELECT a.id, "_s + QStringList(names).replaceInStrings(QRegularExpression(u"^"_s), u"b."_s).join(u", "_s);
      QString sql = u"SELECT id, %1 FROM %2 ORDER BY id"_s.arg(names.join(u", "_s), kt);
      if (w.meanwhile == TMeanwhile::SelfJoin)
        sql = select + u" FROM %1 a JOIN %1 b ON b.id = a.id + 1 ORDER BY a.id"_s.arg(kt);
      if (w.meanwhile == TMeanwhile::SelfJoinOnItself)
        sql = select + u" FROM %1 a JOIN %1 b ON b.id = a.id ORDER BY a.id"_s.arg(kt);
      const QString log = Run(sql);
      ASSERT_TRUE(mFrame->GridEditable()) << log.toStdString();
      const QString shownText = mFrame->ResultModel().data(Cell(0, column)).toString();
      if (w.meanwhile == TMeanwhile::EditedColumn)
        mDb.Exec(u"UPDATE %1 SET %2 = %3 WHERE id = 1"_s.arg(kt, c.name, c.other));
      if (w.meanwhile == TMeanwhile::OtherColumn)
        mDb.Exec(u"UPDATE %1 SET %2 = %3 WHERE id = 1"_s.arg(kt, c.name == u"i"_s ? u"v"_s : u"i"_s,
                                                            c.name == u"i"_s ? u"'OTHER'"_s : u"44"_s));
      if (w.meanwhile == TMeanwhile::RowDeleted) mDb.Exec(u"DELETE FROM %1 WHERE id = 1"_s.arg(kt));
      const QStringList before[] = {row(kt, 1), row(kt, 2)};
      const qsizetype prompts = mPrompts.Texts().size();
      QString failure;
      if (c.name == u"bl"_s) {
        grid->setCurrentIndex(Cell(0, column));
        mPrompts.Add({QString(), mrNone, file});
        try {
          mFrame->LoadBlobClick();
        } catch (const std::exception& error) {
          failure = ExceptionDisplayText(error);
        }
      } else {
        grid->setCurrentIndex(Cell(0, column));
        QTest::keyClick(grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(Cell(0, column)));
        ASSERT_NE(editor, nullptr) << "no editor opened";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (mPrompts.Texts().size() > prompts) failure = mPrompts.Texts().last();
      }
      QStringList expected = before[0];
      if (w.written) expected[column - 1] = stored[column - 1];
      EXPECT_EQ(row(kt, 1), expected) << failure.toStdString();
      EXPECT_EQ(row(kt, 2), before[1]);
      if (w.written) {
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        continue;
      }
      EXPECT_TRUE(failure.contains(w.says)) << failure.toStdString();
      EXPECT_TRUE(failure.startsWith(u"The record was not saved: "_s)) << failure.toStdString();
      if (w.meanwhile == TMeanwhile::EditedColumn) {
        EXPECT_TRUE(failure.contains(u"column \"%1\""_s.arg(c.name))) << failure.toStdString();
      }
      // The grid shows again what it showed.
      EXPECT_EQ(mFrame->ResultModel().data(Cell(0, column)).toString(), shownText);
    }
  }
  // A double changed beyond what the grid shows: PostgreSQL hands every
  // digit, and the change is found; SQLite's driver hands 15 digits, so
  // the grid cannot tell 0.30000000000000004 from 0.3 and writes.
  mDb.Exec(u"DELETE FROM %1"_s.arg(kt));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, %2)"_s.arg(kt, values.join(u", "_s)));
  Run(u"SELECT id, d FROM %1"_s.arg(kt));
  mDb.Exec(u"UPDATE %1 SET d = 0.3 WHERE id = 1"_s.arg(kt));
  const qsizetype prompts = mPrompts.Texts().size();
  mFrame->ResultModel().setData(Cell(0, 1), u"2"_s + point + u'5');
  EXPECT_EQ(row(kt, 1)[4], pg ? u"0.3"_s : u"2.5"_s);
  EXPECT_EQ(mPrompts.Texts().size(), prompts + (pg ? 1 : 0)) << mPrompts.Texts().join(u'|').toStdString();
  mFrame->hide();
}

TEST_P(QueryGridEditTest, ResultsThatCannotChangeStayReadOnlyAndSayWhy) {
  const QString pets = T(u"pets"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, owner INTEGER, pet VARCHAR(20))"_s.arg(pets));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, 1, 'cat')"_s.arg(pets));
  mFrame->EditModeChk->setChecked(true);
  const QString log = Run(u"SELECT p.id, p.name, q.pet FROM %1 p JOIN %2 q ON q.owner = p.id"_s.arg(mPeople, pets));
  EXPECT_FALSE(mFrame->GridEditable());
  EXPECT_TRUE(log.contains(u"Edit mode is not available for this result"_s)) << log.toStdString();
  EXPECT_FALSE(mFrame->ResultModel().flags(Cell(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, 1), u"x"_s));
  // Without edit mode nothing is said and nothing edits.
  mFrame->EditModeChk->setChecked(false);
  const QString plain = Run(u"SELECT id, name FROM %1"_s.arg(mPeople));
  EXPECT_FALSE(plain.contains(u"Edit mode"_s));
  EXPECT_FALSE(mFrame->GridEditable());
}

TEST_P(QueryGridEditTest, TheFieldViewerSavesOnlyInEditMode) {
  mFrame->EditModeChk->setChecked(true);
  Run(u"SELECT id, name FROM %1 ORDER BY id"_s.arg(mPeople));
  mFrame->DBGrid1->setCurrentIndex(Cell(2, 1));
  bool readOnly = true;
  AnswerForm([&readOnly](QDialog& aForm) {
    auto& form = dynamic_cast<TFieldInfoForm&>(aForm);
    readOnly = form.FieldValueRE->isReadOnly() || !form.SaveBut->isEnabled();
    EXPECT_EQ(form.windowTitle(), u"name"_s);
    EXPECT_TRUE(form.FieldInfoLbl->text().startsWith(u"DataType: "_s));
    EXPECT_EQ(form.FieldValueRE->toPlainText(), u"carl"_s);
    form.FieldValueRE->setPlainText(u"Carl"_s);
    return int(QDialog::Accepted);
  });
  mFrame->ShowFieldInfo();
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(Read(u"SELECT name FROM %1 WHERE id = 3"_s.arg(mPeople)), u"Carl"_s);

  // Saved as shown, a NULL stays NULL: the viewer writes only a changed text.
  mDb.Exec(u"UPDATE %1 SET name = NULL WHERE id = 2"_s.arg(mPeople));
  Run(u"SELECT id, name FROM %1 ORDER BY id"_s.arg(mPeople));
  mFrame->DBGrid1->setCurrentIndex(Cell(1, 1));
  AnswerForm([](QDialog& aForm) {
    EXPECT_TRUE(dynamic_cast<TFieldInfoForm&>(aForm).FieldValueRE->toPlainText().isEmpty());
    return int(QDialog::Accepted);
  });
  mFrame->ShowFieldInfo();
  EXPECT_EQ(Read(u"SELECT COUNT(*) FROM %1 WHERE name IS NULL"_s.arg(mPeople)), u"1"_s);
  EXPECT_TRUE(mPrompts.Texts().isEmpty()) << mPrompts.Texts().join(u'|').toStdString();

  mFrame->EditModeChk->setChecked(false);
  Run(u"SELECT id, name FROM %1 ORDER BY id"_s.arg(mPeople));
  mFrame->DBGrid1->setCurrentIndex(Cell(0, 1));
  AnswerForm([&readOnly](QDialog& aForm) {
    auto& form = dynamic_cast<TFieldInfoForm&>(aForm);
    readOnly = form.FieldValueRE->isReadOnly() && !form.SaveBut->isEnabled();
    return int(QDialog::Accepted);
  });
  mFrame->ShowFieldInfo();
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(Read(u"SELECT name FROM %1 WHERE id = 1"_s.arg(mPeople)), u"bob"_s);
}

TEST_P(QueryGridEditTest, TheGridMenuFollowsTheSelectedFieldAndBlobsLoadAndSave) {
  const QString folder = testenv::NewFolder(u"blobs"_s);
  const QString picture = folder + u"/in put.png"_s;
  WriteBytes(picture, QByteArray("\x89PNG\r\n\0\x1a", 8));
  mFrame->EditModeChk->setChecked(true);
  Run(u"SELECT id, name, photo FROM %1 ORDER BY id"_s.arg(mPeople));
  mFrame->DBGrid1->setCurrentIndex(Cell(0, 1));
  mFrame->UpdateGridPopup();
  EXPECT_EQ(mFrame->DBGridPopup->actions().first()->text(), u"[name] properties"_s);
  EXPECT_FALSE(PopupItem("Saveblob1")->isEnabled());
  EXPECT_FALSE(PopupItem("Loadblob1")->isEnabled());
  mFrame->DBGrid1->setCurrentIndex(Cell(0, 2));
  mFrame->UpdateGridPopup();
  EXPECT_TRUE(PopupItem("Saveblob1")->isEnabled());
  EXPECT_TRUE(PopupItem("Loadblob1")->isEnabled());

  mPrompts.Add({QString(), mrNone, picture});
  mFrame->LoadBlobClick();
  EXPECT_TRUE(mPrompts.Texts().contains(picture + u" loaded"_s)) << mPrompts.Texts().join(u'|').toStdString();
  EXPECT_EQ(mFrame->ResultModel().data(Cell(0, 2)).toString(), u"(BLOB)"_s);

  // Saved to a file whose name Paint must get as one argument; a missing
  // Paint shows its error and the file stays written.
  const QString saved = folder + u"/out \"1\".png"_s;
  mFrame->PaintProgram = u"qv-no-such-paint-program"_s;
  mPrompts.Add({QString(), mrNone, saved});
  mFrame->SaveBlobClick();
  EXPECT_EQ(ReadBytes(saved), QByteArray("\x89PNG\r\n\0\x1a", 8));
  EXPECT_TRUE(mPrompts.Texts().last().contains(u"qv-no-such-paint-program"_s))
      << mPrompts.Texts().join(u'|').toStdString();

  // Without edit mode a chosen file is not loaded.
  mFrame->EditModeChk->setChecked(false);
  Run(u"SELECT id, name, photo FROM %1 ORDER BY id"_s.arg(mPeople));
  mFrame->DBGrid1->setCurrentIndex(Cell(1, 2));
  mFrame->UpdateGridPopup();
  EXPECT_FALSE(PopupItem("Loadblob1")->isEnabled());
  mPrompts.Add({QString(), mrNone, picture});
  mFrame->LoadBlobClick();
  EXPECT_EQ(mPrompts.Texts().last(), u"EditMode not enabled"_s);
  EXPECT_EQ(Read(u"SELECT COUNT(*) FROM %1 WHERE photo IS NOT NULL"_s.arg(mPeople)), u"1"_s);
}

TEST_P(QueryGridEditTest, SortAndFilterLabelsApplyTheirBoxes) {
  Run(u"SELECT id, name FROM %1"_s.arg(mPeople));
  mFrame->SortEd->setText(u"name DESC"_s);
  // A click on the label itself.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(mFrame->Label2, &press);
  EXPECT_EQ(mFrame->ResultModel().data(Cell(0, 1)).toString(), u"carl"_s);
  EXPECT_TRUE(mFrame->SortEd->styleSheet().contains(u"yellow"_s));
  mFrame->FilterEd->setText(u"id < 3"_s);
  mFrame->Label5Click();
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 2);
  EXPECT_EQ(mFrame->ResultModel().data(Cell(0, 1)).toString(), u"bob"_s);
  // An empty box only turns white.
  mFrame->FilterEd->clear();
  mFrame->Label5Click();
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 2);
  EXPECT_TRUE(mFrame->FilterEd->styleSheet().contains(u"white"_s));
}

TEST_P(QueryGridEditTest, LogQueryLogsEveryStepAndBindsNoGrid) {
  AnswerParams(u"x=7;integer"_s);
  mFrame->SetSqlLines({u"SELECT id FROM %1 WHERE id < :x AND id > 2"_s.arg(mPeople)});
  mFrame->SaveAndExecuteLogOnly();
  const QString log = Log();
  for (const QString& step : {u"Refresh Connection Done."_s, u"Setting Command Text"_s, u"Searching for Params"_s,
                              u"Setting Params..."_s, u"Done Setting Params."_s, u"Opening Dataset..."_s,
                              u"Done Opening Dataset."_s, u"Single value returned: 3"_s, u"Committed transaction"_s,
                              u"Returned: 1 records"_s})
    EXPECT_TRUE(log.contains(step)) << step.toStdString() << "\n" << log.toStdString();
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 0);
  EXPECT_EQ(mFrame->Parameters().Values(u"x"_s), u"7;integer"_s);
}

TEST_P(QueryGridEditTest, TheSchemaSelectorWritesASchemaQueryThatRuns) {
  AnswerForm([](QDialog& aForm) {
    auto& selector = dynamic_cast<TSchemaSelector&>(aForm);
    selector.SchemaConstLB->setCurrentRow(selector.SchemaConstLB->row(
        selector.SchemaConstLB->findItems(u"Tables"_s, Qt::MatchExactly).first()));
    EXPECT_FALSE(selector.SchemaDescMemo->toPlainText().isEmpty());
    EXPECT_EQ(selector.ParametersLB->count(), 4);
    return int(QDialog::Accepted);
  });
  mFrame->SetSqlLines({u"SELECT 42"_s, u"  FROM mine"_s});
  mFrame->Schema1Click();
  const QStringList schemaLines{u"SCHEMA"_s,       u"SchemaType=Tables"_s, u"TABLE_CATALOG="_s,
                                u"TABLE_SCHEMA="_s, u"TABLE_NAME="_s,       u"TABLE_TYPE="_s};
  EXPECT_EQ(mFrame->SqlLines(), schemaLines);
  EXPECT_EQ(mFrame->Name(), u"Tables Schema"_s);
  // The replacement is one step the user can take back, and redo.
  QTest::keyClick(mFrame->SQLQueryMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(mFrame->SqlLines(), (QStringList{u"SELECT 42"_s, u"  FROM mine"_s}));
  QTest::keyClick(mFrame->SQLQueryMemo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(mFrame->SqlLines(), schemaLines);
  mFrame->ExecuteQuery(false);
  EXPECT_GT(mFrame->ResultModel().rowCount(), 0) << Log().toStdString();

  // A locked tab keeps its text and says why.
  mFrame->LockTabChk->setChecked(true);
  mFrame->Schema1Click();
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
  EXPECT_EQ(mPrompts.Texts().last(), u"You must unlock this tab to change or delete it"_s);
}

}  // namespace workbenchtest
