// The debug lines of a run: the connection and the data set in the text
// form of a stored component.

#include <workbench/QueryDebugLines.h>

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The cases fix the quoting rule. Printable runs go between single quotes, with an inner quote
// doubled, so "it's" becomes 'it''s'. Each control character is written outside the quotes as #
// and its code: CR as #13, LF as #10, tab as #9. A null string is written as '', and non-ASCII
// letters stay inside the quotes unchanged.
TEST(QueryDebugLinesTest, TextValuesAreQuotedAsAComponentStreamWritesThem) {
  const struct {
    QString text;
    QString written;
  } cases[] = {
      {QString(), u"''"_s},
      {u"plain"_s, u"'plain'"_s},
      {u"it's"_s, u"'it''s'"_s},
      {u"a\r\nb"_s, u"'a'#13#10'b'"_s},
      {u"\tx"_s, u"#9'x'"_s},
      {u"end\n"_s, u"'end'#10"_s},
      {u"\u00C4rzte"_s, u"'\u00C4rzte'"_s},
  };
  // Streaming the input text into the failure message names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(ComponentTextString(c.text), c.written) << c.text.toStdString();
}

TEST(QueryDebugLinesTest, ConnectionAndDataSetShowTheirPropertiesPasswordMasked) {
  TADOConnection connection;
  // The connection string holds a password, and the last check of this block requires that its
  // text appears on no line of the output.
  connection.SetConnectionString(u"Driver={PostgreSQL Unicode};Server=db;Uid=ann;Pwd=TopSecret9"_s);
  connection.SetCommandTimeout(45);
  // The second argument names the connection. Here it becomes the object's name on the first line,
  // while for the data set below it appears as the Connection property.
  const QStringList lines = ComponentToText(connection, u"ADOConnection"_s);
  EXPECT_EQ(lines.first(), u"object ADOConnection: TADOConnection"_s);
  EXPECT_EQ(lines.last(), u"end"_s);
  // These checks look for single lines anywhere in the output, so the order and full set of the
  // connection's other properties are not pinned down here.
  EXPECT_TRUE(lines.contains(u"  CommandTimeout = 45"_s)) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.contains(u"  Connected = False"_s));
  EXPECT_FALSE(lines.join(u'\n').contains(u"TopSecret9"_s));

  TADODataSet data(&connection);
  data.SetName(u"ADODataSet"_s);
  // The text holds a quote, a line feed and two :name markers. The expected output doubles the
  // quote, writes the LF as #10, and turns the markers into two Parameters items in the order they
  // appear.
  data.SetCommandText(u"SELECT 'x'\nFROM t WHERE a = :street AND b = :day"_s);
  data.SetCursorType(adOpenStatic);
  data.SetLockType(adLockOptimistic);
  // Only the first parameter, street, gets a value. The second is listed as Value = Null, and both
  // show DataType ftUnknown because no type is set.
  data.Parameters()[0].SetValue(u"Main"_s);
  // The full list fixes the order of properties and an indent of two blanks per nesting level. It
  // also requires that properties this test never sets, such as CommandTimeout -1, Filter and
  // ParamCheck, are still written.
  EXPECT_EQ(ComponentToText(data, u"ADOConnection"_s),
            (QStringList{u"object ADODataSet: TADODataSet"_s,
                         u"  Connection = ADOConnection"_s,
                         u"  CursorLocation = clUseClient"_s,
                         u"  CursorType = ctStatic"_s,
                         u"  LockType = ltOptimistic"_s,
                         u"  CommandText = 'SELECT ''x'''#10'FROM t WHERE a = :street AND b = :day'"_s,
                         u"  CommandTimeout = -1"_s,
                         u"  Filter = ''"_s,
                         u"  Filtered = False"_s,
                         u"  ParamCheck = True"_s,
                         u"  Parameters = <"_s,
                         u"    item"_s,
                         u"      Name = 'street'"_s,
                         u"      DataType = ftUnknown"_s,
                         u"      Value = 'Main'"_s,
                         u"    end"_s,
                         u"    item"_s,
                         u"      Name = 'day'"_s,
                         u"      DataType = ftUnknown"_s,
                         u"      Value = Null"_s,
                         u"    end>"_s,
                         u"end"_s}));
}

}  // namespace
