#include <binder/BinderScopes.h>

#include <binder/Int2NodeMapper.h>
#include <foundation/qvProgress.h>
#include <tests/binder/BinderTestDb.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

using namespace int2node;

namespace {

// Collects what the program writes to its log for the life of the object.
class TCapturedWarnings {
public:
  TCapturedWarnings() { mPrevious = qInstallMessageHandler(&Handle); }
  ~TCapturedWarnings() { qInstallMessageHandler(mPrevious); }
  static QStringList& Lines() {
    static QStringList lines;
    return lines;
  }

private:
  static void Handle(QtMsgType, const QMessageLogContext&, const QString& aText) { Lines() << aText; }
  QtMessageHandler mPrevious = nullptr;
};

TEST(BinderScopesTest, RangesAndStatusesArePoppedOnEveryWayOut) {
  TqvProgress progress(QStringLiteral("p"), QString());
  {
    const TProgressRange range(&progress, QStringLiteral("outer"), 0, 10);
    const TProgressStatus status(&progress, QStringLiteral("working"));
    EXPECT_EQ(progress.RangeCount(), 1);
    EXPECT_EQ(progress.Status(), QStringLiteral("working"));
  }
  EXPECT_EQ(progress.RangeCount(), 0);
  EXPECT_TRUE(progress.Status().isEmpty());
  EXPECT_THROW(
      {
        const TProgressRange range(&progress, QStringLiteral("outer"), 0, 10);
        throw std::runtime_error("failed inside");
      },
      std::runtime_error);
  EXPECT_EQ(progress.RangeCount(), 0);
  // No progress object: nothing to push or pop.
  const TProgressRange none(nullptr, QStringLiteral("x"), 0, 1);
}

// An undo that fails while an exception unwinds (the range was popped by
// someone else; the progress callback fails) would end the program if it
// raised: it is logged, and the first failure is the one that arrives.
TEST(BinderScopesTest, AFailedUndoIsLoggedWhileTheFailureTravelsOn) {
  TCapturedWarnings warnings;
  TCapturedWarnings::Lines().clear();
  TqvProgress progress(QStringLiteral("p"), QString());
  try {
    const TProgressRange range(&progress, QStringLiteral("outer"), 0, 10);
    const TProgressStatus status(&progress, QStringLiteral("working"));
    progress.PopRange();
    progress.PopStatus();
    throw std::runtime_error("the real failure");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the real failure");
  }
  const QStringList& lines = TCapturedWarnings::Lines();
  ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PopStatus failed while leaving a block: "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("PopRange failed while leaving a block: "))) << lines[1].toStdString();
}

TEST(BinderScopesTest, TheLeaseHoldsTheConnectionsForItsBlock) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  TMapperSettings settings;
  db.LoadConfig(QStringLiteral("ConfigA.xml"), settings);
  TInt2NodeMapper mapper(settings);
  {
    const TConnectionLease lease(mapper);
    EXPECT_TRUE(mapper.ConnectionsOpen());
  }
  EXPECT_FALSE(mapper.ConnectionsOpen());
  // A connection that does not open: no lease, nothing left open.
  TMapperSettings broken;
  broken.CopyFrom(settings);
  broken.Queries(NodesQuery).SetConnectionString(QStringLiteral("Provider=NoSuchProvider;Data Source=x"));
  TInt2NodeMapper brokenMapper(broken);
  EXPECT_THROW(TConnectionLease lease(brokenMapper), EInt2NodeMapper);
  EXPECT_FALSE(brokenMapper.ConnectionsOpen());
}

}  // namespace
