#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <array>
#include <memory>

class TqvXmlNode;

// The junction binder's settings: six user-written SQL texts, each with its
// own connection, the names used by the duplicate-street merge, and a few
// flags, conditions and URL templates; stored in Config.xml.
//
// Passwords are kept clear in memory only. In Config.xml each Password
// element holds the value protected for the current user
// (platform/dataprotect, "prot1:" + sealed text); an element that does not
// hold that form is a clear password from an older file: it is read as it
// stands and written protected at the next save. A protected value that
// cannot be opened (another user's or machine's key, an altered value)
// raises EMapperSettings naming the query kind (or "DuplicateStreets") and
// the reason, and is never used as the password. A password item of the
// connection string itself (Pwd=, Password=) is kept the same way: its value
// protected in the stored string, the rest of the string as it stands.

QV_DECLARE_EXCEPTION(EMapperSettings, EqvException)

enum msQueryType : int {
  IntCountQuery,
  CrashesQuery,
  NodesQuery,
  InsertCrashQuery,
  UpdateCrashQuery,
  LookupStreetIdQuery,
  ExportNodeIdsQuery,
};

// The kinds that are stored, loaded, compared and run: all but the last.
constexpr int msStoredQueryCount = 6;

// The kinds' names, the Name attributes of Config.xml.
extern const std::array<QString, 7> msQueryNames;

// The program's working settings file: Config.xml in the per-user
// application-data folder "qvJunctionBinder" (created when missing).
QString MapperConfigFileName();

class TConnectionSettings : public TObject {
public:
  // The name errors give for these settings: the query kind or
  // "DuplicateStreets".
  explicit TConnectionSettings(const QString& aSettingsName) : mSettingsName(aSettingsName) {}

  QString ConnectionString() const { return mConnectionString; }
  void SetConnectionString(const QString& aValue) { mConnectionString = aValue; }
  QString Password() const { return mPassword; }
  void SetPassword(const QString& aValue) { mPassword = aValue; }
  QString Login() const { return mLogin; }
  void SetLogin(const QString& aValue) { mLogin = aValue; }
  const QString& SettingsName() const { return mSettingsName; }

  virtual void Clear();
  // Appends ConnectionString, Login and Password (protected) to aNode.
  // Raises EMapperSettings when the password cannot be protected.
  virtual void SaveToXML(const TqvXmlNode& aNode) const;
  // Reads the three children of aNode, each with the current value as its
  // default; see the header note for the password.
  virtual void LoadFromXML(const TqvXmlNode& aNode);
  // Case-sensitive.
  bool IsEqual(const TConnectionSettings& aConnectionSettings) const;
  void CopyFrom(const TConnectionSettings& aConnectionSettings);

  QString ClassName() const override { return QStringLiteral("TConnectionSettings"); }

private:
  QString mSettingsName;
  QString mConnectionString;
  QString mPassword;
  QString mLogin;
};

class TQuerySettings : public TConnectionSettings {
public:
  explicit TQuerySettings(msQueryType aKind);

  msQueryType Kind() const { return mKind; }
  // The lines of the SQL text; a query runs them joined with line breaks.
  TStringList& SQL() { return mSQL; }
  const TStringList& SQL() const { return mSQL; }
  QString SQLText() const;

  void Clear() override;
  void SaveToXML(const TqvXmlNode& aNode) const override;
  void LoadFromXML(const TqvXmlNode& aNode) override;
  bool IsEqual(const TQuerySettings& aQuerySettings) const;
  void CopyFrom(const TQuerySettings& aQuerySettings);

  QString ClassName() const override { return QStringLiteral("TQuerySettings"); }

private:
  msQueryType mKind;
  TStringList mSQL;
};

// True when aName is an identifier the duplicate-street SQL may hold:
// dotted parts, each [A-Za-z_][A-Za-z0-9_$]* or quoted in "...", [...] or
// `...` (not empty, without the closing mark, "%", "'", ";", NUL or a line
// break). The names are written into SQL as given, so nothing else may pass.
bool IsSqlIdentifier(const QString& aName);

class TDuplicateStreetsSettings : public TConnectionSettings {
public:
  TDuplicateStreetsSettings() : TConnectionSettings(QStringLiteral("DuplicateStreets")) {}

  QString CrashesPrimaryField() const { return mCrashesPrimaryField; }
  void SetCrashesPrimaryField(const QString& aValue) { mCrashesPrimaryField = aValue; }
  QString CrashesCrossField() const { return mCrashesCrossField; }
  void SetCrashesCrossField(const QString& aValue) { mCrashesCrossField = aValue; }
  QString CrashesTableName() const { return mCrashesTableName; }
  void SetCrashesTableName(const QString& aValue) { mCrashesTableName = aValue; }
  QString StreetsNameField() const { return mStreetsNameField; }
  void SetStreetsNameField(const QString& aValue) { mStreetsNameField = aValue; }
  QString StreetsIDField() const { return mStreetsIDField; }
  void SetStreetsIDField(const QString& aValue) { mStreetsIDField = aValue; }
  QString StreetsTableName() const { return mStreetsTableName; }
  void SetStreetsTableName(const QString& aValue) { mStreetsTableName = aValue; }

  // The merge's SQL, built by the SQL template renderer from the names (each
  // must pass IsSqlIdentifier, else EMapperSettings "Invalid identifier").
  // The update and delete texts keep "%d" places for a second pass: new id
  // then old id, respectively the street id.
  QString AllStreetsSQL() const;
  QString UpdateCrashPrimaryStreetSQL() const;
  QString UpdateCrashCrossStreetSQL() const;
  QString DeleteStreetsSQL() const;

  void Clear() override;
  void SaveToXML(const TqvXmlNode& aNode) const override;
  void LoadFromXML(const TqvXmlNode& aNode) override;
  bool IsEqual(const TDuplicateStreetsSettings& aSettings) const;
  void CopyFrom(const TDuplicateStreetsSettings& aSettings);

  QString ClassName() const override { return QStringLiteral("TDuplicateStreetsSettings"); }

private:
  QString UpdateCrashStreetSQL(const QString& aField) const;

  QString mCrashesPrimaryField;
  QString mCrashesCrossField;
  QString mCrashesTableName;
  QString mStreetsNameField;
  QString mStreetsIDField;
  QString mStreetsTableName;
};

class TMapperSettings : public TObject {
public:
  TMapperSettings();
  ~TMapperSettings() override;

  bool NodesOnly = false;
  bool FullReset = false;
  QString NodeStreetDelimiter;
  QString NodeIsNullCond;
  QString NodeIsNotNullCond;
  TStringList& StreetSuffixes() { return mStreetSuffixes; }
  const TStringList& StreetSuffixes() const { return mStreetSuffixes; }
  // Only the six stored kinds; ExportNodeIdsQuery (or anything else) raises
  // ERangeError.
  TQuerySettings& Queries(msQueryType aIndex) { return GetQueries(aIndex); }
  const TQuerySettings& Queries(msQueryType aIndex) const { return GetQueries(aIndex); }
  TDuplicateStreetsSettings& DuplicateStreetsSettings() { return mDuplicateStreetsSettings; }
  const TDuplicateStreetsSettings& DuplicateStreetsSettings() const { return mDuplicateStreetsSettings; }
  QString SearchIntersectionURL;
  QString SearchNodeURL;
  QString SearchCaseIDURL;

  void CopyFrom(const TMapperSettings& aMapperSettings);
  // Builds the document anew and replaces the file atomically: a failure
  // (a password that cannot be protected, a write error) leaves the old file.
  void SaveToXML(const QString& aFileName) const;
  // A missing or malformed file, or one larger than kMaxFileBytes, raises
  // the XML helper's EqvXMLDom; any failure leaves the settings unchanged.
  void LoadFromXML(const QString& aFileName);
  // Far above the few kilobytes of queries and values the binder writes.
  static constexpr qint64 kMaxFileBytes = qint64(16) << 20;

  QString ClassName() const override { return QStringLiteral("TMapperSettings"); }

private:
  TQuerySettings& GetQueries(msQueryType aIndex) const;
  void LoadFrom(const TqvXmlNode& aSettings);

  TStringList mStreetSuffixes;
  std::array<std::unique_ptr<TQuerySettings>, msStoredQueryCount> mQueries;
  TDuplicateStreetsSettings mDuplicateStreetsSettings;
};
