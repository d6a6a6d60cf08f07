#pragma once

#include "hvDEEntryField.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <platform/rtl/TObject.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TStrings;
class TqvExprEnvironmentBase;

QV_DECLARE_EXCEPTION(EhvDEDefinition, EqvException)

// The SQL literal of a field's DBValue for a server type: "NULL" when
// empty; text kinds quoted with inner quotes doubled; integer, Boolean and
// float kinds only when the text reads as a number with "." (Boolean also
// takes the true/false words, as 1/0), written re-formatted, else
// EhvDEEntryField "getForSQL invalid number: <value>"; date/time kinds only
// in the US form DBValue always has, else "getForSQL invalid date: <value>";
// any other type an empty text.
QString getForSQL(const ThvDEEntryField& aEntryField, int aServerType);

// The entry fields of a form, or the key fields of an update location.
// Owns its fields; names are looked up without regard to case, duplicates
// are not prevented.
class ThvDEEntryFields : public TObject {
public:
  explicit ThvDEEntryFields(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDEEntryFields() override;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFields"); }

  int Count() const { return static_cast<int>(mItems.size()); }
  ThvDEEntryField* getEntryField(int aIndex) const { return mItems.at(aIndex).get(); }
  // -1 when absent.
  int IndexOf(const QString& aName) const;
  ThvDEEntryField* FindEntryField(const QString& aName) const;
  // A field of the class the registry gives the prompt type (a plain
  // ThvDEEntryField without one), appended when aPosition is negative or
  // not below Count, else inserted there; its Name and PromptType set.
  ThvDEEntryField* AddEntryField(const QString& aPromptType, const QString& aName, int aPosition);
  void Clear();
  void CopyFrom(const ThvDEEntryFields& aDEEntryFields);
  // With the container flag the items under the child named ListTagName;
  // else those directly under aNode. The list is emptied first.
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  void SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;
  // "<UpdateLocName>/<Name>" of every field without valid content limits,
  // as comma text; empty when all are valid.
  QString InvalidMinMaxFields() const;
  // "<UpdateLocName>/<Name>: <ContentLimitsProblem>" of the same fields.
  QStringList InvalidMinMaxReasons() const;

  const QString& ListTagName() const { return FListTagName; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

protected:
  ThvDEEntryFields(TqvExprEnvironmentBase* aEnvironment, const QString& aListTagName);

private:
  TqvExprEnvironmentBase* FEnvironment;
  QString FListTagName;
  std::vector<std::unique_ptr<ThvDEEntryField>> mItems;
};

// The key fields that identify a record in one table.
class ThvDEUniqueFields : public ThvDEEntryFields {
public:
  explicit ThvDEUniqueFields(TqvExprEnvironmentBase* aEnvironment)
      : ThvDEEntryFields(aEnvironment, QStringLiteral("UniqueFields")) {}
  QString ClassName() const override { return QStringLiteral("ThvDEUniqueFields"); }
};

// One target table of a record.
class ThvDEUpdateLoc : public TObject {
public:
  explicit ThvDEUpdateLoc(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDEUpdateLoc() override;
  QString ClassName() const override { return QStringLiteral("ThvDEUpdateLoc"); }

  // DoWrite and DoWriteExpression keep their values.
  void CopyFrom(const ThvDEUpdateLoc& aDEUpdateLoc);
  void LoadFromXML(const TqvXmlNode& aElement);
  void SaveToXML(const TqvXmlNode& aElement) const;
  // Appends "WHERE " and one condition line per key field (all but the last
  // ending in " AND "). Every column name goes through SafeSqlName, so a
  // stored name cannot change the statement.
  void AddWhereClause(TStrings& aStringList, int aServerType) const;

  const QString& Name() const { return FName; }
  void SetName(const QString& aValue) { FName = aValue; }
  // Schema-qualified after a load ("dbo." put in front of a name without a
  // dot).
  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& aValue) { FTableName = aValue; }
  const QString& Connection() const { return FConnection; }
  void SetConnection(const QString& aValue) { FConnection = aValue; }
  ThvDEUniqueFields& UniqueFields() const { return *FUniqueFields; }
  bool DoWrite() const { return FDoWrite; }
  void SetDoWrite(bool aValue) { FDoWrite = aValue; }
  const QString& DoWriteExpression() const { return FDoWriteExpression; }
  void SetDoWriteExpression(const QString& aValue) { FDoWriteExpression = aValue; }
  int LoadedCount() const { return FLoadedCount; }
  void SetLoadedCount(int aValue) { FLoadedCount = aValue; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

private:
  QString FName;
  QString FTableName;
  QString FConnection;
  std::unique_ptr<ThvDEUniqueFields> FUniqueFields;
  bool FDoWrite = false;
  QString FDoWriteExpression;
  int FLoadedCount = 0;
  TqvExprEnvironmentBase* FEnvironment;
};

// The update locations of a definition, by name (without regard to case).
class ThvDELocs : public TObject {
public:
  explicit ThvDELocs(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDELocs() override;
  QString ClassName() const override { return QStringLiteral("ThvDELocs"); }

  int Count() const { return static_cast<int>(mItems.size()); }
  ThvDEUpdateLoc* getUpdateLoc(int aIndex) const { return mItems.at(aIndex).get(); }
  // nullptr when absent.
  ThvDEUpdateLoc* getUpdateLocByName(const QString& aName) const;
  ThvDEUpdateLoc* AddUpdateLoc(const QString& aName);
  void Clear();
  // Replaces the list by copies of the other's locations.
  void CopyFrom(const ThvDELocs& aDELocs);
  // The "UpdateLoc" items under the child "UpdateLocs" (with the container
  // flag) or under aNode; the list is emptied first.
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  void SaveToXML(const TqvXmlNode& aNode) const;
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

private:
  TqvExprEnvironmentBase* FEnvironment;
  std::vector<std::unique_ptr<ThvDEUpdateLoc>> mItems;
};

// The General section: notes, the rule set's name, the viewer settings and
// the checksum the server stamped on a loaded record.
class ThvDEGeneral : public TObject {
public:
  explicit ThvDEGeneral(TqvExprEnvironmentBase* aEnvironment) : FEnvironment(aEnvironment) {}
  QString ClassName() const override { return QStringLiteral("ThvDEGeneral"); }

  // The validation-rule set name keeps its value.
  void CopyFrom(const ThvDEGeneral& aDEGeneral);
  // A nil element keeps every value.
  void LoadFromXML(const TqvXmlNode& aElement);
  void SaveToXML(const TqvXmlNode& aElement) const;

  // 0 when the record does not exist on the server yet.
  quint32 AsLoadedChecksum() const { return FAsLoadedChecksum; }
  void SetAsLoadedChecksum(quint32 aValue) { FAsLoadedChecksum = aValue; }
  const QString& Notes() const { return FNotes; }
  void SetNotes(const QString& aValue) { FNotes = aValue; }
  const QString& ValidationRules() const { return FValidationRules; }
  void SetValidationRules(const QString& aValue) { FValidationRules = aValue; }
  const QString& ViewerFileName() const { return FViewerFileName; }
  void SetViewerFileName(const QString& aValue) { FViewerFileName = aValue; }
  const QString& ViewerExe() const { return FViewerExe; }
  void SetViewerExe(const QString& aValue) { FViewerExe = aValue; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

private:
  quint32 FAsLoadedChecksum = 0;
  QString FNotes;
  QString FValidationRules;
  QString FViewerFileName;
  QString FViewerExe;
  TqvExprEnvironmentBase* FEnvironment;
};

// The design of one entry form, and the carrier of one record: the same
// document goes to the server with the keys filled in and comes back with
// every DBValue and the checksum set.
class ThvDEDefinition : public TObject {
public:
  explicit ThvDEDefinition(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDEDefinition() override;
  QString ClassName() const override { return QStringLiteral("ThvDEDefinition"); }

  virtual void CopyFrom(const ThvDEDefinition& aDEDefinition);
  // With aReadContainerTag the definition is the first "DataEntryDefinition"
  // child of aNode (none: nothing changes). A nil node raises
  // EhvDEDefinition "LoadFromXML aNode=nil". Loading replaces every entry
  // field object: pointers to the old ones are invalid afterwards.
  virtual void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  // Removes aNode's children first. A nil node raises "SaveToXML aNode=nil".
  virtual void SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;

  // One line per entry field whose prompt type text is exactly "Unknown",
  // "NextID" or "LargeLookup".
  QStringList AllocValidationErrors() const;
  // The entry fields' invalid limits, then "," and each update location's.
  QString InvalidMinMaxFields() const;
  // The reasons of the same fields, in the same order.
  QStringList InvalidMinMaxReasons() const;
  void UpdateAsLoadedChecksum();
  // 32-bit FNV-1 over the entry fields' DBValues as one stream of UTF-16
  // code units (no boundaries between fields; key fields not included).
  quint32 DataChecksum() const;

  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }
  ThvDEGeneral& General() const { return *FGeneral; }
  ThvDELocs& UpdateLocs() const { return *FUpdateLocs; }
  ThvDEEntryFields& EntryFields() const { return *FEntryFields; }
  // The location named "Main" (any case), or nullptr.
  ThvDEUpdateLoc* MainUpdateLoc() const;

private:
  std::unique_ptr<ThvDEGeneral> FGeneral;
  std::unique_ptr<ThvDELocs> FUpdateLocs;
  std::unique_ptr<ThvDEEntryFields> FEntryFields;
  TqvExprEnvironmentBase* FEnvironment;
};
