#pragma once

#include <foundation/qvXmlDom.h>

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StrUtils.h>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Reading and writing the value elements of one definition element. The
// children are indexed in one pass, instead of one XPath search per value;
// conversions follow TqvXmlDom's select* rules (trimmed text, current
// locale for floats, the Boolean words).

// The first child element of each name, found in one pass over the children.
class ThvDEChildElements {
public:
  explicit ThvDEChildElements(const TqvXmlNode& aElement) : mChildren(aElement) {}
  TqvXmlNode Find(const QString& aName) const { return mChildren.Find(aName); }
  QString Text(const QString& aName, const QString& aDefault = QString()) const {
    std::optional<QString> text = mChildren.Text(aName);
    return text ? *std::move(text) : aDefault;
  }
  int Integer(const QString& aName, int aDefault) const {
    const std::optional<QString> text = mChildren.Text(aName);
    int value = aDefault;
    if (text && TryStrToInt(*text, value)) return value;
    return aDefault;
  }
  // The document's form has "." whatever the locale; a text in the locale's
  // own form (written by a client under a decimal-comma locale) is read too.
  double Float(const QString& aName, double aDefault) const {
    const std::optional<QString> text = mChildren.Text(aName);
    if (!text) return aDefault;
    double value = aDefault;
    if (TryStrToFloatInvariant(*text, value)) return value;
    if (TryStrToFloat(*text, value, DefaultFormatSettings())) return value;
    return aDefault;
  }
  bool Boolean(const QString& aName, bool aDefault) const {
    const std::optional<QString> text = mChildren.Text(aName);
    bool value = aDefault;
    if (text && TryStrToBool(*text, value)) return value;
    return aDefault;
  }

private:
  TqvXmlChildElements mChildren;
};

// Sets value elements of one parent: an existing child of the name is
// reused, else a new one is appended. The children are indexed once.
class ThvDEChildWriter {
public:
  ThvDEChildWriter(const TqvXmlNode& aParent, bool aFresh)
      : mParent(aParent), mDocument(TqvXmlDom::OwnerDocument(aParent)) {
    if (aFresh)
      mAppender.emplace(aParent);
    else
      mExisting.emplace(aParent);
  }
  TqvXmlNode Element(const QString& aName) {
    if (mExisting) {
      if (const TqvXmlNode found = mExisting->Find(aName)) return found;
    }
    TqvXmlNode created = TqvXmlDom::CreateUnAttachedElement(mDocument, aName);
    mParent.AppendChild(created);
    return created;
  }
  void Set(const QString& aName, const QString& aText) {
    // A fresh parent has no child of the name: the element is appended.
    if (mAppender)
      mAppender->Append(aName, aText);
    else
      TqvXmlDom::setXMLNodeContent(Element(aName), aText);
  }

private:
  TqvXmlNode mParent;
  TqvXmlDocument mDocument;
  std::optional<ThvDEChildElements> mExisting;
  std::optional<TqvXmlChildWriter> mAppender;
};
