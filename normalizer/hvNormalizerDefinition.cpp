/*
 * Writes and reads fully qualified location names using the definition's starter, delimiter and
 * finisher sets. It also wraps the XML access that definitions use to load and store themselves.
 * BuildFQName writes only the first character of each set, while ParseFQName recognises any
 * character of a set. The two-street forms join an intersection name and split three full names so
 * that they share one qualifier pair.
 */
#include "hvNormalizerDefinition.h"

#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/StrUtils.h>

ThvNormalizerDefinition::ThvNormalizerDefinition(bool aCaseSensitive,
                                                 const QString& aUniqueDelimiters,
                                                 const QString& aUniqueStarters,
                                                 const QString& aUniqueFinishers,
                                                 QChar aSearchDelim, QChar aSearchQuote)
    : FCaseSensitive(aCaseSensitive),
      FUniqueDelimiters(aUniqueDelimiters),
      FUniqueStarters(aUniqueStarters),
      FUniqueFinishers(aUniqueFinishers),
      FSearchDelim(aSearchDelim),
      FSearchQuote(aSearchQuote) {}

void ThvNormalizerDefinition::Copy(const ThvNormalizerDefinition& aDefinition) {
  FCaseSensitive = aDefinition.FCaseSensitive;
  FUniqueDelimiters = aDefinition.FUniqueDelimiters;
  FUniqueStarters = aDefinition.FUniqueStarters;
  FUniqueFinishers = aDefinition.FUniqueFinishers;
  FSearchDelim = aDefinition.FSearchDelim;
  FSearchQuote = aDefinition.FSearchQuote;
}

namespace {

// Trim's cut (code units up to U+0020 at either end) as a view: the common
// untrimmed text then costs no copy.
QStringView Trimmed(const QString& aText) {
  QStringView text(aText);
  while (!text.isEmpty() && text.front().unicode() <= 0x20) text = text.sliced(1);
  while (!text.isEmpty() && text.back().unicode() <= 0x20) text.chop(1);
  return text;
}

}  // namespace

QString ThvNormalizerDefinition::BuildFQName(const QString& aName, const QString& aU1,
                                             const QString& aU2) const {
  const QStringView name = Trimmed(aName);
  const QStringView u1 = Trimmed(aU1);
  const QStringView u2 = Trimmed(aU2);
  // With no first qualifier only the trimmed name is returned. aName itself is returned when
  // nothing was trimmed, so no new string is made; for example, " Main St" gives "Main St".
  if (u1.isEmpty()) return name.size() == aName.size() ? aName : name.toString();
  // Built in one allocation: imports and type-ahead lists make many.
  const QStringView starter = QStringView(FUniqueStarters).left(1);
  const QStringView delimiter = QStringView(FUniqueDelimiters).left(1);
  const QStringView finisher = QStringView(FUniqueFinishers).left(1);
  QString result;
  // The reserve counts every piece appended below, so the appends never reallocate.
  result.reserve(name.size() + 1 + starter.size() + u1.size() + delimiter.size() + u2.size() +
                 finisher.size());
  result.append(name).append(QLatin1Char(' ')).append(starter).append(u1);
  if (!u2.isEmpty()) result.append(delimiter).append(u2);
  return result.append(finisher);
}

void ThvNormalizerDefinition::ParseFQName(const QString& aFullName, QString& aName, QString& aU1,
                                          QString& aU2) const {
  const QString text = Trim(aFullName);
  aName = text;
  QString qualifiers;
  const int starter = PosAny(FUniqueStarters, text);  // 1-based
  // With no starter, a delimiter alone splits the name from the qualifiers. For example, in "Main
  // St,Velmor" the delimiter is at 8, so left(7) gives "Main St" and mid(8) gives "Velmor".
  if (starter == 0) {
    const int delimiter = PosAny(FUniqueDelimiters, text);
    if (delimiter > 0) {
      aName = Trim(text.left(delimiter - 1));
      qualifiers = Trim(text.mid(delimiter));
    }
  } else {
    // Example "Main St (Velmor,East)": the starter is at 9 and the finisher at 21. The name is
    // left(8) trimmed, "Main St", and the qualifiers are mid(9, 11), "Velmor,East".
    int finisher = PosAny(FUniqueFinishers, text);
    // Without a finisher after the starter the last character stands in for
    // it, whatever it is.
    if (finisher == 0 || finisher < starter) finisher = static_cast<int>(text.size());
    // When finisher equals starter, because the starter is the last character, nothing is split:
    // aName keeps the whole trimmed text and the qualifiers stay empty.
    if (finisher > starter) {
      aName = Trim(text.left(starter - 1));
      qualifiers = Trim(text.mid(starter, finisher - starter - 1));
    }
  }
  QString token;
  // The first call reads the first qualifier from the front of qualifiers, honouring '"' quotes;
  // the second call reads the one after it.
  GetParameter(qualifiers, FUniqueDelimiters, token, QLatin1Char('"'));
  aU1 = token;
  // token is cleared between the calls, so aU2 cannot keep the first qualifier's text.
  token.clear();
  GetParameter(qualifiers, FUniqueDelimiters, token, QLatin1Char('"'));
  aU2 = token;
}

QString ThvNormalizerDefinition::BuildFQName(const QString& aPrimaryStreet,
                                             const QString& aCrossStreet) const {
  QString name1, u11, u12, name2, u21, u22;
  ParseFQName(aPrimaryStreet, name1, u11, u12);
  ParseFQName(aCrossStreet, name2, u21, u22);
  // Qualifiers are compared ignoring case. When they match, the primary's qualifiers are dropped:
  // "Main St (Velmor)" and "Oak St (Velmor)" give "Main St & Oak St (Velmor)".
  if (AnsiSameText(u11, u21) && AnsiSameText(u12, u22))
    return name1 + QStringLiteral(" & ") + aCrossStreet;
  return aPrimaryStreet + QStringLiteral(" & ") + aCrossStreet;
}

void ThvNormalizerDefinition::ParseFQName(const QString& aFullName1, const QString& aFullName2,
                                          const QString& aFullName3, QString& aName1,
                                          QString& aName2, QString& aName3, QString& aU1,
                                          QString& aU2) const {
  // u[i] holds the two qualifiers of name i. The first name with a non-empty first qualifier
  // supplies both outputs; when none has one, aU1 and aU2 keep whatever the caller passed in.
  QString u[3][2];
  ParseFQName(aFullName1, aName1, u[0][0], u[0][1]);
  ParseFQName(aFullName2, aName2, u[1][0], u[1][1]);
  ParseFQName(aFullName3, aName3, u[2][0], u[2][1]);
  for (const auto& pair : u) {
    if (!pair[0].isEmpty()) {
      aU1 = pair[0];
      aU2 = pair[1];
      break;
    }
  }
  for (const char* suffix : {" NE", " SE", " NW", " SW"}) {
    if (aU2.endsWith(QLatin1String(suffix))) {
      // Each of the four suffixes is three characters, so chop(3) removes exactly the one matched,
      // and only the first match is removed: "Velmor NE" becomes "Velmor".
      aU2.chop(3);
      break;
    }
  }
}

namespace hvDefinitionXml {

TqvXmlNode Container(const TqvXmlNode& aNode, const QString& aName, bool aReadContainerTag) {
  if (!aReadContainerTag) return aNode;
  return TqvXmlDom::selectNode(aNode, QStringLiteral("//") + aName);
}

TqvXmlNode WriteTarget(const TqvXmlNode& aNode, const QString& aName, bool aWriteContainerTag) {
  // aNode's children are cleared in both cases, before any container child is added.
  TqvXmlDom::clearNodeList(aNode);
  if (!aWriteContainerTag) return aNode;
  return TqvXmlDom::addNode(aNode, aName);
}

QString Text(const TqvXmlNode& aContainer, const QString& aElement, const QString& aDefault) {
  return TqvXmlDom::selectString(aContainer, aElement, aDefault);
}

bool Boolean(const TqvXmlNode& aContainer, const QString& aElement, bool aDefault) {
  return TqvXmlDom::selectBoolean(aContainer, aElement, aDefault);
}

QChar FirstChar(const TqvXmlNode& aContainer, const QString& aElement, QChar aDefault) {
  const QString text = TqvXmlDom::selectString(aContainer, aElement);
  return text.isEmpty() ? aDefault : text.at(0);
}

void Write(const TqvXmlNode& aTarget, const QString& aElement, const QString& aText) {
  TqvXmlDom::setXMLNodeContent(TqvXmlDom::addNode(aTarget, aElement), aText);
}

TqvXmlNode ChildElement(const TqvXmlNode& aNode, const QString& aName) {
  // A nil node yields nil without its children being read.
  if (aNode.IsNil()) return {};
  for (const TqvXmlNode& child : aNode.ChildNodes())
    if (child.IsElement() && child.NodeName() == aName) return child;
  return {};
}

}  // namespace hvDefinitionXml
