/*
 * Posts each server function of the REST/4.0 interface as a form, reads its XML reply, and keeps
 * one program-wide status callback. Each typed TDERest method names its entry in the function
 * table and passes its arguments as TDERestValue texts. Call pairs those texts with the entry's
 * input names, drops the empty ones and hands the fields to CallFunction, which posts them, checks
 * the reply's root element and returns the Response node with its Error text. The second Call then
 * reads the entry's result element; methods without one read the node themselves or only report
 * success. CallFunction resets mLastCallAnswered on every call and sets it only once a qvroot
 * reply is in hand. The status relay keeps its callback behind a lock taken by both the setter and
 * the caller.
 */
#include <dataentry/DERest.h>

#include <dataentry/qvHTTPClient.h>
#include <foundation/qvCriticalSection.h>
#include <platform/rtl/StringList.h>

#include <QRegularExpression>

#include <exception>

// One server function: its name, the request fields in the order they are
// sent (blank-separated), and the result element the output is read from
// (nullptr: none). in-step: the parameter order of the TDERest methods.
struct TDERestFunction {
  // Appended to the service URL after a slash to form the posted address, so Login is posted to
  // the service URL followed by "/Login".
  const char* Name;
  // Paired with values by position only. The first value given to Call goes under the first name
  // here, so reordering names here or arguments in a method silently swaps fields.
  const char* Inputs;
  // Read by the second Call through Result. CheckLoginNH reads it as a Boolean instead, and for a
  // nullptr entry that Call yields an empty text.
  const char* Result;
};

// One field value as sent: Booleans as "True"/"False", integers as decimal
// text, texts as they are.
class TDERestValue {
public:
  // The constructors are implicit, so the brace lists in the TDERest methods can mix texts,
  // Booleans and integers. The text is held in mText when the list is built, before the server is
  // asked, which lets LoadDERecord and SaveDERecord pass one string as both input and output.
  TDERestValue(const QString& aText) : mText(aText) {}
  TDERestValue(bool aValue) : mText(aValue ? QStringLiteral("True") : QStringLiteral("False")) {}
  // For example, aTopN 0 becomes "0". That text is not empty, so an integer is always sent, unlike
  // an empty text.
  TDERestValue(int aValue) : mText(QString::number(aValue)) {}
  const QString& Text() const { return mText; }

private:
  QString mText;
};

namespace {

// Handed to the HTTP client with every post.
const QString kProgramName = QStringLiteral("hvEntryDesk");

// clang-format off
constexpr TDERestFunction kLogin{"Login", "UserGroup UserLogin UserPassword", "Handle"};
// Functions whose entry has a nullptr result have methods that only report success, except
// PSRattrGet, which serialises the whole Response itself.
constexpr TDERestFunction kLogout{"Logout", "Handle DeleteUserRecord", nullptr};
constexpr TDERestFunction kCheckLoginNH{"CheckLoginNH", "UserGroup UserLogin UserPassword LogoutIfFound", "Found"};
constexpr TDERestFunction kGetLoginLogoNH{"GetLoginLogoNH", "UserGroup", "OutputURL"};
constexpr TDERestFunction kExpirePSRattrCacheItem{"ExpirePSRattrCacheItem",
    "Handle UserGroup UserLogin Project Study Report ReportType PSRattr PSRattrType", nullptr};
constexpr TDERestFunction kGetSettingString{"GetSettingString", "Handle Category Name Default", "Value"};
constexpr TDERestFunction kListPSRattrs{"ListPSRattrs",
    "Handle UserGroup UserLogin Project Study Report ReportType PSRattrType IncludeShared", "PSRattrList"};
constexpr TDERestFunction kQueryContent{"QueryContent",
    "Handle UserGroup UserLogin Query UniqueParameters Filter TopN FieldList Options", "QueryOutput"};
constexpr TDERestFunction kLoadAliases{"LoadAliases", "Handle UserGroup UserLogin StreetsNormalizer", "AliasesList"};
constexpr TDERestFunction kLoadDERecord{"LoadDERecord", "Handle UserGroup UserLogin DEDefinition", "DEDefinition"};
constexpr TDERestFunction kLoadIntersections{"LoadIntersections",
    "Handle UserGroup UserLogin IntersectionNormalizer PrimaryStreet", "IntersectionsList"};
constexpr TDERestFunction kLoadNodes{"LoadNodes", "Handle UserGroup UserLogin NodeNormalizer SearchString", "NodesList"};
constexpr TDERestFunction kLoadLookups{"LoadLookups", "Handle", "LookupsList"};
constexpr TDERestFunction kLoadLookupsM{"LoadLookupsM",
    "Handle UserGroup UserLogin LookupQuery LookupKey SearchString", "LookupsList"};
constexpr TDERestFunction kLoadPSRAttrXML{"LoadPSRAttrXML",
    "Handle UserGroup UserLogin Project Study Report ReportType PSRattr PSRattrType", "PSRattrXML"};
// The output is the whole Response element, not one result.
constexpr TDERestFunction kPSRattrGet{"PSRattrGet",
    "Handle UserGroup UserLogin PSRattr PSRattrType IncludeShared Project Study Report ReportType", nullptr};
constexpr TDERestFunction kPSRattrXMLModify{"PSRattrXMLModify",
    "Handle UserGroup UserLogin Project Study Report ReportType PSRattr PSRattrType PSRattrXML", nullptr};
constexpr TDERestFunction kLoadStreets{"LoadStreets", "Handle UserGroup UserLogin StreetsNormalizer", "StreetsList"};
constexpr TDERestFunction kSaveDERecord{"SaveDERecord", "Handle UserGroup UserLogin DEDefinition", "DEDefinition"};
constexpr TDERestFunction kSaveState{"SaveState", "Handle", nullptr};
// No inputs: Call splits the empty text into zero names, which matches the empty brace list
// ServerTimeNH passes.
constexpr TDERestFunction kServerTimeNH{"ServerTimeNH", "", "ServerDateTime"};
constexpr TDERestFunction kVersionNHExt{"VersionNHExt", "Product", "Version"};
constexpr TDERestFunction kListGroupsNH{"ListGroupsNH", "", "GroupList"};
constexpr TDERestFunction kSetSettingString{"SetSettingString", "Handle Category Name Value", nullptr};
// clang-format on

// The trimmed text of a result element; empty when the reply has none.
QString Result(const TqvXmlNode& aResponse, const char* aName) {
  // A nullptr name skips the lookup entirely, so a function without a result element yields an
  // empty text instead of a query with an empty path.
  return aName ? TqvXmlDom::selectString(aResponse, QString::fromLatin1(aName)) : QString();
}

// A function-local static, built on its first call, so the lock exists whenever a caller needs it,
// whatever order globals are initialised in.
TqvCriticalSection& RelayLock() {
  static TqvCriticalSection lock(QStringLiteral("DERestStatus"));
  return lock;
}
// Read and written only while RelayLock is held; empty until a callback is set.
TRestStatusCallback gRestStatusCallback;

}  // namespace

// A scheme is letters, digits, "+", "-" and "." after a first letter, then
// ":/" (without the "/", "host:port" is no scheme): the same reading the
// transport gives the address.
QString DEServerAddressRefusal(const QString& aServerURL) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):/"));
  const QRegularExpressionMatch match = scheme.match(aServerURL);
  if (!match.hasMatch()) return QString();
  const QString name = match.captured(1).toLower();
  if (name == QLatin1String("http") || name == QLatin1String("https")) return QString();
  return QStringLiteral("The server address (HVOPath) \"%1\" is not an http or https address. Enter the Halden "
                        "Prism URL on the Advanced page as http://... or https://...")
      .arg(aServerURL);
}

// The refusal is computed from the address as given, before "/REST/4.0" is appended. The client is
// still built and the URL still stored, so a refused address only shows when a call is made.
TDERest::TDERest(const QString& aServiceURL, const QString& aDebugFolder)
    : mRestClient(std::make_unique<TqvHTTPXMLClient>(aDebugFolder)),
      mServiceURL(aServiceURL + QStringLiteral("/REST/4.0")),
      mRefusal(DEServerAddressRefusal(aServiceURL)) {}

TDERest::~TDERest() = default;

void DERequireResult(const QString& aText, const QString& aFunction, const QString& aResult) {
  // A proxy's page, a document cut short or one of some other service: the
  // parse that follows would only say that an empty document is empty.
  if (aText.trimmed().isEmpty())
    throw EDERest(QStringLiteral("The server's reply to %1 is not the one expected: it holds no %2.")
                      .arg(aFunction, aResult));
}

TqvXmlDocument DEResultDocument(const QString& aText, const QString& aFunction, const QString& aResult) {
  DERequireResult(aText, aFunction, aResult);
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, aText);
  return document;
}

QString DEShownText(const QString& aText) {
  // Example: a 4005-character error keeps its first 4000 characters followed by " ... (5 more
  // characters not shown)". A text of exactly 4000 characters comes back unchanged.
  if (aText.size() <= kDEShownChars) return aText;
  return aText.left(kDEShownChars) +
         QStringLiteral(" ... (%1 more characters not shown)").arg(aText.size() - kDEShownChars);
}

void TDERest::CallFunction(const QString& aFunction, const TStringList& aParams, TqvXmlNode& aResponse,
                           QString& aErrorMsg) {
  // Outputs and the answered flag are reset first, so the refusal return and both catch paths
  // leave an empty response and mLastCallAnswered false.
  aErrorMsg.clear();
  aResponse = TqvXmlNode();
  mLastCallAnswered = false;
  // A refused address never reaches the transport. Wrapping the refusal in EDERest gives it the
  // same message form as a raised error.
  if (!mRefusal.isEmpty()) {
    aErrorMsg = EDERest(mRefusal).Message();
    return;
  }
  try {
    TStringList fields;
    // The caller's list is copied, so rf is set to XML on the copy and aParams stays untouched.
    fields.Assign(aParams);
    fields.SetValues(QStringLiteral("rf"), QStringLiteral("XML"));
    const TqvXmlDocument reply =
        mRestClient->AllocXMLPostResponse(kProgramName, mServiceURL + QLatin1Char('/') + aFunction, &fields);
    // A well-formed document from something other than the server fails here. Otherwise it would
    // be read as a reply with no Error, and so as a success.
    const QString rootName = reply.DocumentElement().NodeName();
    if (rootName != QLatin1String("qvroot"))
      throw EDERest(QStringLiteral("%1: the reply is not a server document (root element \"%2\")")
                        .arg(aFunction, rootName));
    aResponse = TqvXmlDom::selectNode(reply, QStringLiteral("/qvroot/Response"));
    aErrorMsg = DEShownText(TqvXmlDom::selectString(aResponse, QStringLiteral("Error")));
    // Set only after the reply has proved to be a server document, whether or not it carries an
    // error. Any exception raised above leaves it false.
    mLastCallAnswered = true;
  } catch (const Exception& e) {
    aResponse = TqvXmlNode();
    aErrorMsg = e.Message();
  } catch (const std::exception& e) {
    aResponse = TqvXmlNode();
    aErrorMsg = ExceptionMessage(e);
  }
}

TqvXmlNode TDERest::Call(const TDERestFunction& aFunction, std::initializer_list<TDERestValue> aValues,
                         QString& aErrorMsg) {
  // Example: Login with group "G", login "u" and an empty password sends only UserGroup=G and
  // UserLogin=u. A false Boolean would still be sent, as "False".
  const QStringList names = QString::fromLatin1(aFunction.Inputs).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Q_ASSERT checks only in debug builds. Each table entry must list exactly as many names as its
  // method passes values, in the same order.
  Q_ASSERT(names.size() == static_cast<qsizetype>(aValues.size()));
  TStringList fields;
  qsizetype index = 0;
  for (const TDERestValue& value : aValues) {
    // A field whose value is empty is not sent at all.
    if (!value.Text().isEmpty()) fields.Add(names.value(index) + QLatin1Char('=') + value.Text());
    // The index also advances for skipped values, which keeps the later names aligned with their
    // positions.
    ++index;
  }
  TqvXmlNode response;
  CallFunction(QString::fromLatin1(aFunction.Name), fields, response, aErrorMsg);
  return response;
}

bool TDERest::Call(const TDERestFunction& aFunction, std::initializer_list<TDERestValue> aValues,
                   QString& aResult, QString& aErrorMsg) {
  // The result is read even when aErrorMsg is set, so a server refusal can still return results
  // from the same reply.
  aResult = Result(Call(aFunction, aValues, aErrorMsg), aFunction.Result);
  return IsSuccess(aErrorMsg);
}

bool TDERest::Login(const QString& aUserGroup, const QString& aUserLogin, const QString& aUserPassword,
                    QString& aHandle, QString& aErrorMsg) {
  return Call(kLogin, {aUserGroup, aUserLogin, aUserPassword}, aHandle, aErrorMsg);
}

bool TDERest::Logout(const QString& aHandle, bool aDeleteUserRecord, QString& aErrorMsg) {
  // The returned node is dropped; only the error text decides the outcome. ExpirePSRattrCacheItem,
  // PSRattrXMLModify, SaveState and SetSettingString work the same way.
  Call(kLogout, {aHandle, aDeleteUserRecord}, aErrorMsg);
  return IsSuccess(aErrorMsg);
}

bool TDERest::CheckLoginNH(const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aUserPassword, bool aLogoutIfFound, bool& aFound,
                           QString& aErrorMsg) {
  const TqvXmlNode response =
      Call(kCheckLoginNH, {aUserGroup, aUserLogin, aUserPassword, aLogoutIfFound}, aErrorMsg);
  aFound = TqvXmlDom::selectBoolean(response, QString::fromLatin1(kCheckLoginNH.Result), false);
  return IsSuccess(aErrorMsg);
}

bool TDERest::GetLoginLogoNH(const QString& aUserGroup, QString& aOutputURL, QString& aErrorMsg) {
  return Call(kGetLoginLogoNH, {aUserGroup}, aOutputURL, aErrorMsg);
}

bool TDERest::ExpirePSRattrCacheItem(const QString& aHandle, const QString& aUserGroup,
                                     const QString& aUserLogin, const QString& aProject,
                                     const QString& aStudy, const QString& aReport,
                                     const QString& aReportType, const QString& aPSRattr,
                                     const QString& aPSRattrType, QString& aErrorMsg) {
  Call(kExpirePSRattrCacheItem,
       {aHandle, aUserGroup, aUserLogin, aProject, aStudy, aReport, aReportType, aPSRattr, aPSRattrType},
       aErrorMsg);
  return IsSuccess(aErrorMsg);
}

bool TDERest::GetSettingString(const QString& aHandle, const QString& aCategory, const QString& aName,
                               const QString& aDefault, QString& aSetting, QString& aErrorMsg) {
  return Call(kGetSettingString, {aHandle, aCategory, aName, aDefault}, aSetting, aErrorMsg);
}

bool TDERest::ListPSRattrs(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aProject, const QString& aStudy, const QString& aReport,
                           const QString& aReportType, const QString& aPSRattrType, bool aIncludeShared,
                           QString& aPSRattrListXML, QString& aErrorMsg) {
  return Call(kListPSRattrs,
              {aHandle, aUserGroup, aUserLogin, aProject, aStudy, aReport, aReportType, aPSRattrType,
               aIncludeShared},
              aPSRattrListXML, aErrorMsg);
}

bool TDERest::QueryContent(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aQuery, const QString& aUniqueParameters, const QString& aFilter,
                           int aTopN, const QString& aFieldList, const QString& aOptions,
                           QString& aOutputXML, QString& aErrorMsg) {
  return Call(kQueryContent,
              {aHandle, aUserGroup, aUserLogin, aQuery, aUniqueParameters, aFilter, aTopN, aFieldList, aOptions},
              aOutputXML, aErrorMsg);
}

bool TDERest::LoadAliases(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                          const QString& aStreetsNormalizer, QString& aAliasesXML, QString& aErrorMsg) {
  return Call(kLoadAliases, {aHandle, aUserGroup, aUserLogin, aStreetsNormalizer}, aAliasesXML, aErrorMsg);
}

bool TDERest::LoadDERecord(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                           QString& aDEDefinitionXML, QString& aErrorMsg) {
  // The definition is both sent and overwritten. Its text is held in the value list when Call is
  // entered, and only after the reply arrives is aDEDefinitionXML assigned the reply's definition.
  return Call(kLoadDERecord, {aHandle, aUserGroup, aUserLogin, aDEDefinitionXML}, aDEDefinitionXML, aErrorMsg);
}

bool TDERest::LoadIntersections(const QString& aHandle, const QString& aUserGroup,
                                const QString& aUserLogin, const QString& aIntersectionNormalizer,
                                const QString& aPrimaryStreet, QString& aIntersectionsXML,
                                QString& aErrorMsg) {
  return Call(kLoadIntersections, {aHandle, aUserGroup, aUserLogin, aIntersectionNormalizer, aPrimaryStreet},
              aIntersectionsXML, aErrorMsg);
}

bool TDERest::LoadNodes(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                        const QString& aNodeNormalizer, const QString& aSearchString, QString& aNodesXML,
                        QString& aErrorMsg) {
  return Call(kLoadNodes, {aHandle, aUserGroup, aUserLogin, aNodeNormalizer, aSearchString}, aNodesXML,
              aErrorMsg);
}

bool TDERest::LoadLookups(const QString& aHandle, QString& aLookupsXML, QString& aErrorMsg) {
  return Call(kLoadLookups, {aHandle}, aLookupsXML, aErrorMsg);
}

bool TDERest::LoadLookupsM(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                           const QString& aLookupQuery, const QString& aLookupKey,
                           const QString& aSearchString, QString& aLookupsXML, QString& aErrorMsg) {
  return Call(kLoadLookupsM, {aHandle, aUserGroup, aUserLogin, aLookupQuery, aLookupKey, aSearchString},
              aLookupsXML, aErrorMsg);
}

bool TDERest::LoadPSRAttrXML(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                             const QString& aProject, const QString& aStudy, const QString& aReport,
                             const QString& aReportType, const QString& aPSRattr,
                             const QString& aPSRattrType, QString& aXML, QString& aErrorMsg) {
  return Call(kLoadPSRAttrXML,
              {aHandle, aUserGroup, aUserLogin, aProject, aStudy, aReport, aReportType, aPSRattr, aPSRattrType},
              aXML, aErrorMsg);
}

bool TDERest::PSRattrGet(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                         const QString& aPSRattr, const QString& aPSRattrType, bool aIncludeShared,
                         const QString& aProject, const QString& aStudy, const QString& aReport,
                         const QString& aReportType, QString& aXML, QString& aErrorMsg) {
  const TqvXmlNode response = Call(kPSRattrGet,
                                   {aHandle, aUserGroup, aUserLogin, aPSRattr, aPSRattrType, aIncludeShared,
                                    aProject, aStudy, aReport, aReportType},
                                   aErrorMsg);
  // The table entry has nullptr as its result, so the second Call cannot serve here. The node's
  // own truth test guards against serialising a nil response.
  aXML = response ? TqvXmlDom::NodeXML(response, false) : QString();
  return IsSuccess(aErrorMsg);
}

bool TDERest::PSRattrXMLModify(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                               const QString& aProject, const QString& aStudy, const QString& aReport,
                               const QString& aReportType, const QString& aPSRattr,
                               const QString& aPSRattrType, const QString& aPSRattrXML,
                               QString& aErrorMsg) {
  Call(kPSRattrXMLModify,
       {aHandle, aUserGroup, aUserLogin, aProject, aStudy, aReport, aReportType, aPSRattr, aPSRattrType,
        aPSRattrXML},
       aErrorMsg);
  return IsSuccess(aErrorMsg);
}

bool TDERest::LoadStreets(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                          const QString& aStreetsNormalizer, QString& aStreetsXML, QString& aErrorMsg) {
  return Call(kLoadStreets, {aHandle, aUserGroup, aUserLogin, aStreetsNormalizer}, aStreetsXML, aErrorMsg);
}

bool TDERest::SaveDERecord(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                           QString& aDEDefinition, QString& aErrorMsg) {
  // As with LoadDERecord, the outgoing text is taken before the reply's definition replaces it.
  return Call(kSaveDERecord, {aHandle, aUserGroup, aUserLogin, aDEDefinition}, aDEDefinition, aErrorMsg);
}

bool TDERest::SaveState(const QString& aHandle, QString& aErrorMsg) {
  Call(kSaveState, {aHandle}, aErrorMsg);
  return IsSuccess(aErrorMsg);
}

bool TDERest::ServerTimeNH(QString& aDateTime, QString& aErrorMsg) {
  return Call(kServerTimeNH, {}, aDateTime, aErrorMsg);
}

bool TDERest::VersionNHExt(const QString& aProduct, QString& aVersion, QString& aErrorMsg) {
  return Call(kVersionNHExt, {aProduct}, aVersion, aErrorMsg);
}

bool TDERest::ListGroupsNH(QString& aGroupList, QString& aErrorMsg) {
  return Call(kListGroupsNH, {}, aGroupList, aErrorMsg);
}

bool TDERest::SetSettingString(const QString& aHandle, const QString& aCategory, const QString& aName,
                               const QString& aValue, QString& aErrorMsg) {
  Call(kSetSettingString, {aHandle, aCategory, aName, aValue}, aErrorMsg);
  return IsSuccess(aErrorMsg);
}

// ---- status relay ----

void DERestInitialization() { SetRestStatusCallback(nullptr); }

// Clears the callback, as initialisation does, which also releases anything the callback captured.
void DERestFinalization() { SetRestStatusCallback(nullptr); }

void SetRestStatusCallback(TRestStatusCallback aCallback) {
  // Assigning under the lock means DoRestStatus sees either the old callback or the new one, never
  // a half-replaced one. The old callback is destroyed while the lock is still held.
  TqvCriticalSection& lock = RelayLock();
  lock.Acquire();
  gRestStatusCallback = std::move(aCallback);
  lock.Release();
}

void DoRestStatus(const QString& aMessage, QString& aPrevious) {
  TqvCriticalSection& lock = RelayLock();
  lock.Acquire();
  // The lock is released by hand on both paths. If the callback raises, the lock is released first
  // and the exception is then rethrown, so a failing callback leaves the relay usable.
  try {
    if (gRestStatusCallback) aPrevious = gRestStatusCallback(aMessage);
  } catch (...) {
    lock.Release();
    throw;
  }
  lock.Release();
}
