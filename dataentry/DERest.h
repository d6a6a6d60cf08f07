#pragma once

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class TStringList;
class TqvHTTPXMLClient;
struct TDERestFunction;
class TDERestValue;

QV_DECLARE_EXCEPTION(EDERest, EqvException)

// Why the server address aServerURL (the HVOPath setting) is never asked:
// it names a scheme other than http and https (file:///etc/passwd). Empty
// when it may be asked; an address without a scheme (host:port) goes as
// http.
QString DEServerAddressRefusal(const QString& aServerURL);

// The client side of the server's REST/4.0 interface: one method per server
// function. Each posts the function's fields as a form to
// <server URL>/REST/4.0/<Function> (fields in a fixed order, a field whose
// value is empty left out, then rf=XML), reads the reply
// qvroot/Response/{Error, results} and answers true when the trimmed Error
// text is empty.
//
// A method never raises: transport failures, HTTP errors, time-outs and
// replies that are not a server document come back as false with the
// error chain in aErrorMsg and empty outputs. A server error comes back as
// false with the server's text, and the results of the same reply are still
// returned. A reply without Response is a success with empty results. A
// well-formed reply whose root element is not qvroot (a proxy's or portal's
// page) is a failure, so nothing is reported saved that the server did not
// answer.
//
// Inputs are named after the fields with an "a" in front; outputs follow
// the inputs; aErrorMsg is always last. Booleans go as "True"/"False",
// integers as decimal text, documents as their XML text.
class TDERest : public TObject {
public:
  // aServiceURL + "/REST/4.0" (nothing added or removed). An empty debug
  // folder raises EqvHTTPClient. An address that DEServerAddressRefusal
  // refuses makes every call fail at once with that refusal.
  TDERest(const QString& aServiceURL, const QString& aDebugFolder);
  ~TDERest() override;
  TDERest(const TDERest&) = delete;
  TDERest& operator=(const TDERest&) = delete;

  const QString& ServiceURL() const { return mServiceURL; }
  // Whether the last call got a server document back (a success or the
  // server's own refusal). False after a transport failure, an HTTP error
  // status, a cut or unreadable reply or a foreign page: then a call that
  // changes data may or may not have taken effect.
  bool LastCallAnswered() const { return mLastCallAnswered; }
  TqvHTTPXMLClient& RestClient() { return *mRestClient; }

  bool Login(const QString& aUserGroup, const QString& aUserLogin, const QString& aUserPassword,
             QString& aHandle, QString& aErrorMsg);
  bool Logout(const QString& aHandle, bool aDeleteUserRecord, QString& aErrorMsg);
  // aFound: the Found result as a Boolean (false when missing or no Boolean).
  bool CheckLoginNH(const QString& aUserGroup, const QString& aUserLogin,
                    const QString& aUserPassword, bool aLogoutIfFound, bool& aFound,
                    QString& aErrorMsg);
  bool GetLoginLogoNH(const QString& aUserGroup, QString& aOutputURL, QString& aErrorMsg);
  bool ExpirePSRattrCacheItem(const QString& aHandle, const QString& aUserGroup,
                              const QString& aUserLogin, const QString& aProject,
                              const QString& aStudy, const QString& aReport,
                              const QString& aReportType, const QString& aPSRattr,
                              const QString& aPSRattrType, QString& aErrorMsg);
  bool GetSettingString(const QString& aHandle, const QString& aCategory, const QString& aName,
                        const QString& aDefault, QString& aSetting, QString& aErrorMsg);
  bool ListPSRattrs(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                    const QString& aProject, const QString& aStudy, const QString& aReport,
                    const QString& aReportType, const QString& aPSRattrType, bool aIncludeShared,
                    QString& aPSRattrListXML, QString& aErrorMsg);
  bool QueryContent(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                    const QString& aQuery, const QString& aUniqueParameters,
                    const QString& aFilter, int aTopN, const QString& aFieldList,
                    const QString& aOptions, QString& aOutputXML, QString& aErrorMsg);
  bool LoadAliases(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                   const QString& aStreetsNormalizer, QString& aAliasesXML, QString& aErrorMsg);
  // aDEDefinitionXML goes out and is replaced by the reply's definition.
  bool LoadDERecord(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                    QString& aDEDefinitionXML, QString& aErrorMsg);
  bool LoadIntersections(const QString& aHandle, const QString& aUserGroup,
                         const QString& aUserLogin, const QString& aIntersectionNormalizer,
                         const QString& aPrimaryStreet, QString& aIntersectionsXML,
                         QString& aErrorMsg);
  bool LoadNodes(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                 const QString& aNodeNormalizer, const QString& aSearchString, QString& aNodesXML,
                 QString& aErrorMsg);
  bool LoadLookups(const QString& aHandle, QString& aLookupsXML, QString& aErrorMsg);
  bool LoadLookupsM(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                    const QString& aLookupQuery, const QString& aLookupKey,
                    const QString& aSearchString, QString& aLookupsXML, QString& aErrorMsg);
  bool LoadPSRAttrXML(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                      const QString& aProject, const QString& aStudy, const QString& aReport,
                      const QString& aReportType, const QString& aPSRattr,
                      const QString& aPSRattrType, QString& aXML, QString& aErrorMsg);
  // aXML: the whole Response element as XML text (not indented); empty when
  // the reply has none.
  bool PSRattrGet(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                  const QString& aPSRattr, const QString& aPSRattrType, bool aIncludeShared,
                  const QString& aProject, const QString& aStudy, const QString& aReport,
                  const QString& aReportType, QString& aXML, QString& aErrorMsg);
  bool PSRattrXMLModify(const QString& aHandle, const QString& aUserGroup,
                        const QString& aUserLogin, const QString& aProject, const QString& aStudy,
                        const QString& aReport, const QString& aReportType,
                        const QString& aPSRattr, const QString& aPSRattrType,
                        const QString& aPSRattrXML, QString& aErrorMsg);
  bool LoadStreets(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                   const QString& aStreetsNormalizer, QString& aStreetsXML, QString& aErrorMsg);
  // aDEDefinition goes out and is replaced by the reply's definition.
  bool SaveDERecord(const QString& aHandle, const QString& aUserGroup, const QString& aUserLogin,
                    QString& aDEDefinition, QString& aErrorMsg);
  bool SaveState(const QString& aHandle, QString& aErrorMsg);
  bool ServerTimeNH(QString& aDateTime, QString& aErrorMsg);
  bool VersionNHExt(const QString& aProduct, QString& aVersion, QString& aErrorMsg);
  bool ListGroupsNH(QString& aGroupList, QString& aErrorMsg);
  bool SetSettingString(const QString& aHandle, const QString& aCategory, const QString& aName,
                        const QString& aValue, QString& aErrorMsg);

  QString ClassName() const override { return QStringLiteral("TDERest"); }

private:
  // The one road to the server; never raises. aResponse is the reply's
  // /qvroot/Response (nil when missing or on failure).
  void CallFunction(const QString& aFunction, const TStringList& aParams, TqvXmlNode& aResponse,
                    QString& aErrorMsg);
  // Every server function goes through these, driven by its entry in the
  // table in DERest.cpp: aValues are sent under the function's input names
  // (an empty value is not sent). The first returns the reply's Response
  // (nil on failure); the second reads the function's result element into
  // aResult (empty when missing or on failure) and answers success.
  TqvXmlNode Call(const TDERestFunction& aFunction, std::initializer_list<TDERestValue> aValues,
                  QString& aErrorMsg);
  bool Call(const TDERestFunction& aFunction, std::initializer_list<TDERestValue> aValues, QString& aResult,
            QString& aErrorMsg);
  static bool IsSuccess(const QString& aErrorMsg) { return aErrorMsg.isEmpty(); }

  std::unique_ptr<TqvHTTPXMLClient> mRestClient;
  QString mServiceURL;
  // Why the server address cannot be asked at all (it names a scheme other
  // than http and https); empty when it can.
  QString mRefusal;
  bool mLastCallAnswered = false;
};

// The result text of a server function that must carry a document (aResult
// names its result element). A blank text, which is what a reply without
// that element gives, raises EDERest "The server's reply to <aFunction> is
// not the one expected: it holds no <aResult>." The first form only checks;
// the second also parses (text that is no document raises LoadXML's error).
void DERequireResult(const QString& aText, const QString& aFunction, const QString& aResult);
TqvXmlDocument DEResultDocument(const QString& aText, const QString& aFunction, const QString& aResult);

// A text from the server as a person is shown it: at most kDEShownChars
// characters, a longer one cut with a note of how much was left out. A
// server's error text is cut this way when it arrives.
constexpr int kDEShownChars = 4000;
QString DEShownText(const QString& aText);

// ---- status relay ----
//
// One program-wide callback through which long server work shows a status
// text: it receives the new text and returns the text it replaced. The lock
// is held while the callback runs, so the callback must not call
// SetRestStatusCallback or DoRestStatus itself.

using TRestStatusCallback = std::function<QString(const QString& aMessage)>;

// Clears the callback (unit initialisation and finalisation).
void DERestInitialization();
void DERestFinalization();

void SetRestStatusCallback(TRestStatusCallback aCallback);
// With a callback: calls it with aMessage and puts the replaced text into
// aPrevious. Without one nothing happens and aPrevious keeps its value.
void DoRestStatus(const QString& aMessage, QString& aPrevious);
