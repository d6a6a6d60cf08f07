#pragma once

#include "DESettings.h"
#include "hvDEDefinitionExpr.h"

#include <expr/qvExprFunc.h>
#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDERest;
class TDEValidationRules;
class TStrings;
class ThvNormalizeIntersections;
class ThvNormalizeNodes;
class ThvNormalizeStreets;
class TqvExprEnvironment;
class TqvLocaleInfo;
class TqvLookup;
class TqvProgress;
class TqvXmlNode;

QV_DECLARE_EXCEPTION(EDECore, EqvException)
QV_DECLARE_EXCEPTION(EPriorSession, EDECore)

// One entry of a server object list.
class THVOObject : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("THVOObject"); }
  QString Name;
  QString ObjType;
};

// A server object list ("HvSqlObjects" of "HvSqlObject" items by default).
class THVOObjectList : public TObject {
public:
  explicit THVOObjectList(const QString& aContainerTag = QStringLiteral("HvSqlObjects"),
                          const QString& aItemTag = QStringLiteral("HvSqlObject"));
  QString ClassName() const override { return QStringLiteral("THVOObjectList"); }

  // Empties the list, then adds one object per item element of the
  // container (with aReadContainerTag the container child of aNode, created
  // when missing; else aNode), reading "Name" and "ObjType" (empty when
  // missing).
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  int Count() const { return static_cast<int>(mItems.size()); }
  THVOObject* Items(int aIndex) const { return mItems.at(aIndex).get(); }

private:
  QString mContainerTag;
  QString mItemTag;
  std::vector<std::unique_ptr<THVOObject>> mItems;
};

// An expression function without parameters that returns a fixed string,
// never null (DE_System's UserLogin).
class TDEProgramSettingExpr : public TqvExprFunctionClass {
public:
  TDEProgramSettingExpr(const QString& aFunctionName, const QString& aValue);
  QString ClassName() const override { return QStringLiteral("TDEProgramSettingExpr"); }
  TqvExprType GetFunctionType() const override { return TqvExprType::Str; }
  void doCall(TqvExprFunctionCall* TheExprFunction) override;

private:
  QString mValue;
};

// Whoever keeps the entry controls built over the core's definition (the
// window's TDECoreControls, DECoreControls.h). The core owns no control:
// it tells the owner to drop them before the definition and the functions
// they read go.
class TDEControlsOwner {
public:
  virtual ~TDEControlsOwner() = default;
  // Deletes every entry, key and information-panel control.
  virtual void ClearControls() = 0;
};

// The session core of hvEntryDesk: settings, the session with the server,
// the loaded entry definition and its rules, the lookups, the three
// location normalizers and the five function lists that bind a definition
// to the expression engine. See the design note in DECore.cpp.
class TDECore : public TObject {
public:
  TDECore();
  // Logs out; a failure there is written to the status log, never raised,
  // and the rest is still freed.
  ~TDECore() override;
  TDECore(const TDECore&) = delete;
  TDECore& operator=(const TDECore&) = delete;

  QString ClassName() const override { return QStringLiteral("TDECore"); }

  // ---- session ----

  // Logs in with Settings (the password goes out encrypted with
  // EncryptionKey). Raises EDECore with the server's text, EPriorSession
  // "You are already logged in." when a session is open and
  // ClosePriorSession is off, EDECore "LoginFailed: ..." when the login is
  // refused, EDEConfig when the user's setting cannot be read (that session
  // is closed again). No handle is held after a failure.
  void LoginUser();
  // A new session for the user of Settings after the server ended the one
  // held: the definition with its values, the lookups and the expression
  // environment stay as they are; only the handle changes. Raises as
  // LoginUser does and keeps the old handle then.
  void RenewSession();
  // True only when the server answers a read under the handle held with a
  // refusal (it no longer knows the session); false while it accepts it or
  // cannot be asked.
  bool SessionEnded();
  // Ends the session and frees everything of it (lookups, normalizers,
  // definition, environment, locale, password). A refused logout raises
  // EDECore "Logout Failed: ..." and keeps the session.
  void LogoutUser();
  // Writes Settings to Settings.xml in the per-user data folder; nothing
  // while the file is held.
  void SaveSettings();
  // A Settings.xml that could not be read at start-up is held: no save
  // writes over it, so what the user had stays byte for byte until they
  // choose to replace it.
  void HoldSettingsFile() { mSettingsFileHeld = true; }
  bool SettingsFileHeld() const { return mSettingsFileHeld; }
  // Copies the held file aside (Settings.xml.unreadable, "-2", "-3"... when
  // taken) and lets SaveSettings write again; answers the copy's path. A
  // copy that cannot be made raises EDECore and the file stays held.
  QString ReleaseSettingsFile();

  // ---- definitions ----

  // Settles Config.DEDefName: kept when listed, else the first listed;
  // false for an empty list. A failed listing raises EDECore
  // "Failed to ListPSRattrs ...".
  bool VerifyDataEntryDefinitionExists();
  // Loads the definition Config.DEDefName and its validation rules. The
  // definition held before is cleared first; one that fails to load, or
  // whose fields have invalid ContentMin/Max (EDECore), is not held, so
  // DEDef() is nullptr after any failure.
  void LoadDef();
  // Frees the definition, its rules, its controls and the functions bound
  // to it.
  void ClearDef();
  void LoadLookups();
  void ReLoadIntersectionNormalizers(const QString& aIntersectionNormalizer, bool aForceReLoad, bool aExpire);
  // Always reloads, whatever aForceReLoad says.
  void ReLoadNodeNormalizers(const QString& aNodeNormalizer, bool aForceReLoad, bool aExpire);
  // Adds StreetExists and Lookup (category "DECore"); the functions call
  // back into this core, so aFuncList must not outlive it.
  void RegisterExprFuncs(TqvExprFunctionList& aFuncList);
  // Runs the rules into their Errors and Warnings, then appends the other
  // lines (either may be nullptr). A rule set that failed to load adds a
  // warning saying so.
  void InternalValidate(const TStrings* aOtherErrors, const TStrings* aOtherWarnings);
  // The five lists in link order.
  TDEFunctionLists FunctionLists() const;

  // ---- fields ----

  TDESettings& Settings() { return mSettings; }
  const TDESettings& Settings() const { return mSettings; }
  TDEConfig& Config() { return mConfig; }
  const TDEConfig& Config() const { return mConfig; }
  ThvDEDefinitionExpr* DEDef() const { return mDEDef.get(); }
  TDEValidationRules& ValidationRules() const { return *mValidationRules; }
  // Why the definition's rule set could not be loaded; empty when it was.
  const QString& ValidationRulesError() const { return mValidationRulesError; }
  TqvLocaleInfo* LocaleInfo() const { return mLocaleInfo.get(); }
  TqvProgress& Progress() const { return *mProgress; }
  TqvExprEnvironment* Environment() const { return mEnvironment.get(); }
  TqvExprFunctionList& EntryFieldsFuncList() const { return *mEntryFieldsFuncList; }
  TqvExprFunctionList& EntryControlsFuncList() const { return *mEntryControlsFuncList; }
  TqvExprFunctionList& UpdateLocFieldsFuncList() const { return *mUpdateLocFieldsFuncList; }
  TqvExprFunctionList& UpdateLocControlsFuncList() const { return *mUpdateLocControlsFuncList; }
  TqvExprFunctionList& SysFuncList() const { return *mSysFuncList; }
  const QString& Handle() const { return mHandle; }
  // The owner of the controls (nullptr: none); it must unset itself
  // before it goes.
  void SetControlsOwner(TDEControlsOwner* aOwner) { mControlsOwner = aOwner; }
  TDEControlsOwner* ControlsOwner() const { return mControlsOwner; }
  TqvLookup* Lookups() const { return mLookups.get(); }
  const QString& StreetNormalizerName() const { return mStreetNormalizerName; }
  // Shared with the intersection normalizer built over it.
  const std::shared_ptr<ThvNormalizeStreets>& StreetNormalizer() const { return mStreetNormalizer; }
  const QString& IntersectionNormalizerName() const { return mIntersectionNormalizerName; }
  ThvNormalizeIntersections* IntersectionNormalizer() const { return mIntersectionNormalizer.get(); }
  const QString& NodeNormalizerName() const { return mNodeNormalizerName; }
  ThvNormalizeNodes* NodeNormalizer() const { return mNodeNormalizer.get(); }
  // nullptr before the first login.
  TDERest* Rest() const { return mRest.get(); }

  // ---- the user interface's callbacks (empty: nothing happens) ----

  std::function<void()> ValidationCallback;
  std::function<void(const QString& aTitle, const QString& aMessage, const QString& aException)> ShowMessageCallback;
  std::function<void(const QString& aUrl)> ShowBrowserCallback;
  // Returns the status text it replaced.
  std::function<QString(const QString& aMessage, bool aShowPopup)> SetStatusCallback;

  void DoValidation() const;
  void DoShowMessage(const QString& aTitle, const QString& aMessage, const QString& aException) const;
  void DoShowBrowser(const QString& aUrl) const;
  // The replaced text; empty without a callback.
  QString DoSetStatus(const QString& aMessage, bool aShowPopup) const;

private:
  // The REST client of the last login; EDECore "Not logged in" before the
  // first one.
  TDERest& RestClient() const;
  void EvalLookup(TqvExprFunctionCall* aCall) const;
  void EvalStreetExists(TqvExprFunctionCall* aCall) const;
  // The XML of a server object of this user, parsed.
  TqvXmlDocument LoadObjectDocument(const QString& aName, const QString& aType) const;
  void ExpireCacheItem(const QString& aName, const QString& aType) const;
  void LoadValidationRules();
  void FreeSessionObjects();

  std::unique_ptr<TqvProgress> mProgress;
  TDESettings mSettings;
  TDEConfig mConfig;
  TDEControlsOwner* mControlsOwner = nullptr;
  std::unique_ptr<TqvExprFunctionList> mEntryFieldsFuncList;
  std::unique_ptr<TqvExprFunctionList> mEntryControlsFuncList;
  std::unique_ptr<TqvExprFunctionList> mUpdateLocFieldsFuncList;
  std::unique_ptr<TqvExprFunctionList> mUpdateLocControlsFuncList;
  std::unique_ptr<TqvExprFunctionList> mSysFuncList;
  std::unique_ptr<TDEValidationRules> mValidationRules;
  QString mValidationRulesError;
  std::unique_ptr<TqvLocaleInfo> mLocaleInfo;
  std::unique_ptr<TqvExprEnvironment> mEnvironment;
  std::unique_ptr<ThvDEDefinitionExpr> mDEDef;
  std::unique_ptr<TqvLookup> mLookups;
  QString mStreetNormalizerName;
  std::shared_ptr<ThvNormalizeStreets> mStreetNormalizer;
  QString mIntersectionNormalizerName;
  std::unique_ptr<ThvNormalizeIntersections> mIntersectionNormalizer;
  QString mNodeNormalizerName;
  std::unique_ptr<ThvNormalizeNodes> mNodeNormalizer;
  QString mHandle;
  bool mSettingsFileHeld = false;
  std::unique_ptr<TDERest> mRest;

  // CheckLoginNH, then Login with Settings on mRest: the new handle.
  QString OpenSession();
};
