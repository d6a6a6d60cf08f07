#include "DECore.h"

// Design note: the session core.
//
// States:
//   logged out  Handle empty; no environment, locale, lookups, normalizers
//               or definition. The settings, configuration, progress, the
//               five function lists and the (empty) rule list exist.
//   logged in   LoginUser stored a handle; environment and locale exist.
//               LoadLookups, the normalizer reloads and LoadDef fill in.
//   definition  LoadDef holds a definition and its rules until ClearDef,
//               the next LoadDef or LogoutUser.
//
// Invariants:
//   1. A function in a list never outlives what it calls: every function
//      bound to the definition's fields or controls is freed (FreeFunctions)
//      before or with the definition, so no call can reach a freed field.
//   2. Controls go before the definition and the functions they read.
//   3. The street normalizer is shared with the intersection normalizer
//      built over it; the core drops its reference first, so either order
//      of release leaves no dangling street.
//   4. A normalizer is replaced only by one that loaded whole: a failed
//      server call or import keeps the loaded one and its name, so the next
//      reload with the same names does not skip a list that never arrived.
//   5. The password is never written anywhere and is cleared at logout.
//   6. The destructor never raises: a failed logout is logged and the rest
//      is freed anyway.

#include "DERest.h"
#include "DEValidation.h"
#include "hvEntryLocalCache.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvLookup.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvFiles.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLocaleInfo.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvProgress.h>
#include <foundation/qvXmlDom.h>
#include <normalizer/hvNormalizeIntersections.h>
#include <normalizer/hvNormalizeIntersectionsDefinition.h>
#include <normalizer/hvNormalizeNodes.h>
#include <normalizer/hvNormalizeNodesDefinition.h>
#include <normalizer/hvNormalizeStreets.h>
#include <normalizer/hvNormalizeStreetsDefinition.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/StringList.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QString kDefinitionType = QStringLiteral("dataentrydefinition");
const QString kRulesType = QStringLiteral("validationrules");
const QString kStreetsType = QStringLiteral("normalize-streets");
const QString kIntersectionsType = QStringLiteral("normalize-intersections");
const QString kNodesType = QStringLiteral("normalize-nodes");
const QString kCategory = QStringLiteral("DECore");
constexpr int kMaxInvalidFieldsText = 50;
constexpr qsizetype kMaxInvalidFieldReasons = 5;
constexpr int kSystemDefaultLocale = 2048;

// One line for a status log or a message, innermost cause first.
QString OneLine(const std::exception& aException) {
  return ExceptionSimpleFormat(&aException, false).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed();
}

// The logs must never stop the core.
void LogStatus(TslLevel aLevel, const QString& aMethod, const QString& aMessage) noexcept {
  try {
    if (gLogFile)
      gLogFile->AddToStatusLog(aLevel, QStringLiteral("TDECore"), aMethod, QString(), QString(), aMessage);
  } catch (...) {
  }
}

}  // namespace

// ---- THVOObjectList ----

THVOObjectList::THVOObjectList(const QString& aContainerTag, const QString& aItemTag)
    : mContainerTag(aContainerTag), mItemTag(aItemTag) {}

void THVOObjectList::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  mItems.clear();
  const TqvXmlNode container = aReadContainerTag ? TqvXmlDom::selectNode(aNode, mContainerTag, true) : aNode;
  for (const TqvXmlNode& item : TqvXmlDom::selectNodes(container, mItemTag)) {
    auto object = std::make_unique<THVOObject>();
    object->Name = TqvXmlDom::selectString(item, QStringLiteral("Name"));
    object->ObjType = TqvXmlDom::selectString(item, QStringLiteral("ObjType"));
    mItems.push_back(std::move(object));
  }
}

// ---- TDEProgramSettingExpr ----

TDEProgramSettingExpr::TDEProgramSettingExpr(const QString& aFunctionName, const QString& aValue)
    : TqvExprFunctionClass(aFunctionName), mValue(aValue) {
  SetFunctionType(TqvExprType::Str);
}

void TDEProgramSettingExpr::doCall(TqvExprFunctionCall* TheExprFunction) {
  switch (TheExprFunction->Action()) {
  case ExprAction::Validate: TheExprFunction->ValidateParams(QString()); break;
  case ExprAction::Evaluate: TheExprFunction->SetExprValue(mValue, false, TqvExprType::Str); break;
  default: break;
  }
}

// ---- TDECore ----

TDECore::TDECore()
    : mProgress(std::make_unique<TqvProgress>(QStringLiteral("TDECore"), QString())),
      mEntryFieldsFuncList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DE_EntryFields"), nullptr)),
      mEntryControlsFuncList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DE_Lookups"), nullptr)),
      mUpdateLocFieldsFuncList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DE_UpdateLocFields"), nullptr)),
      mUpdateLocControlsFuncList(std::make_unique<TqvExprFunctionList>(QStringLiteral("UpdateLocControls"), nullptr)),
      mSysFuncList(std::make_unique<TqvExprFunctionList>(QStringLiteral("DE_System"), nullptr)),
      mValidationRules(std::make_unique<TDEValidationRules>()) {}

TDECore::~TDECore() {
  try {
    LogoutUser();
  } catch (const std::exception& e) {
    LogStatus(slError, QStringLiteral("Destroy"), QStringLiteral("Logout while closing failed: ") + OneLine(e));
  }
  try {
    FreeSessionObjects();
  } catch (const std::exception& e) {
    LogStatus(slError, QStringLiteral("Destroy"), OneLine(e));
  }
  if (mControlsOwner) mControlsOwner->ClearControls();
  mValidationRules.reset();
  for (auto* list : {&mUpdateLocControlsFuncList, &mEntryControlsFuncList, &mEntryFieldsFuncList,
                     &mUpdateLocFieldsFuncList, &mSysFuncList})
    list->reset();
  mDEDef.reset();
  mProgress.reset();
  mRest.reset();
}

TDEFunctionLists TDECore::FunctionLists() const {
  TDEFunctionLists lists;
  lists.System = mSysFuncList.get();
  lists.EntryEditControls = mEntryControlsFuncList.get();
  lists.UpdateLocControls = mUpdateLocControlsFuncList.get();
  lists.EntryFields = mEntryFieldsFuncList.get();
  lists.UpdateLocFields = mUpdateLocFieldsFuncList.get();
  return lists;
}

void TDECore::LoginUser() {
  // A definition parsed against the old environment must not outlive it.
  ClearDef();
  mEnvironment.reset();
  mLocaleInfo = std::make_unique<TqvLocaleInfo>(kSystemDefaultLocale);
  mEnvironment = std::make_unique<TqvExprEnvironment>(QStringLiteral("DataEntry"), mLocaleInfo.get(), mProgress.get());

  mRest = std::make_unique<TDERest>(mSettings.HVOPath, DEUserDataPath());
  const QString handle = OpenSession();
  try {
    mConfig.LoadFromUser(handle, *mRest);
  } catch (const std::exception&) {
    // A login that raises must not leave its session open: the next try
    // would find it and refuse as "already logged in".
    QString ignored;
    mRest->Logout(handle, false, ignored);
    throw;
  }
  mHandle = handle;

  FreeFunctions(*mSysFuncList);
  mSysFuncList->AddFunction(QStringLiteral("UserLogin"), QStringLiteral("Program"),
                            std::make_unique<TDEProgramSettingExpr>(QStringLiteral("UserLogin"), mSettings.User));
}

QString TDECore::OpenSession() {
  const QString password = TqvEncrypt::EncryptedHvContent(mSettings.Password, mSettings.EncryptionKey);
  QString error;
  bool found = false;
  if (!mRest->CheckLoginNH(mSettings.UserGroup, mSettings.User, password, mSettings.ClosePriorSession, found, error))
    throw EDECore(error);
  if (found && !mSettings.ClosePriorSession) throw EPriorSession(QStringLiteral("You are already logged in."));

  QString handle;
  if (!mRest->Login(mSettings.UserGroup, mSettings.User, password, handle, error))
    throw EDECore(QStringLiteral("LoginFailed: ") + error);
  if (handle.trimmed().isEmpty()) {
    // The server opened a session but named none: nothing can use it, and
    // left open it would refuse the next login as "already logged in". The
    // login check closes the user's open session.
    bool open = false;
    QString ignored;
    mRest->CheckLoginNH(mSettings.UserGroup, mSettings.User, password, true, open, ignored);
    throw EDECore(QStringLiteral("The server accepted the login but sent no session handle, so the session could "
                                 "not be used and was closed again. Try to log in once more; if this happens "
                                 "again, tell the server's administrator."));
  }
  return handle;
}

void TDECore::RenewSession() {
  if (!mRest) throw EDECore(QStringLiteral("RenewSession: nobody is logged in."));
  mHandle = OpenSession();
}

bool TDECore::SessionEnded() {
  if (!mRest || mHandle.isEmpty()) return false;
  // The user's own setting: a read every session may make, changing nothing.
  TDEConfig probe;
  try {
    probe.LoadFromUser(mHandle, *mRest);
    return false;
  } catch (const EDEConfig&) {
    return mRest->LastCallAnswered();
  }
}

void TDECore::LogoutUser() {
  if (!mHandle.isEmpty()) {
    QString error;
    mRest->Logout(mHandle, false, error);
    if (!error.isEmpty()) throw EDECore(QStringLiteral("Logout Failed: ") + error);
    mHandle.clear();
  }
  FreeSessionObjects();
}

void TDECore::FreeSessionObjects() {
  mLookups.reset();
  // in-step: normalizer-release (the street normalizer before the
  // intersection normalizer that shares it)
  mStreetNormalizer.reset();
  mIntersectionNormalizer.reset();
  mNodeNormalizer.reset();
  mStreetNormalizerName.clear();
  mIntersectionNormalizerName.clear();
  mNodeNormalizerName.clear();
  ClearDef();
  FreeFunctions(*mSysFuncList);
  mEnvironment.reset();
  mLocaleInfo.reset();
  mSettings.Password.clear();
}

void TDECore::SaveSettings() {
  // Only into the folder as the private-folder rule leaves it.
  if (!mSettingsFileHeld) SaveDESettingsFile(mSettings, DEUserDataFolder() + QStringLiteral("/Settings.xml"));
}

QString TDECore::ReleaseSettingsFile() {
  const QString file = DEUserDataFolder() + QStringLiteral("/Settings.xml");
  if (!mSettingsFileHeld) return QString();
  const QString copy = NextFreeNumberedName(file + QStringLiteral(".unreadable"));
  if (QFileInfo::exists(file)) {
    // The copy holds what the file holds, the protected key included: private
    // from its first byte, whatever mode the unreadable file had.
    try {
      CopyFileAtomically(file, copy, kDESettingsMaxBytes, TFileAccess::Private);
    } catch (const std::exception& error) {
      throw EDECore(QStringLiteral("Could not copy the unreadable settings file to \"%1\": %2")
                        .arg(copy, OneLine(error)));
    }
  }
  mSettingsFileHeld = false;
  return copy;
}

bool TDECore::VerifyDataEntryDefinitionExists() {
  QString listXML;
  QString error;
  if (!RestClient().ListPSRattrs(mHandle, mSettings.UserGroup, mSettings.User, QString(), QString(), QString(),
                                    QString(), kDefinitionType, true, listXML, error))
    throw EDECore(QStringLiteral("Failed to ListPSRattrs ") + error);
  THVOObjectList objects;
  const TqvXmlDocument list = DEResultDocument(listXML, QStringLiteral("ListPSRattrs"), QStringLiteral("PSRattrList"));
  objects.LoadFromXML(list.DocumentElement(), true);
  if (objects.Count() == 0) return false;
  QString name = objects.Items(0)->Name;
  for (int i = 0; i < objects.Count(); ++i)
    if (objects.Items(i)->Name == mConfig.DEDefName) name = mConfig.DEDefName;
  mConfig.DEDefName = name;
  return true;
}

TDERest& TDECore::RestClient() const {
  if (!mRest) throw EDECore(QStringLiteral("Not logged in"));
  return *mRest;
}

TqvXmlDocument TDECore::LoadObjectDocument(const QString& aName, const QString& aType) const {
  return DEResultDocument(hvclLoadPSRattrXML(RestClient(), mSettings.UserGroup, mSettings.User, mHandle, aName, aType),
                          QStringLiteral("LoadPSRAttrXML"), QStringLiteral("PSRattrXML"));
}

void TDECore::ExpireCacheItem(const QString& aName, const QString& aType) const {
  QString ignored;
  RestClient().ExpirePSRattrCacheItem(mHandle, mSettings.UserGroup, mSettings.User, QString(), QString(), QString(),
                                QString(), aName, aType, ignored);
}

void TDECore::LoadDef() {
  if (mHandle.isEmpty()) throw EDECore(QStringLiteral("Must log in to load def"));
  // The definition held so far goes first, so that a failed load leaves
  // none rather than one of another name.
  ClearDef();
  const TqvXmlDocument document = LoadObjectDocument(mConfig.DEDefName, kDefinitionType);
  auto definition = std::make_unique<ThvDEDefinitionExpr>(mEnvironment.get());
  definition->LoadFromXML(document.DocumentElement(), true);

  // A refused definition is never held: its limits would refuse every
  // value, and the chooser offers New and Edit only while one is held.
  QString invalid = definition->InvalidMinMaxFields();
  if (invalid.size() > kMaxInvalidFieldsText) invalid = invalid.left(kMaxInvalidFieldsText) + QStringLiteral("...");
  if (!invalid.isEmpty()) {
    // Then what is wrong with each, so the designer need not open the
    // definition to find out; a few lines are enough to see the pattern.
    QStringList reasons = definition->InvalidMinMaxReasons();
    if (const qsizetype more = reasons.size() - kMaxInvalidFieldReasons; more > 0) {
      reasons.resize(kMaxInvalidFieldReasons);
      reasons.append(QStringLiteral("... and %1 more").arg(more));
    }
    throw EDECore(QStringLiteral("The following fields have invalid ContentMin/Max values: ") + invalid +
                  QLatin1Char('\n') + reasons.join(QLatin1Char('\n')));
  }

  mDEDef = std::move(definition);
  LoadValidationRules();
}

void TDECore::LoadValidationRules() {
  const QString name = mDEDef->General().ValidationRules();
  mValidationRulesError.clear();
  try {
    const TqvXmlDocument document = LoadObjectDocument(name, kRulesType);
    auto rules = std::make_unique<TDEValidationRules>();
    rules->LoadFromXML(document.DocumentElement(), &mDEDef->EntryFields());
    mValidationRules = std::move(rules);
  } catch (const std::exception& e) {
    mValidationRules = std::make_unique<TDEValidationRules>();
    // A definition without a rule set has nothing to miss; one that names
    // a set that did not arrive must not look as if it validated.
    if (!name.isEmpty()) {
      mValidationRulesError = OneLine(e);
      LogStatus(slError, QStringLiteral("LoadDef"),
                QStringLiteral("Validation rules \"%1\" could not be loaded: %2").arg(name, mValidationRulesError));
    }
  }
}

void TDECore::ClearDef() {
  // Controls first: they read their fields and functions (invariant 2).
  if (mControlsOwner) mControlsOwner->ClearControls();
  // Then every function bound to the definition (invariant 1).
  FreeFunctions(*mUpdateLocControlsFuncList);
  FreeFunctions(*mEntryControlsFuncList);
  FreeFunctions(*mEntryFieldsFuncList);
  FreeFunctions(*mUpdateLocFieldsFuncList);
  mValidationRules->Clear();
  mValidationRulesError.clear();
  mDEDef.reset();
}

void TDECore::LoadLookups() {
  QString xml;
  QString error;
  if (!RestClient().LoadLookups(mHandle, xml, error)) throw EDECore(QStringLiteral("LoadLookups failed. ") + error);
  const TqvXmlDocument document = DEResultDocument(xml, QStringLiteral("LoadLookups"), QStringLiteral("LookupsList"));
  auto lookups = std::make_unique<TqvLookup>();
  lookups->LoadFromXML(document.DocumentElement(), true);
  mLookups = std::move(lookups);
}

void TDECore::ReLoadIntersectionNormalizers(const QString& aIntersectionNormalizer, bool aForceReLoad, bool aExpire) {
  ThvNormalizeIntersectionsDefinition intersectionDef;
  intersectionDef.LoadFromXML(LoadObjectDocument(aIntersectionNormalizer, kIntersectionsType).DocumentElement(), true);
  const QString streetsName = intersectionDef.NormalizeStreets;
  if (aExpire) {
    ExpireCacheItem(aIntersectionNormalizer, kIntersectionsType);
    ExpireCacheItem(streetsName, kStreetsType);
  }
  // Both names compare with letter case.
  if (streetsName == mStreetNormalizerName && aIntersectionNormalizer == mIntersectionNormalizerName && !aForceReLoad)
    return;

  ThvNormalizeStreetsDefinition streetsDef;
  streetsDef.LoadFromXML(LoadObjectDocument(streetsName, kStreetsType).DocumentElement(), true);

  QString xml;
  QString error;
  if (!RestClient().LoadStreets(mHandle, mSettings.UserGroup, mSettings.User, streetsName, xml, error)) throw EDECore(error);
  DERequireResult(xml, QStringLiteral("LoadStreets"), QStringLiteral("StreetsList"));
  auto streets = std::make_shared<ThvNormalizeStreets>(&streetsDef);
  // Read as it is parsed: the street list is the largest reply there is.
  streets->ImportStreetsLtdXML(xml, true);
  if (!RestClient().LoadAliases(mHandle, mSettings.UserGroup, mSettings.User, streetsName, xml, error)) throw EDECore(error);
  const TqvXmlDocument aliases = DEResultDocument(xml, QStringLiteral("LoadAliases"), QStringLiteral("AliasesList"));
  streets->ImportAliases(aliases.DocumentElement(), true, true);
  auto intersections = std::make_unique<ThvNormalizeIntersections>(1000, streets, &intersectionDef);

  // in-step: normalizer-release
  mStreetNormalizer = std::move(streets);
  mStreetNormalizerName = streetsName;
  mIntersectionNormalizer = std::move(intersections);
  mIntersectionNormalizerName = aIntersectionNormalizer;
}

void TDECore::ReLoadNodeNormalizers(const QString& aNodeNormalizer, bool /*aForceReLoad*/, bool aExpire) {
  ThvNormalizeNodesDefinition nodesDef;
  nodesDef.LoadFromXML(LoadObjectDocument(aNodeNormalizer, kNodesType).DocumentElement(), true);
  if (aExpire) ExpireCacheItem(aNodeNormalizer, kNodesType);

  QString xml;
  QString error;
  // "a" is the search the client has always sent; it keeps every node whose
  // number or name holds an "a".
  if (!RestClient().LoadNodes(mHandle, mSettings.UserGroup, mSettings.User, aNodeNormalizer, QStringLiteral("a"), xml, error))
    throw EDECore(error);
  auto nodes = std::make_unique<ThvNormalizeNodes>(&nodesDef);
  const TqvXmlDocument nodesList = DEResultDocument(xml, QStringLiteral("LoadNodes"), QStringLiteral("NodesList"));
  nodes->ImportNodesLtd(nodesList.DocumentElement(), true);
  mNodeNormalizer = std::move(nodes);
  mNodeNormalizerName = aNodeNormalizer;
}

// ---- expression functions ----

void TDECore::RegisterExprFuncs(TqvExprFunctionList& aFuncList) {
  aFuncList.AddFunction(QStringLiteral("StreetExists"), kCategory,
                        ExprFuncMethodType([this](TqvExprFunctionCall* aCall) { EvalStreetExists(aCall); }),
                        TqvExprType::Bool);
  aFuncList.AddFunction(QStringLiteral("Lookup"), kCategory,
                        ExprFuncMethodType([this](TqvExprFunctionCall* aCall) { EvalLookup(aCall); }), TqvExprType::Str);
}

void TDECore::EvalLookup(TqvExprFunctionCall* aCall) const {
  switch (aCall->Action()) {
  case ExprAction::Validate: aCall->ValidateParams(QStringLiteral("ss")); break;
  case ExprAction::Evaluate: {
    const QString field = aCall->getParameter(1)->GetExprStringIN();
    const QString value = aCall->getParameter(2)->GetExprStringIN();
    const QString result =
        mLookups ? mLookups->GetLookup(QString(), QString(), field, value, true, value) : value;
    aCall->SetExprValue(result, false, TqvExprType::Str);
    break;
  }
  case ExprAction::Syntax: aCall->SetExprValueIN(QStringLiteral("Lookup( aField, aValue )"), TqvExprType::Str); break;
  case ExprAction::Describe:
    aCall->SetExprValueIN(QStringLiteral("Returns the looked up value for the given Field, Value.  If no lookup is "
                                         "found, aValue is returned unchanged."),
                          TqvExprType::Str);
    break;
  default: break;
  }
}

void TDECore::EvalStreetExists(TqvExprFunctionCall* aCall) const {
  switch (aCall->Action()) {
  case ExprAction::Validate: aCall->ValidateParams(QStringLiteral("s")); break;
  case ExprAction::Evaluate: {
    if (!mStreetNormalizer) {
      aCall->SetError(true, QStringLiteral("Normalizer not available"));
      break;
    }
    TqvExprValue* street = aCall->getParameter(1);
    const QString name = street->GetExprStringIN();
    if (street->IsNull()) {
      aCall->SetExprValue(false, true, TqvExprType::Bool);
      break;
    }
    aCall->SetExprValue(mStreetNormalizer->FindStreet(name) != nullptr, false, TqvExprType::Bool);
    break;
  }
  default: break;
  }
}

// ---- validation and callbacks ----

void TDECore::InternalValidate(const TStrings* aOtherErrors, const TStrings* aOtherWarnings) {
  if (mValidationRulesError.isEmpty()) {
    mValidationRules->ValidateRules(aOtherErrors, aOtherWarnings);
    return;
  }
  TStringList warnings;
  if (aOtherWarnings) warnings.AddStrings(*aOtherWarnings);
  warnings.Add(QStringLiteral("Validation rules \"%1\" could not be loaded: %2")
                   .arg(mDEDef ? mDEDef->General().ValidationRules() : QString(), mValidationRulesError));
  mValidationRules->ValidateRules(aOtherErrors, &warnings);
}

void TDECore::DoValidation() const {
  if (ValidationCallback) ValidationCallback();
}

void TDECore::DoShowMessage(const QString& aTitle, const QString& aMessage, const QString& aException) const {
  if (ShowMessageCallback) ShowMessageCallback(aTitle, aMessage, aException);
}

void TDECore::DoShowBrowser(const QString& aUrl) const {
  if (ShowBrowserCallback) ShowBrowserCallback(aUrl);
}

QString TDECore::DoSetStatus(const QString& aMessage, bool aShowPopup) const {
  return SetStatusCallback ? SetStatusCallback(aMessage, aShowPopup) : QString();
}
