// What a save whose reply was lost left on the server, told from the record
// read back: one row per way the two documents can differ.

#include <dataentry/DESaveOutcome.h>

#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <QString>

namespace {

// A definition with one location "Crash" (written or not; LoadedCount as the
// server reports it), the key CaseNumber and the field Officer, and the
// checksum of the record as loaded.
TqvXmlDocument Definition(bool aDoWrite, int aLoadedCount, const QString& aOfficer, quint32 aChecksum,
                          const QString& aOfficerLocation = QStringLiteral("Crash")) {
  const QString text =
      QStringLiteral(
          "<qvroot><DataEntryDefinition><General><AsLoadedChecksum>%1</AsLoadedChecksum></General>"
          "<UpdateLocs><UpdateLoc><Name>Crash</Name><DoWrite>%2</DoWrite><LoadedCount>%3</LoadedCount>"
          "<UniqueFields><EntryField><Name>CaseNumber</Name><FieldName>case_number</FieldName>"
          "<DBValue>2024-000101</DBValue></EntryField></UniqueFields></UpdateLoc></UpdateLocs>"
          "<EntryFields>"
          "<EntryField><Name>CaseNumber</Name><UpdateLocName>Crash</UpdateLocName><FieldName>case_number</FieldName>"
          "<DBValue>2024-000101</DBValue></EntryField>"
          "<EntryField><Name>Officer</Name><UpdateLocName>%5</UpdateLocName><FieldName>officer</FieldName>"
          "<DBValue>%4</DBValue></EntryField>"
          "<EntryField><Name>Note</Name><UpdateLocName>Crash</UpdateLocName><FieldName></FieldName>"
          "<DBValue>not stored</DBValue></EntryField>"
          "</EntryFields></DataEntryDefinition></qvroot>")
          .arg(aChecksum)
          .arg(aDoWrite ? QStringLiteral("True") : QStringLiteral("False"))
          .arg(aLoadedCount)
          .arg(aOfficer, aOfficerLocation);
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, text);
  return document;
}

TEST(DESaveOutcomeTest, TheRecordReadBackTellsWhatTheServerHolds) {
  const QString typed = QStringLiteral("Dep. A. Quill"), loaded = QStringLiteral("Dep. K. Marsh");
  struct TCase {
    const char* Name;
    TqvXmlDocument Sent, Stored;
    TDESaveOutcome Outcome;
  };
  const TCase cases[] = {
      {"the save was stored", Definition(true, 1, typed, 111), Definition(true, 1, typed, 222), TDESaveOutcome::Stored},
      {"the record is as loaded", Definition(true, 1, typed, 111), Definition(true, 1, loaded, 111),
       TDESaveOutcome::NotStored},
      {"someone else changed it", Definition(true, 1, typed, 111), Definition(true, 1, QStringLiteral("Sgt. B. Lowe"), 333),
       TDESaveOutcome::Changed},
      {"a new record was stored", Definition(true, 0, typed, 0), Definition(true, 1, typed, 444), TDESaveOutcome::Stored},
      {"a new record was not stored", Definition(true, 0, typed, 0), Definition(true, 0, typed, 0),
       TDESaveOutcome::NotStored},
      {"the delete ran", Definition(false, 1, loaded, 111), Definition(false, 0, loaded, 0), TDESaveOutcome::Stored},
      {"the delete did not run", Definition(false, 1, loaded, 111), Definition(false, 1, loaded, 111),
       TDESaveOutcome::NotStored},
      // A field of a location that is not written is not compared.
      {"a field of no written location", Definition(true, 1, typed, 111, QStringLiteral("Vehicle")),
       Definition(true, 1, loaded, 222, QStringLiteral("Vehicle")), TDESaveOutcome::Stored},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DESaveOutcome(c.Sent, c.Stored), c.Outcome);
  }
  // A reply that holds no definition tells nothing.
  TqvXmlDocument empty = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(empty, QStringLiteral("<qvroot/>"));
  EXPECT_EQ(DESaveOutcome(Definition(true, 1, typed, 111), empty), TDESaveOutcome::Changed);
}

}  // namespace
