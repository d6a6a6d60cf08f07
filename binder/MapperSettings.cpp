/*
 * Saves and restores the junction binder's settings as XML and builds the duplicate-street merge
 * SQL from identifiers it has checked. TMapperSettings owns six TQuerySettings and one
 * TDuplicateStreetsSettings, which share TConnectionSettings for the connection string, login and
 * password. It drives their SaveToXML and LoadFromXML under one MapperSettings element. Passwords
 * pass through dataprotect when saved and read back. Loading fills a copy of the current settings
 * and copies it back only on success. An element the file lacks keeps its current value, except
 * the query settings and the line lists, which start empty.
 */
#include "MapperSettings.h"

#include <foundation/qvFiles.h>
#include <foundation/qvSqlTemplate.h>
#include <foundation/qvXmlDom.h>
#include <foundation/qvXmlDomLists.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/dataprotect/DataProtect.h>

#include <QRegularExpression>

// Indexed by msQueryType, so the order must match the enum. Each TQuerySettings takes its settings
// name from here, and LoadFrom finds a stored query by that Name attribute. Renaming an entry
// therefore leaves a file's query under the old name unread.
const std::array<QString, 7> msQueryNames = {
    QStringLiteral("IntCountQuery"),    QStringLiteral("CrashesQuery"),
    QStringLiteral("NodesQuery"),       QStringLiteral("InsertCrashQuery"),
    QStringLiteral("UpdateCrashQuery"), QStringLiteral("LookupStreetIdQuery"),
    QStringLiteral("ExportNodeIdsQuery"),
};

namespace {

// The text of aNode's child aName, or aCurrent when there is no such child.
QString ReadText(const TqvXmlNode& aNode, const QString& aName, const QString& aCurrent) {
  return TqvXmlDom::selectString(aNode, aName, aCurrent);
}

// Unlike ReadText, this clears aList first, so a nil node or a missing path leaves the list empty
// rather than keeping its earlier lines.
void ReadLines(const TqvXmlNode& aNode, const QString& aPath, TStrings& aList) {
  aList.Clear();
  if (aNode.IsNil()) return;
  for (const TqvXmlNode& line : TqvXmlDom::selectNodes(aNode, aPath))
    aList.Add(TqvXmlDom::XMLNodeText(line));
}

// The parent element is added even for an empty list. Each entry becomes a Line child, which
// ReadLines reads back through the path "<aName>/Line".
void WriteLines(const TqvXmlNode& aNode, const QString& aName, const TStrings& aList) {
  const TqvXmlNode parent = TqvXmlDom::addNode(aNode, aName);
  for (int i = 0; i < aList.Count(); ++i) addTextNode(parent, QStringLiteral("Line"), aList[i]);
}

// The delimiter keeps its blanks through XML, which trims texts.
QString EncodeDelimiter(const QString& aDelimiter) {
  // For example, " - " is stored as ".sp.-.sp.". DecodeDelimiter matches ".sp." in any case, so
  // ".SP." also comes back as a blank.
  QString out = aDelimiter;
  return out.replace(u' ', QStringLiteral(".sp."));
}

QString DecodeDelimiter(const QString& aStored) {
  QString out = aStored;
  return out.replace(QStringLiteral(".sp."), QStringLiteral(" "), Qt::CaseInsensitive);
}

// Returns aName unchanged or throws. aRole is the XML element name, so the message points at the
// value to correct, e.g. Invalid identifier for StreetsTableName: "my table".
QString CheckedIdentifier(const QString& aName, const QString& aRole) {
  if (!IsSqlIdentifier(aName))
    throw EMapperSettings::createFmt("Invalid identifier for %s: \"%s\"", {aRole, aName});
  return aName;
}

}  // namespace

QString MapperConfigFileName() {
  return GetAppDataDir(QStringLiteral("qvJunctionBinder")) + QStringLiteral("/Config.xml");
}

// --- TConnectionSettings ---

void TConnectionSettings::Clear() {
  // mSettingsName is not cleared: it is the object's fixed name for errors and for the Name
  // attribute.
  mConnectionString.clear();
  mPassword.clear();
  mLogin.clear();
}

void TConnectionSettings::SaveToXML(const TqvXmlNode& aNode) const {
  QString stored;
  // An empty password is no secret: it needs no key.
  if (!mPassword.isEmpty()) {
    // When the password is empty, stored stays empty and an empty Password element is written.
    try {
      stored = dataprotect::Protect(mPassword);
    } catch (const EDataProtect& e) {
      // The message starts with the kind, e.g. "CrashesQuery: the password cannot be protected".
      // The caught error is passed along as the third argument.
      throw EMapperSettings::createFmt("%s: the password cannot be protected", {mSettingsName}, &e);
    }
  }
  // A password the connection string holds itself is protected as the
  // Password element is.
  QString connectionString;
  try {
    // The callback is applied to each password value found in the string; the rest of the string
    // is written as it stands.
    connectionString = ReplaceConnectionStringPasswords(
        mConnectionString, [](const QString& aValue) { return dataprotect::Protect(aValue); });
  } catch (const EDataProtect& e) {
    throw EMapperSettings::createFmt("%s: the password of its connection string cannot be protected", {mSettingsName}, &e);
  }
  // Nodes are appended only after both protections have succeeded, so a throw above leaves aNode
  // without any of these children.
  addTextNode(aNode, QStringLiteral("ConnectionString"), connectionString);
  addTextNode(aNode, QStringLiteral("Login"), mLogin);
  addTextNode(aNode, QStringLiteral("Password"), stored);
}

void TConnectionSettings::LoadFromXML(const TqvXmlNode& aNode) {
  // A password value that is not in the protected form is an older file's
  // clear one: it stays as it is.
  try {
    // When the element is missing, the current value is the default and still passes through the
    // callback.
    mConnectionString = ReplaceConnectionStringPasswords(
        ReadText(aNode, QStringLiteral("ConnectionString"), mConnectionString),
        [](const QString& aValue) { return dataprotect::Unprotect(aValue); });
  } catch (const EDataProtect& e) {
    throw EMapperSettings::createFmt("%s: the stored password of its connection string cannot be read", {mSettingsName},
                                     &e);
  }
  mLogin = ReadText(aNode, QStringLiteral("Login"), mLogin);
  // The connection string and login are already assigned here. A throw at the password leaves this
  // object partly updated, which is why TMapperSettings::LoadFromXML reads into a copy.
  const TqvXmlNode password = TqvXmlDom::selectNode(aNode, QStringLiteral("Password"));
  // A missing Password element keeps the current password.
  if (password.IsNil()) return;
  const QString stored = TqvXmlDom::XMLNodeText(password);
  try {
    mPassword = dataprotect::Unprotect(stored);
  } catch (const EDataProtect& e) {
    throw EMapperSettings::createFmt("%s: the stored password cannot be read", {mSettingsName}, &e);
  }
}

bool TConnectionSettings::IsEqual(const TConnectionSettings& aConnectionSettings) const {
  // mSettingsName is not compared, so settings of different kinds with equal values count as
  // equal.
  return mConnectionString == aConnectionSettings.mConnectionString &&
         mPassword == aConnectionSettings.mPassword && mLogin == aConnectionSettings.mLogin;
}

void TConnectionSettings::CopyFrom(const TConnectionSettings& aConnectionSettings) {
  // mSettingsName is not copied; the target keeps its own name and kind.
  mConnectionString = aConnectionSettings.mConnectionString;
  mPassword = aConnectionSettings.mPassword;
  mLogin = aConnectionSettings.mLogin;
}

// --- TQuerySettings ---

TQuerySettings::TQuerySettings(msQueryType aKind)
    : TConnectionSettings(msQueryNames.at(static_cast<std::size_t>(aKind))), mKind(aKind) {}

QString TQuerySettings::SQLText() const {
  // The lines are joined with '\n', so {"a", "b"} and {"a\nb"} give the same text and compare
  // equal in IsEqual.
  return mSQL.ToStringList().join(u'\n');
}

void TQuerySettings::Clear() {
  TConnectionSettings::Clear();
  mSQL.Clear();
}

void TQuerySettings::SaveToXML(const TqvXmlNode& aNode) const {
  TConnectionSettings::SaveToXML(aNode);
  // The SQL element with its Line children follows the three connection elements inside the same
  // node.
  WriteLines(aNode, QStringLiteral("SQL"), mSQL);
}

void TQuerySettings::LoadFromXML(const TqvXmlNode& aNode) {
  TConnectionSettings::LoadFromXML(aNode);
  // A query node without SQL lines ends with an empty SQL list, while the connection fields keep
  // their defaults.
  ReadLines(aNode, QStringLiteral("SQL/Line"), mSQL);
}

bool TQuerySettings::IsEqual(const TQuerySettings& aQuerySettings) const {
  return TConnectionSettings::IsEqual(aQuerySettings) && SQLText() == aQuerySettings.SQLText();
}

void TQuerySettings::CopyFrom(const TQuerySettings& aQuerySettings) {
  TConnectionSettings::CopyFrom(aQuerySettings);
  mSQL.Assign(aQuerySettings.mSQL);
}

// --- TDuplicateStreetsSettings ---

bool IsSqlIdentifier(const QString& aName) {
  // Static, so it is compiled once. The anchored match must start at pos but may stop early; the
  // loop then requires the end of the name or a dot.
  static const QRegularExpression plain(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
  qsizetype pos = 0;
  // Each pass reads one dotted part. For example, "dbo.[Crash Data]" matches "dbo" and stops at
  // the dot at 3. It then reads the bracketed part from 4 to ']' at 15, moves end to 16, which
  // equals the size, and returns true.
  while (true) {
    // This also catches a trailing or doubled dot, e.g. "a." reaches pos 2 with size 2.
    if (pos >= aName.size()) return false;  // empty name or part
    const QChar open = aName[pos];
    qsizetype end;
    if (open == u'"' || open == u'[' || open == u'`') {
      const QChar close = open == u'[' ? QChar(u']') : open;
      // The first closing mark ends the part. A doubled-quote escape such as "a""b" therefore
      // stops at the second quote, and the next quote fails the dot test.
      end = aName.indexOf(close, pos + 1);
      // An unclosed mark fails, and so does an empty pair such as "[]".
      if (end < 0 || end == pos + 1) return false;
      for (qsizetype i = pos + 1; i < end; ++i) {
        const QChar c = aName[i];
        // A '%' inside would look like one of the "%d" places the update and delete texts keep for
        // their second pass.
        if (c == u'%' || c == u'\'' || c == u';' || c == u'\0' || c == u'\n' || c == u'\r') return false;
      }
      // Steps past the closing mark so end points at the character after the part.
      ++end;
    } else {
      const auto match = plain.match(aName, pos, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
      if (!match.hasMatch()) return false;
      end = match.capturedEnd();
    }
    if (end == aName.size()) return true;
    if (aName[end] != u'.') return false;
    pos = end + 1;
  }
}

QString TDuplicateStreetsSettings::AllStreetsSQL() const {
  // With fields ID and Name and table dbo.Streets this gives "SELECT ID as StreetID, Name as
  // StreetName FROM dbo.Streets". The first identifier that fails the check throws.
  return RenderSqlTemplate(QStringLiteral("SELECT %s as StreetID, %s as StreetName FROM %s"),
                           {TqvSqlArg::Fragment(CheckedIdentifier(mStreetsIDField, "StreetsIdField")),
                            TqvSqlArg::Fragment(CheckedIdentifier(mStreetsNameField, "StreetsNameField")),
                            TqvSqlArg::Fragment(CheckedIdentifier(mStreetsTableName, "StreetsTableName"))})
      .Text;
}

QString TDuplicateStreetsSettings::UpdateCrashStreetSQL(const QString& aField) const {
  // aField is not checked here; both callers pass it through CheckedIdentifier first.
  const TqvSqlArg field = TqvSqlArg::Fragment(aField);
  const TqvSqlArg place = TqvSqlArg::Fragment(QStringLiteral("%d"));
  // The five places take table, field, "%d", field, "%d". For Crashes and PrimaryStreet the result
  // is "UPDATE Crashes SET PrimaryStreet=%d WHERE PrimaryStreet=%d": new id first, old id second.
  return RenderSqlTemplate(
             QStringLiteral("UPDATE %s SET %s=%s WHERE %s=%s"),
             {TqvSqlArg::Fragment(CheckedIdentifier(mCrashesTableName, "CrashesTableName")), field,
              place, field, place})
      .Text;
}

QString TDuplicateStreetsSettings::UpdateCrashPrimaryStreetSQL() const {
  return UpdateCrashStreetSQL(CheckedIdentifier(mCrashesPrimaryField, "CrashesPrimaryField"));
}

QString TDuplicateStreetsSettings::UpdateCrashCrossStreetSQL() const {
  return UpdateCrashStreetSQL(CheckedIdentifier(mCrashesCrossField, "CrashesCrossField"));
}

QString TDuplicateStreetsSettings::DeleteStreetsSQL() const {
  // E.g. "DELETE FROM Streets WHERE ID=%d", with the street id filled in later.
  return RenderSqlTemplate(QStringLiteral("DELETE FROM %s WHERE %s=%s"),
                           {TqvSqlArg::Fragment(CheckedIdentifier(mStreetsTableName, "StreetsTableName")),
                            TqvSqlArg::Fragment(CheckedIdentifier(mStreetsIDField, "StreetsIdField")),
                            TqvSqlArg::Fragment(QStringLiteral("%d"))})
      .Text;
}

void TDuplicateStreetsSettings::Clear() {
  TConnectionSettings::Clear();
  mCrashesPrimaryField.clear();
  mCrashesCrossField.clear();
  mCrashesTableName.clear();
  mStreetsNameField.clear();
  mStreetsIDField.clear();
  mStreetsTableName.clear();
}

void TDuplicateStreetsSettings::SaveToXML(const TqvXmlNode& aNode) const {
  TConnectionSettings::SaveToXML(aNode);
  addTextNode(aNode, QStringLiteral("CrashesTableName"), mCrashesTableName);
  addTextNode(aNode, QStringLiteral("CrashesPrimaryField"), mCrashesPrimaryField);
  addTextNode(aNode, QStringLiteral("CrashesCrossField"), mCrashesCrossField);
  addTextNode(aNode, QStringLiteral("StreetsTableName"), mStreetsTableName);
  // The element is spelled StreetsIdField, unlike the member; LoadFromXML reads the same spelling.
  addTextNode(aNode, QStringLiteral("StreetsIdField"), mStreetsIDField);
  addTextNode(aNode, QStringLiteral("StreetsNameField"), mStreetsNameField);
}

void TDuplicateStreetsSettings::LoadFromXML(const TqvXmlNode& aNode) {
  TConnectionSettings::LoadFromXML(aNode);
  // Each name keeps its current value when its element is missing.
  mCrashesTableName = ReadText(aNode, QStringLiteral("CrashesTableName"), mCrashesTableName);
  mCrashesPrimaryField = ReadText(aNode, QStringLiteral("CrashesPrimaryField"), mCrashesPrimaryField);
  mCrashesCrossField = ReadText(aNode, QStringLiteral("CrashesCrossField"), mCrashesCrossField);
  mStreetsTableName = ReadText(aNode, QStringLiteral("StreetsTableName"), mStreetsTableName);
  mStreetsIDField = ReadText(aNode, QStringLiteral("StreetsIdField"), mStreetsIDField);
  mStreetsNameField = ReadText(aNode, QStringLiteral("StreetsNameField"), mStreetsNameField);
}

bool TDuplicateStreetsSettings::IsEqual(const TDuplicateStreetsSettings& aSettings) const {
  // Table and field names compare case-sensitively, so "ID" and "Id" count as a change.
  return TConnectionSettings::IsEqual(aSettings) &&
         mCrashesPrimaryField == aSettings.mCrashesPrimaryField &&
         mCrashesCrossField == aSettings.mCrashesCrossField &&
         mCrashesTableName == aSettings.mCrashesTableName &&
         mStreetsNameField == aSettings.mStreetsNameField &&
         mStreetsIDField == aSettings.mStreetsIDField && mStreetsTableName == aSettings.mStreetsTableName;
}

void TDuplicateStreetsSettings::CopyFrom(const TDuplicateStreetsSettings& aSettings) {
  TConnectionSettings::CopyFrom(aSettings);
  mCrashesPrimaryField = aSettings.mCrashesPrimaryField;
  mCrashesCrossField = aSettings.mCrashesCrossField;
  mCrashesTableName = aSettings.mCrashesTableName;
  mStreetsNameField = aSettings.mStreetsNameField;
  mStreetsIDField = aSettings.mStreetsIDField;
  mStreetsTableName = aSettings.mStreetsTableName;
}

// --- TMapperSettings ---

TMapperSettings::TMapperSettings() {
  // Creates one query per stored kind, 0 to 5, with no slot for ExportNodeIdsQuery. Every slot is
  // filled for the object's whole life, and the other methods dereference the slots without
  // checking.
  for (int i = 0; i < msStoredQueryCount; ++i)
    mQueries[static_cast<std::size_t>(i)] = std::make_unique<TQuerySettings>(static_cast<msQueryType>(i));
}

TMapperSettings::~TMapperSettings() = default;

TQuerySettings& TMapperSettings::GetQueries(msQueryType aIndex) const {
  // For example, ExportNodeIdsQuery is 6, which equals msStoredQueryCount and throws. The const
  // method can return a non-const reference because the unique_ptr does not pass on its constness.
  if (aIndex < 0 || aIndex >= msStoredQueryCount) throw ERangeError(QStringLiteral("Range check error"));
  return *mQueries[static_cast<std::size_t>(aIndex)];
}

void TMapperSettings::CopyFrom(const TMapperSettings& aMapperSettings) {
  NodesOnly = aMapperSettings.NodesOnly;
  FullReset = aMapperSettings.FullReset;
  NodeStreetDelimiter = aMapperSettings.NodeStreetDelimiter;
  NodeIsNullCond = aMapperSettings.NodeIsNullCond;
  NodeIsNotNullCond = aMapperSettings.NodeIsNotNullCond;
  // Cleared first so the target ends with exactly the source's suffixes, not its own followed by
  // them.
  mStreetSuffixes.Clear();
  mStreetSuffixes.AddStrings(aMapperSettings.mStreetSuffixes);
  // Both arrays are filled by the constructor, so each index pairs queries of the same kind.
  for (std::size_t i = 0; i < mQueries.size(); ++i) mQueries[i]->CopyFrom(*aMapperSettings.mQueries[i]);
  mDuplicateStreetsSettings.CopyFrom(aMapperSettings.mDuplicateStreetsSettings);
  SearchIntersectionURL = aMapperSettings.SearchIntersectionURL;
  SearchNodeURL = aMapperSettings.SearchNodeURL;
  SearchCaseIDURL = aMapperSettings.SearchCaseIDURL;
}

void TMapperSettings::SaveToXML(const QString& aFileName) const {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  // Everything is written under qvroot/MapperSettings; LoadFromXML finds that element anywhere in
  // the document.
  const TqvXmlNode settings = TqvXmlDom::addNode(document.DocumentElement(), QStringLiteral("MapperSettings"));
  TqvXmlDom::setXMLNodeContent(settings, QStringLiteral("NodesOnly"), NodesOnly, true);
  TqvXmlDom::setXMLNodeContent(settings, QStringLiteral("FullReset"), FullReset, true);
  // The delimiter is the only value encoded, so its blanks survive the trimming of XML text.
  addTextNode(settings, QStringLiteral("NodeStreetDelimiter"), EncodeDelimiter(NodeStreetDelimiter));
  addTextNode(settings, QStringLiteral("NodeIsNullCond"), NodeIsNullCond);
  addTextNode(settings, QStringLiteral("NodeIsNotNullCond"), NodeIsNotNullCond);
  addTextNode(settings, QStringLiteral("SearchIntersectionURL"), SearchIntersectionURL);
  addTextNode(settings, QStringLiteral("SearchNodeURL"), SearchNodeURL);
  addTextNode(settings, QStringLiteral("SearchCaseIDURL"), SearchCaseIDURL);
  const TqvXmlNode queries = TqvXmlDom::addNode(settings, QStringLiteral("Queries"));
  // Writes six Query elements, each carrying its kind's name as the Name attribute that LoadFrom
  // selects on.
  for (const auto& query : mQueries) {
    const TqvXmlNode node = TqvXmlDom::addNode(queries, QStringLiteral("Query"));
    TqvXmlDom::SetElementAttribute(node, QStringLiteral("Name"), query->SettingsName());
    query->SaveToXML(node);
  }
  mDuplicateStreetsSettings.SaveToXML(TqvXmlDom::addNode(settings, QStringLiteral("DuplicateStreets")));
  WriteLines(settings, QStringLiteral("StreetSuffixes"), mStreetSuffixes);
  // The connections' passwords are in it, protected or not.
  TqvXmlDom::Save(document, aFileName, true, TFileAccess::Private);
}

void TMapperSettings::LoadFromXML(const QString& aFileName) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, aFileName, true, QString(), kMaxFileBytes);
  const TqvXmlNode settings = TqvXmlDom::selectNode(document, QStringLiteral("//MapperSettings"));
  // A file without MapperSettings leaves every setting as it was.
  if (settings.IsNil()) return;
  // Read into a copy, so a value that fails (a password that cannot be
  // opened) leaves these settings as they were.
  TMapperSettings loaded;
  // Starting from the current values lets each missing element keep its present value through the
  // defaults LoadFrom passes.
  loaded.CopyFrom(*this);
  loaded.LoadFrom(settings);
  // Runs only when LoadFrom did not throw.
  CopyFrom(loaded);
}

void TMapperSettings::LoadFrom(const TqvXmlNode& aSettings) {
  // A missing or unreadable element leaves the current flag as the default.
  NodesOnly = TqvXmlDom::selectBoolean(aSettings, QStringLiteral("NodesOnly"), NodesOnly);
  FullReset = TqvXmlDom::selectBoolean(aSettings, QStringLiteral("FullReset"), FullReset);
  // The delimiter is changed only when its element exists, then decoded back from the ".sp." form.
  if (const TqvXmlNode delimiter = TqvXmlDom::selectNode(aSettings, QStringLiteral("NodeStreetDelimiter")))
    NodeStreetDelimiter = DecodeDelimiter(TqvXmlDom::XMLNodeText(delimiter));
  NodeIsNullCond = ReadText(aSettings, QStringLiteral("NodeIsNullCond"), NodeIsNullCond);
  NodeIsNotNullCond = ReadText(aSettings, QStringLiteral("NodeIsNotNullCond"), NodeIsNotNullCond);
  SearchIntersectionURL = ReadText(aSettings, QStringLiteral("SearchIntersectionURL"), SearchIntersectionURL);
  SearchNodeURL = ReadText(aSettings, QStringLiteral("SearchNodeURL"), SearchNodeURL);
  SearchCaseIDURL = ReadText(aSettings, QStringLiteral("SearchCaseIDURL"), SearchCaseIDURL);

  const TqvXmlNode queries = TqvXmlDom::selectNode(aSettings, QStringLiteral("Queries"));
  for (const auto& query : mQueries) {
    // Cleared first, so in the current layout a kind with no Query element ends with empty
    // connection and SQL rather than the values it had.
    query->Clear();
    if (queries) {
      // The names are our own constants, never outside text.
      const TqvXmlNode node = TqvXmlDom::selectNode(
          queries, QStringLiteral("Query[@Name='%1']").arg(query->SettingsName()));
      if (node) query->LoadFromXML(node);
    } else {
      // The older layout: one connection for all, each SQL text under an
      // element named after its kind.
      query->TConnectionSettings::LoadFromXML(aSettings);
      ReadLines(aSettings, query->SettingsName() + QStringLiteral("/Line"), query->SQL());
    }
  }
  // Not cleared when missing: the duplicate-street settings then keep their current values.
  if (const TqvXmlNode duplicates = TqvXmlDom::selectNode(aSettings, QStringLiteral("DuplicateStreets")))
    mDuplicateStreetsSettings.LoadFromXML(duplicates);
  // ReadLines clears the list, so a file without StreetSuffixes ends with none.
  ReadLines(aSettings, QStringLiteral("StreetSuffixes/Line"), mStreetSuffixes);
}
