/*
 * Implements the UTILITY.OUTPUT expression functions: HTML link markup, URL query pairs and XML
 * request documents for a local launcher. AddFunctions registers six definitions, each binding a
 * name, result type, parameter signature and help text to a member handler, with CheckEvenParams
 * attached to LinkParamList. Handlers read arguments through Text, build a string with the shared
 * escapers and store it through SetText as a non-null string. XmlContent serves the request
 * builders and throws EConvertError on characters XML cannot carry, while HtmlEscape serves link
 * attributes and text.
 */
#include "qvExprFuncs_Output.h"

#include <foundation/qvMisc.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/Format.h>

#include <array>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_Output>;

// The null flag is dropped, so a null argument is used as whatever text GetExprString returns with
// it.
QString Text(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return aCall->getParameter(aIndex)->GetExprString(isNull);
}

void SetText(TqvExprFunctionCall* aCall, const QString& aText) { aCall->SetExprValue(aText, false, TqvExprType::Str); }

// True for C0 control codes other than tab, LF and CR, the three XML 1.0 allows in content. For
// example, U+0007 is rejected and U+0009 is not.
bool IsXmlControl(char16_t aCode) { return aCode < 0x20 && aCode != 0x09 && aCode != 0x0A && aCode != 0x0D; }

// Element content the launcher's parser gives back unchanged: a bare CR would
// become LF (line-end normalisation), so it travels as a reference.
QString XmlContent(const QString& aValue) {
  QString out;
  out.reserve(aValue.size());
  for (qsizetype i = 0; i < aValue.size(); ++i) {
    const char16_t c = aValue.at(i).unicode();
    // A high surrogate followed by a low one is a valid pair, so both units are copied and ++i
    // skips the second. Only an unpaired surrogate reaches the rejection below.
    if (QChar::isHighSurrogate(c) && i + 1 < aValue.size() && QChar::isLowSurrogate(aValue.at(i + 1).unicode())) {
      out += aValue.at(i);
      out += aValue.at(++i);
      continue;
    }
    if (IsXmlControl(c) || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c)) {
      throw EConvertError(Format(QStringLiteral("Character U+%.4X cannot be written to an hvfpml request"),
                                 {static_cast<int>(c)}));
    }
    switch (c) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      // For example, "a\rb" becomes "a&#13;b", while LF and tab pass through unchanged.
      case u'\r': out += QStringLiteral("&#13;"); break;
      default: out += aValue.at(i); break;
    }
  }
  return out;
}

// Only the value is URL-encoded; the name is inserted unchanged.
QString UrlPair(const QString& aName, const QString& aValue) {
  return aName + QLatin1Char('=') + UrlEncode(aValue, true);
}

}  // namespace

// Each spec becomes its own Spec element followed by CR LF, and an empty list leaves Specs empty.
// Both the path and the specs pass through XmlContent, so a bad character in any of them throws
// and no request is returned.
QString HvfpmlLocalFileRequest(const QString& aPath, const QStringList& aSpecs) {
  QString specs;
  for (const QString& spec : aSpecs) specs += QStringLiteral("<Spec>") + XmlContent(spec) + QStringLiteral("</Spec>\r\n");
  return Format(QStringLiteral("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>%s</Path>"
                               "</Paths><Specs>%s</Specs></LocalFile></hvFilePane></qvroot>"),
                {XmlContent(aPath), specs});
}

QString HvfpmlLocalExeRequest(const QString& aExe, const QString& aParameters) {
  return Format(QStringLiteral("<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>%s</Exe><Parameters>%s"
                               "</Parameters></LocalExe></hvFilePane></qvroot>"),
                {XmlContent(aExe), XmlContent(aParameters)});
}

// Both quote kinds are escaped, so the result fits inside a double- or single-quoted attribute as
// well as element text. For example, a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
QString HtmlEscape(const QString& aText) {
  QString out;
  out.reserve(aText.size());
  for (const QChar c : aText) {
    switch (c.unicode()) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      case u'"': out += QStringLiteral("&quot;"); break;
      case u'\'': out += QStringLiteral("&#39;"); break;
      default: out += c; break;
    }
  }
  return out;
}

void TqvExprFuncs_Output::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_Output;
  const auto s = TqvExprType::Str;
  const std::array<Def, 6> defs = {{
      {QStringLiteral("Link"), s, QStringLiteral("ssss"), false, Method<&T::FuncLink>,
       QStringLiteral("Link( url, target, title, text )"),
       QStringLiteral("Returns the code for a link tag in various output languages")},
      {QStringLiteral("LinkParam"), s, QStringLiteral("ss"), false, Method<&T::FuncLinkParam>,
       QStringLiteral("LinkParam( Name, Value )"), QStringLiteral("Returns Name=URIEncoded(Value)")},
      {QStringLiteral("LinkParamList"), s, QStringLiteral("??+"), false, Method<&T::FuncLinkParamList>,
       QStringLiteral("LinkParamList( Name1, Value1, Name2, Value2... )"),
       QStringLiteral("Returns \"?Name1=URIEncoded(Value1)&Name2=URIEncoded(Value2)...\""),
       Method<&T::CheckEvenParams>},
      {QStringLiteral("hvfpmlLocalFile"), s, QStringLiteral("ss+"), false, Method<&T::FuncHvfpmlLocalFile>,
       QStringLiteral("hvfpmlLocalFile( Path, FileSpec[,FileSpec,FileSpec,...] )"),
       QStringLiteral("Generates XML required to display file(s) that match FileSpec in Path folder")},
      {QStringLiteral("hvfpmlLocalExe"), s, QStringLiteral("ss"), false, Method<&T::FuncHvfpmlLocalExe>,
       QStringLiteral("hvfpmlLocalExe( Exe, Parameters )"),
       QStringLiteral("Generates XML required to run application locally to display files")},
      {QStringLiteral("hvEntryDeskExe"), s, QString(), false, Method<&T::FuncHvEntryDeskExe>,
       QStringLiteral("hvEntryDeskExe"),
       QStringLiteral("Returns the code default path for the hvEntryDesk.exe application")},
  }};
  for (const Def& def : defs) RegisterDef(aToList, QStringLiteral("UTILITY.OUTPUT"), def);
}

void TqvExprFuncs_Output::FuncLink(TqvExprFunctionCall* aCall) {
  // Parameters 1 to 4 fill href, target, title and link text in that order, each HTML-escaped. For
  // example, a url of a?x=1&y=2 gives href="a?x=1&amp;y=2".
  SetText(aCall, QStringLiteral("<a href=\"") + HtmlEscape(Text(aCall, 1)) + QStringLiteral("\" target=\"") +
                     HtmlEscape(Text(aCall, 2)) + QStringLiteral("\" title=\"") + HtmlEscape(Text(aCall, 3)) +
                     QStringLiteral("\">") + HtmlEscape(Text(aCall, 4)) + QStringLiteral("</a>"));
}

void TqvExprFuncs_Output::FuncLinkParam(TqvExprFunctionCall* aCall) {
  SetText(aCall, UrlPair(Text(aCall, 1), Text(aCall, 2)));
}

void TqvExprFuncs_Output::CheckEvenParams(TqvExprFunctionCall* aCall) {
  // An odd count, such as 3 (name, value, name), marks the call as an error.
  if (aCall->ParameterCountIgnore0() % 2 != 0) {
    aCall->SetError(true, QStringLiteral("requires an even number of parameters"));
  }
}

void TqvExprFuncs_Output::FuncLinkParamList(TqvExprFunctionCall* aCall) {
  QString result;
  // Walks the pairs (1,2), (3,4) and so on, putting ? before the first and & before the rest, so
  // four arguments give ?n1=v1&n2=v2. With an odd count the loop leaves out the unpaired last
  // name, and with no pair the result is empty text without ?.
  for (int i = 1; i + 1 <= aCall->ParameterCountIgnore0(); i += 2) {
    result += (i == 1 ? QLatin1Char('?') : QLatin1Char('&')) + UrlPair(Text(aCall, i), Text(aCall, i + 1));
  }
  SetText(aCall, result);
}

void TqvExprFuncs_Output::FuncHvfpmlLocalFile(TqvExprFunctionCall* aCall) {
  QStringList specs;
  for (int i = 2; i <= aCall->ParameterCountIgnore0(); ++i) specs.append(Text(aCall, i));
  SetText(aCall, HvfpmlLocalFileRequest(Text(aCall, 1), specs));
}

void TqvExprFuncs_Output::FuncHvfpmlLocalExe(TqvExprFunctionCall* aCall) {
  SetText(aCall, HvfpmlLocalExeRequest(Text(aCall, 1), Text(aCall, 2)));
}

void TqvExprFuncs_Output::FuncHvEntryDeskExe(TqvExprFunctionCall* aCall) {
  SetText(aCall, QStringLiteral(
                     "C:\\Program Files (x86)\\QvPrism\\Halden Prism Workbench Suite\\hvEntryDesk\\hvEntryDesk.exe"));
}
