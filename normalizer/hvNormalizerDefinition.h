#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>

QV_DECLARE_EXCEPTION(EhvNormalizeStreetsDefinition, EqvException)
QV_DECLARE_EXCEPTION(EhvNormalizeIntersectionsDefinition, EqvException)

class TqvXmlNode;

// How a location's fully qualified name is written and read: its name, then
// up to two qualifier values between a starter and a finisher character,
// separated by a delimiter: Main St (Velmor,East).
class ThvNormalizerDefinition : public TObject {
public:
  ThvNormalizerDefinition() = default;
  explicit ThvNormalizerDefinition(bool aCaseSensitive) : FCaseSensitive(aCaseSensitive) {}
  ThvNormalizerDefinition(bool aCaseSensitive, const QString& aUniqueDelimiters,
                          const QString& aUniqueStarters, const QString& aUniqueFinishers,
                          QChar aSearchDelim, QChar aSearchQuote);

  QString ClassName() const override { return QStringLiteral("ThvNormalizerDefinition"); }

  virtual bool U1Defined() const = 0;
  virtual bool U2Defined() const = 0;
  // Takes over the base fields; descendants add their own.
  virtual void Copy(const ThvNormalizerDefinition& aDefinition);

  // Trimmed; an empty aU1 gives the name alone (a lone aU2 is dropped).
  QString BuildFQName(const QString& aName, const QString& aU1, const QString& aU2) const;
  // The inverse of BuildFQName. A text whose starter has no finisher after
  // it loses its last character ("Main St (Velmor" gives "Velmo").
  void ParseFQName(const QString& aFullName, QString& aName, QString& aU1, QString& aU2) const;
  // "Main St & Oak St (Velmor)" when both share their qualifiers, else both
  // full names joined by " & ".
  QString BuildFQName(const QString& aPrimaryStreet, const QString& aCrossStreet) const;
  // The names of three fully qualified names; the qualifiers of the first
  // with a first qualifier, a trailing " NE", " SE", " NW" or " SW" cut off
  // the second.
  void ParseFQName(const QString& aFullName1, const QString& aFullName2, const QString& aFullName3,
                   QString& aName1, QString& aName2, QString& aName3, QString& aU1,
                   QString& aU2) const;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool aValue) { FCaseSensitive = aValue; }
  const QString& UniqueDelimiters() const { return FUniqueDelimiters; }
  void SetUniqueDelimiters(const QString& aValue) { FUniqueDelimiters = aValue; }
  const QString& UniqueStarters() const { return FUniqueStarters; }
  void SetUniqueStarters(const QString& aValue) { FUniqueStarters = aValue; }
  const QString& UniqueFinishers() const { return FUniqueFinishers; }
  void SetUniqueFinishers(const QString& aValue) { FUniqueFinishers = aValue; }
  QChar SearchDelim() const { return FSearchDelim; }
  void SetSearchDelim(QChar aValue) { FSearchDelim = aValue; }
  QChar SearchQuote() const { return FSearchQuote; }
  void SetSearchQuote(QChar aValue) { FSearchQuote = aValue; }

protected:
  bool FCaseSensitive = false;
  QString FUniqueDelimiters = QStringLiteral(",");
  QString FUniqueStarters = QStringLiteral("(");
  QString FUniqueFinishers = QStringLiteral(")");
  QChar FSearchDelim = QLatin1Char(',');
  QChar FSearchQuote = QLatin1Char('"');
};

// Reading helpers shared by the definition readers.
namespace hvDefinitionXml {
// The container: with aReadContainerTag the first //aName below aNode, else
// aNode itself; nil when not found.
TqvXmlNode Container(const TqvXmlNode& aNode, const QString& aName, bool aReadContainerTag);
// The node that receives a written definition: a new aName child, or aNode
// emptied.
TqvXmlNode WriteTarget(const TqvXmlNode& aNode, const QString& aName, bool aWriteContainerTag);
QString Text(const TqvXmlNode& aContainer, const QString& aElement, const QString& aDefault = {});
bool Boolean(const TqvXmlNode& aContainer, const QString& aElement, bool aDefault);
// The first character of the element's text; aDefault when the element is
// missing or empty (never NUL).
QChar FirstChar(const TqvXmlNode& aContainer, const QString& aElement, QChar aDefault);
void Write(const TqvXmlNode& aTarget, const QString& aElement, const QString& aText);
// The first child element of that name, or nil; unlike Container it never
// searches deeper.
TqvXmlNode ChildElement(const TqvXmlNode& aNode, const QString& aName);
// "-1" with the container flag, "0" without (the flag as the error messages
// write it).
inline QString FlagText(bool aFlag) { return aFlag ? QStringLiteral("-1") : QStringLiteral("0"); }
}  // namespace hvDefinitionXml
