/*
 * Parse and Sample build DOM documents from inline text or from files under the source tree's
 * fake-server sample folder. SampleStreetsDefinition and SampleStreets load the sample street
 * definition and then a shared street normalizer, importing its streets before its aliases.
 * StreetsXml writes a street list from rows, and Lines copies a TStrings into a QStringList so
 * results compare with gtest equality.
 */
#pragma once

// Small shared fixtures of the normalizer tests: sample documents of the
// fake server and street lists written inline.

#include <normalizer/hvNormalizeStreets.h>

#include <foundation/qvXmlDom.h>
#include <platform/rtl/StringList.h>
#include <tests/support/TestEnv.h>

#include <QFile>

#include <memory>

#include <tests/support/QtPrinters.h>

namespace fixtures {

inline TqvXmlDocument Parse(const QString& aXML) {
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(doc, aXML);
  return doc;
}

inline TqvXmlDocument Sample(const QString& aRelativePath) {
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  // Paths are relative to testing/fakeserver/sample, for example "objects/normalize-streets/Velmor
  // Streets.xml".
  TqvXmlDom::Load(doc, testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample/") + aRelativePath);
  return doc;
}

inline ThvNormalizeStreetsDefinition SampleStreetsDefinition() {
  ThvNormalizeStreetsDefinition def;
  def.LoadFromXML(Sample(QStringLiteral("objects/normalize-streets/Velmor Streets.xml")).DocumentElement(),
                  true);
  return def;
}

// The sample street list with its aliases.
inline std::shared_ptr<ThvNormalizeStreets> SampleStreets() {
  const ThvNormalizeStreetsDefinition def = SampleStreetsDefinition();
  auto streets = std::make_shared<ThvNormalizeStreets>(&def);
  streets->ImportStreetsLtd(Sample(QStringLiteral("locations/streets/Velmor Streets.xml")).DocumentElement(),
                            true);
  streets->ImportAliases(Sample(QStringLiteral("locations/aliases/Velmor Streets.xml")).DocumentElement(),
                         true, true);
  return streets;
}

struct TStreetRow {
  int Number;
  const char *Name, *Unique1, *Unique2;
};

// A street list document under "qvroot".
inline QString StreetsXml(std::initializer_list<TStreetRow> aRows,
                          const QString& aGUID = QStringLiteral("{GUID-1}")) {
  QString xml = QStringLiteral("<qvroot><NormalizeStreets><General><GUID>%1</GUID></General><Streets>").arg(aGUID);
  for (const TStreetRow& row : aRows) {
    // The arg calls fill %1, then %2 to %4, then %5, each taking the lowest marker left. DBID is
    // 100 plus the number, so row 3 gets DBID 103. Name and both Unique fields are HTML-escaped so
    // that & or < still give valid XML.
    xml += QStringLiteral("<Street><StreetNumber>%1</StreetNumber><Name>%2</Name><Unique1>%3</Unique1>"
                          "<Unique2>%4</Unique2><DBID>%5</DBID></Street>")
               .arg(row.Number)
               .arg(QString::fromUtf8(row.Name).toHtmlEscaped(), QString::fromUtf8(row.Unique1).toHtmlEscaped(),
                    QString::fromUtf8(row.Unique2).toHtmlEscaped())
               .arg(100 + row.Number);
  }
  return xml + QStringLiteral("</Streets></NormalizeStreets></qvroot>");
}

inline QStringList Lines(const TStrings& aList) {
  QStringList out;
  // Copies the entries in index order, so the result keeps the list's order.
  for (int i = 0; i < aList.Count(); ++i) out << aList.Strings(i);
  return out;
}

}  // namespace fixtures
