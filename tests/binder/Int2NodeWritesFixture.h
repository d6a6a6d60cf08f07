#pragma once

// The fixture of the engine's writes tests against the fixture database: a
// fault seam for the data-access layer, a process log read back line by
// line, the loaded engine and direct SQL on the database.

#include "BinderTestDb.h"

#include <binder/Int2NodeMapper.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvProgress.h>
#include <platform/adodb/DataSet.h>

#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace bindertest {

// Makes the data-access layer fail one step as a driver would, for the
// life of the object.
class TFault {
public:
  // aStep: "BeginTrans", "CommitTrans" or "Execute"; for "Execute" only a
  // command holding aCommandPart fails.
  TFault(const char* aStep, const QString& aCommandPart = QString()) {
    const QString step = QString::fromLatin1(aStep);
    SetAdoFaultHookForTesting([this, step, aCommandPart](const char* aAsked, const QString& aCommand) {
      if (QString::fromLatin1(aAsked) == QStringLiteral("Execute")) Executed << aCommand;
      if (QString::fromLatin1(aAsked) != step || !aCommand.contains(aCommandPart)) return;
      ++Hits;
      throw EADOError(QStringLiteral("injected %1 failure").arg(step));
    });
  }
  ~TFault() { SetAdoFaultHookForTesting({}); }
  TFault(const TFault&) = delete;
  TFault& operator=(const TFault&) = delete;

  int Hits = 0;
  QStringList Executed;
};

// A process log the test reads back line by line.
class TLog {
public:
  TLog() : Stream(&mText) {}
  QStringList Lines() const {
    QStringList lines = mText.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  QTextStream Stream;

private:
  QString mText;
};

class Int2NodeWritesDb : public ::testing::TestWithParam<TDbKind> {
protected:
  Int2NodeWritesDb() : mDb(GetParam()) {}

  std::unique_ptr<TInt2NodeMapper> Loaded(const QString& aConfig = QStringLiteral("ConfigA.xml")) {
    mDb.LoadConfig(aConfig, mSettings);
    return LoadedWith(mSettings);
  }
  static std::unique_ptr<TInt2NodeMapper> LoadedWith(const TMapperSettings& aSettings) {
    auto mapper = std::make_unique<TInt2NodeMapper>(aSettings);
    mapper->AllocAllConnections();
    bool cancelled = false;
    mapper->ReFillAllNodesList(nullptr, cancelled);
    mapper->ReFillAllIntsList(false, nullptr, cancelled);
    EXPECT_FALSE(cancelled);
    return mapper;
  }

  // The rows of a query as "a|b|c" lines, read on the test's own
  // connection (TBinderDb::Direct), apart from the engine's.
  QStringList Rows(const QString& aSql) const { return RowsIn(mDb, aSql); }
  static QStringList RowsIn(const TBinderDb& aDb, const QString& aSql) {
    TADODataSet data(&aDb.Direct());
    data.SetCursorLocation(adUseClient);
    data.SetParamCheck(false);
    data.SetCommandText(aSql);
    data.Open();
    QStringList rows;
    for (; !data.Eof(); data.Next()) {
      QStringList cells;
      for (int i = 0; i < data.FieldCount(); ++i) cells << data.Fields(i).AsString();
      rows << cells.join(u'|');
    }
    return rows;
  }
  // Every table the writes may touch, as text: equal before and after means
  // nothing changed.
  QStringList Snapshot() const { return SnapshotOf(mDb); }
  static QStringList SnapshotOf(const TBinderDb& aDb) {
    QStringList all;
    for (const char* sql : {"SELECT * FROM crashes ORDER BY case_id", "SELECT * FROM crash_nodes ORDER BY case_id",
                            "SELECT * FROM streets ORDER BY street_id", "SELECT * FROM street_refs ORDER BY ref_id",
                            "SELECT * FROM street_notes ORDER BY note_id"}) {
      all << RowsIn(aDb, QString::fromLatin1(sql));
    }
    return all;
  }

  static TIntItem& Int(TInt2NodeMapper& aMapper, const QString& aName) {
    const int index = aMapper.IndexOfInt(aName);
    EXPECT_GE(index, 0) << aName.toStdString();
    return aMapper.Intersection(index);
  }
  static const TNodeItem& NodeNumbered(const TInt2NodeMapper& aMapper, int aNumber) {
    for (int i = 0; i < aMapper.NodeCount(); ++i) {
      if (aMapper.Node(i).Number == aNumber) return aMapper.Node(i);
    }
    ADD_FAILURE() << "no node " << aNumber;
    return aMapper.Node(0);
  }
  static void ExpectInvariant(const TInt2NodeMapper& aMapper) {
    QString why;
    EXPECT_TRUE(CheckStatsInvariant(aMapper, &why)) << why.toStdString();
  }

  TBinderDb mDb;
  TMapperSettings mSettings;
};

inline std::unique_ptr<TCrashItem> Crash(const QString& aCaseId, const QString& aPrimary, const QString& aCross) {
  auto crash = std::make_unique<TCrashItem>(aCaseId);
  crash->PrimaryStreet = aPrimary;
  crash->CrossStreet = aCross;
  return crash;
}

// ConfigA with the street names read through the street ids (the streets
// table), as a county that keeps only ids in its crash rows would: an
// assignment that writes the node's street ids moves its crashes to the
// intersection of the node's spellings.
inline void NamesByStreetId(TMapperSettings& aSettings) {
  aSettings.Queries(IntCountQuery).SQL().SetText(
      "SELECT s1.street_name AS PrimaryStreet, s2.street_name AS CrossStreet,\n"
      "c.primary_street_id AS PrimaryStreetID, c.cross_street_id AS CrossStreetID, COUNT(*) AS CrashCount\n"
      "FROM crashes c JOIN streets s1 ON s1.street_id = c.primary_street_id\n"
      "JOIN streets s2 ON s2.street_id = c.cross_street_id WHERE %s\n"
      "GROUP BY s1.street_name, s2.street_name, c.primary_street_id, c.cross_street_id");
  aSettings.Queries(CrashesQuery).SQL().SetText(
      "SELECT c.case_id AS CaseId, c.crash_date AS CrashDate, c.node_id AS NodeId,\n"
      "s1.street_name AS PrimaryStreet, s2.street_name AS CrossStreet,\n"
      "c.primary_street_id AS PrimaryStreetId, c.cross_street_id AS CrossStreetId, c.dir1 AS Dir1, c.dir2 AS Dir2\n"
      "FROM crashes c JOIN streets s1 ON s1.street_id = c.primary_street_id\n"
      "JOIN streets s2 ON s2.street_id = c.cross_street_id\n"
      "WHERE %s AND ((UPPER(s1.street_name) = UPPER('%s') AND UPPER(s2.street_name) = UPPER('%s'))\n"
      "OR (UPPER(s2.street_name) = UPPER('%s') AND UPPER(s1.street_name) = UPPER('%s')))\n"
      "ORDER BY c.case_id");
}

}  // namespace bindertest
