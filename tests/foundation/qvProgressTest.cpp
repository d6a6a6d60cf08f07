#include <foundation/qvProgress.h>

#include "../support/TestEnv.h"

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {

QString ReadFile(const QString& aName) {
  QFile file(aName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The texts of every element named aElement, in document order; fails the
// test when the file is not well-formed XML.
QStringList ElementTexts(const QString& aXml, const QString& aElement) {
  QStringList texts;
  QXmlStreamReader reader(aXml);
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == aElement) {
      texts.append(reader.readElementText());
    }
  }
  EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
  return texts;
}

class ProgressTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { qvStringsInitialization(); }
  QString Folder() { return testenv::NewFolder(QStringLiteral("progress")) + QLatin1Char('/'); }
};

TEST_F(ProgressTest, WithoutAFileNameStacksAndCallbacksStillWork) {
  TqvProgress progress(QStringLiteral("P"), QString());
  int notified = 0;
  progress.SetOnProgressChange([&notified](TqvProgress*) { ++notified; });
  progress.PushStatus(QStringLiteral("one"));
  progress.PushStatusFmt(QStringLiteral("two %d"), {2});
  EXPECT_EQ(progress.Status(), QStringLiteral("two 2"));
  EXPECT_EQ(progress.StatusList(), QStringLiteral("\"two 2\",one"));
  progress.SetStatus(QStringLiteral("second"));
  EXPECT_EQ(progress.PopStatus(), QStringLiteral("second"));
  progress.SetCancelled(true);
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_EQ(notified, 5);
  EXPECT_TRUE(progress.FileName().isEmpty());
}

TEST_F(ProgressTest, EmptyStacksRaiseChains) {
  TqvProgress progress(QStringLiteral("P"), QString());
  try {
    progress.PopRange();
    FAIL() << "no exception";
  } catch (const EqvProgress& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false),
              QStringLiteral("EqvProgress: Nothing on the progress stack\r\n EqvProgress: PopRange\r\n "));
  }
  try {
    progress.PopStatus();
    FAIL() << "no exception";
  } catch (const EqvProgress& e) {
    const QString text = ExceptionSimpleFormat(&e, false);
    EXPECT_TRUE(text.startsWith(QStringLiteral("EStringListError: List index out of bounds (0)"))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("EqvProgress: PopStatus\r\n ")));
  }
}

TEST_F(ProgressTest, RangesAndPercentages) {
  // The range list is shown to the user, in the user's number form.
  testenv::ScopedLocale english{QStringLiteral("en_US")};
  TqvProgress progress(QStringLiteral("P"), QString());
  EXPECT_EQ(progress.StartValue(), 0.0);
  EXPECT_EQ(progress.EndValue(), 100.0);
  EXPECT_EQ(progress.PercentDone(), 0.0);
  progress.SetCurrentValue(5.0);  // no range: nothing happens
  EXPECT_EQ(progress.RangeCount(), 0);
  EXPECT_TRUE(progress.RangeStatus().isEmpty());

  progress.PushRange(QStringLiteral("outer"), 0, 10, 5);
  progress.PushRange(QStringLiteral("flat"), 3, 3, 3);
  progress.PushRange(QStringLiteral("done"), 0, 4, 4);
  progress.PushRange(QStringLiteral("inner"));
  EXPECT_EQ(progress.RangeStatus(), QStringLiteral("inner"));
  EXPECT_EQ(progress.Range(), 99.0);
  progress.IncCurValue(49.5);
  EXPECT_DOUBLE_EQ(progress.PercentDone(), 50.0);
  EXPECT_DOUBLE_EQ(progress.PercentToGo(), 50.0);
  EXPECT_EQ(progress.RangeList(), QStringLiteral("50.0%,50.0%"));
  progress.RangeToggle();
  EXPECT_EQ(progress.CurrentValue(), 25.0);
  progress.RangeToggle();
  EXPECT_EQ(progress.CurrentValue(), 75.0);
  progress.SetStatusAndCurrentValue(QStringLiteral("renamed"), 10);
  EXPECT_EQ(progress.RangeStatus(), QStringLiteral("renamed"));
  EXPECT_EQ(progress.PopRange(), QStringLiteral("\"renamed\",1,100,10"));
  EXPECT_EQ(progress.RangeStatus(), QStringLiteral("done"));
  EXPECT_EQ(progress.RangeCount(), 3);
  EXPECT_EQ(TqvProgress::PercentComplete(5, 5, 7), 0.0);
}

TEST_F(ProgressTest, RangeTextsSurviveACommaDecimalLocale) {
  const TFormatSettings saved = DefaultFormatSettings();
  DefaultFormatSettings().DecimalSeparator = QLatin1Char(',');
  TqvProgress progress(QStringLiteral("P"), QString());
  progress.PushRange(QStringLiteral("a, b"), 0.5, 2.5, 1.5);
  const double start = progress.StartValue();
  const double current = progress.CurrentValue();
  DefaultFormatSettings() = saved;
  EXPECT_EQ(start, 0.5);
  EXPECT_EQ(current, 1.5);
  QString status;
  double s = 0, e = 0, c = 0;
  TqvProgress::StringToRange(progress.PopRange(), status, s, e, c);
  EXPECT_EQ(status, QStringLiteral("a, b"));
  EXPECT_EQ(e, 2.5);
}

// A status holding double quotation marks (or a comma, or nothing but a
// quotation mark) keeps its range's numbers: the innermost range is read
// back from its text at every step.
TEST_F(ProgressTest, RangeTextsKeepStatusesWithQuotationMarks) {
  for (const QString& name : {QStringLiteral("Autoprocessing \"1 match\" ints"), QStringLiteral("\""),
                              QStringLiteral("\"A\" ST & 1ST, \"B\""), QStringLiteral("x\"\",1,2,3")}) {
    SCOPED_TRACE(name.toStdString());
    TqvProgress progress(QStringLiteral("P"), QString());
    progress.PushRange(name, 0, 311, 0);
    progress.SetCurrentValue(62.2);
    EXPECT_EQ(progress.RangeStatus(), name);
    EXPECT_EQ(progress.EndValue(), 311.0);
    EXPECT_NEAR(progress.PercentDone(), 20.0, 1e-9);
    progress.SetStatusAndCurrentValue(name + QStringLiteral(" \"more\""), 155.5);
    EXPECT_EQ(progress.RangeStatus(), name + QStringLiteral(" \"more\""));
    EXPECT_NEAR(progress.PercentDone(), 50.0, 1e-9);
    QString status;
    double s = -1, e = -1, c = -1;
    TqvProgress::StringToRange(progress.PopRange(), status, s, e, c);
    EXPECT_EQ(status, name + QStringLiteral(" \"more\""));
    EXPECT_EQ(std::make_tuple(s, e, c), std::make_tuple(0.0, 311.0, 155.5));
  }
}

TEST_F(ProgressTest, FreshFileSaysReady) {
  const QString folder = Folder();
  TqvProgress progress(QStringLiteral("P"), folder);
  EXPECT_EQ(progress.FileName(), folder + QStringLiteral("progress.xml"));
  const QString xml = ReadFile(progress.FileName());
  const QStringList texts = ElementTexts(xml, QStringLiteral("Text"));
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Ready - ")));
  EXPECT_TRUE(texts[0].endsWith(QStringLiteral(" GMT")));
  EXPECT_TRUE(xml.startsWith(QStringLiteral("<qvroot>")));  // no declaration, no mark
}

TEST_F(ProgressTest, PushesAreWrittenOldestFirstAndEscaped) {
  const QString folder = Folder();
  TqvProgress progress(QStringLiteral("P"), folder);
  progress.PushStatus(QStringLiteral("first <a> & \"b\""));
  progress.PushStatus(QStringLiteral("second"));
  progress.PushRange(QStringLiteral("copying </Text> 'x'"), 0, 200, 50);
  const QString xml = ReadFile(progress.FileName());
  EXPECT_EQ(ElementTexts(xml, QStringLiteral("Index")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")}));
  EXPECT_EQ(ElementTexts(xml, QStringLiteral("Text")),
            (QStringList{QStringLiteral("first <a> & \"b\""), QStringLiteral("second"),
                         QStringLiteral("copying </Text> 'x'")}));
  EXPECT_EQ(ElementTexts(xml, QStringLiteral("End")), QStringList{QStringLiteral("200")});
  EXPECT_EQ(ElementTexts(xml, QStringLiteral("Percent")), QStringList{QStringLiteral("25")});

  // SetStatus leaves the file alone; PopRange writes it.
  progress.SetStatus(QStringLiteral("changed"));
  EXPECT_FALSE(ReadFile(progress.FileName()).contains(QStringLiteral("changed")));
  progress.PopRange();
  EXPECT_TRUE(ElementTexts(ReadFile(progress.FileName()), QStringLiteral("Range")).isEmpty());
}

TEST_F(ProgressTest, DestructionLeavesSessionLoggedOut) {
  const QString folder = Folder();
  QString fileName;
  {
    TqvProgress progress(QStringLiteral("P"), folder);
    progress.PushStatus(QStringLiteral("working"));
    progress.PushRange(QStringLiteral("r"));
    fileName = progress.FileName();
  }
  EXPECT_EQ(ElementTexts(ReadFile(fileName), QStringLiteral("Text")), QStringList{QStringLiteral("Session logged out")});
}

TEST_F(ProgressTest, TheTimerThreadRewritesTheFile) {
  TqvProgress progress(QStringLiteral("P"), QString());
  progress.SetWriteInterval(5);
  progress.SetFileName(Folder());
  progress.PushStatus(QStringLiteral("busy"));
  ASSERT_TRUE(QFile::remove(progress.FileName()));
  // Bounded wait for the thread's next write; no fixed sleep.
  bool back = false;
  for (int spin = 0; spin < 2'000'000 && !back; ++spin) {
    back = QFileInfo::exists(progress.FileName());
    if (!back) std::this_thread::yield();
  }
  ASSERT_TRUE(back);
  // Written by rename, so a file that exists is complete.
  EXPECT_TRUE(ReadFile(progress.FileName()).contains(QStringLiteral("busy")));
}

TEST_F(ProgressTest, WorkersOnSeveralThreads) {
  TqvProgress progress(QStringLiteral("P"), QString());
  progress.SetWriteInterval(1);
  progress.SetFileName(Folder());
  std::atomic<int> notified{0};
  progress.SetOnProgressChange([&notified](TqvProgress*) { ++notified; });
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&progress, w] {
      for (int i = 0; i < 50; ++i) {
        progress.PushRange(QStringLiteral("w%1").arg(w), 0, 50, i);
        progress.PushStatus(QStringLiteral("step"));
        progress.PopStatus();
        progress.PopRange();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(progress.RangeCount(), 0);
  EXPECT_EQ(notified.load(), 4 * 50 * 4);
  EXPECT_FALSE(ElementTexts(ReadFile(progress.FileName()), QStringLiteral("Text")).isEmpty());
}

}  // namespace
