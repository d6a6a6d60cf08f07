#include "Parameters.h"

#include <algorithm>

namespace {

bool IsNameStart(QChar c) { return (c.isLetter() && c.unicode() < 128) || c == u'_'; }
bool IsNameChar(QChar c) {
  return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || c == u'$';
}

// The end (exclusive) of a literal that opens at aStart with aQuote; a
// doubled quote stays inside, and with aBackslash so does an escaped one.
qsizetype SkipQuoted(const QString& aText, qsizetype aStart, QChar aQuote, bool aBackslash) {
  const qsizetype n = aText.size();
  qsizetype i = aStart + 1;
  while (i < n) {
    const QChar c = aText[i];
    if (aBackslash && c == u'\\') {
      i += 2;
      continue;
    }
    if (c == aQuote) {
      if (i + 1 < n && aText[i + 1] == aQuote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return n;
}

// The dollar-quote tag ("$$" or "$tag$") that opens at aStart, or empty.
QString DollarTag(const QString& aText, qsizetype aStart) {
  const qsizetype n = aText.size();
  qsizetype i = aStart + 1;
  if (i < n && aText[i] == u'$') return QStringLiteral("$$");
  if (i >= n || !IsNameStart(aText[i])) return QString();
  while (i < n && (IsNameStart(aText[i]) || aText[i].isDigit())) ++i;
  if (i < n && aText[i] == u'$') return aText.mid(aStart, i - aStart + 1);
  return QString();
}

}  // namespace

TParsedSql ParseSqlParameters(const QString& aText) {
  TParsedSql parsed;
  QString& out = parsed.OdbcText;
  out.reserve(aText.size());
  const qsizetype n = aText.size();
  qsizetype i = 0;
  auto copyTo = [&](qsizetype aEnd) {
    out += QStringView(aText).mid(i, aEnd - i);
    i = aEnd;
  };
  while (i < n) {
    const QChar c = aText[i];
    const QChar next = i + 1 < n ? aText[i + 1] : QChar();
    const QChar prev = i > 0 ? aText[i - 1] : QChar();
    if (c == u'\'') {
      const bool escapes = (prev == u'E' || prev == u'e') && (i < 2 || !IsNameChar(aText[i - 2]));
      copyTo(SkipQuoted(aText, i, u'\'', escapes));
    } else if (c == u'"') {
      copyTo(SkipQuoted(aText, i, u'"', false));
    } else if (c == u'[' && !IsNameChar(prev) && prev != u']' && prev != u')') {
      // A bracketed identifier ([Time:Start], "]]" for a bracket inside);
      // after a name, "]" or ")" the bracket opens a subscript (a[1:2]).
      copyTo(SkipQuoted(aText, i, u']', false));
    } else if (c == u'-' && next == u'-') {
      const qsizetype end = aText.indexOf(u'\n', i);
      copyTo(end < 0 ? n : end);
    } else if (c == u'/' && next == u'*') {
      const qsizetype end = aText.indexOf(QStringLiteral("*/"), i + 2);
      copyTo(end < 0 ? n : end + 2);
    } else if (c == u'$' && !IsNameChar(prev)) {
      const QString tag = DollarTag(aText, i);
      if (tag.isEmpty()) {
        copyTo(i + 1);
      } else {
        const qsizetype end = aText.indexOf(tag, i + tag.size());
        copyTo(end < 0 ? n : end + tag.size());
      }
    } else if (c == u':' && next == u':') {
      copyTo(i + 2);
    } else if (c == u':' && IsNameStart(next)) {
      qsizetype end = i + 1;
      while (end < n && IsNameChar(aText[end])) ++end;
      const QString name = aText.mid(i + 1, end - i - 1);
      parsed.Placeholders.append(name);
      bool known = false;
      for (const QString& existing : parsed.Names)
        known = known || existing.compare(name, Qt::CaseInsensitive) == 0;
      if (!known) parsed.Names.append(name);
      out += u'?';
      i = end;
    } else {
      copyTo(i + 1);
    }
  }
  return parsed;
}

TParameter* TParameters::FindParam(const QString& aName) const {
  for (const auto& item : mItems)
    if (item->Name().compare(aName, Qt::CaseInsensitive) == 0) return item.get();
  return nullptr;
}

TParameter& TParameters::ParamByName(const QString& aName) const {
  if (TParameter* found = FindParam(aName)) return *found;
  throw EADOError(QStringLiteral("Parameter \"%1\" not found").arg(aName));
}

TParameter& TParameters::AddParameter(const QString& aName, TFieldType aDataType,
                                      const QVariant& aValue) {
  mItems.push_back(std::make_unique<TParameter>(aName, aDataType, aValue));
  return *mItems.back();
}

void TParameters::Refresh(const QStringList& aNames) {
  std::vector<std::unique_ptr<TParameter>> items;
  for (const QString& name : aNames) {
    auto kept = std::find_if(mItems.begin(), mItems.end(), [&name](const auto& aItem) {
      return aItem && aItem->Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    items.push_back(kept != mItems.end() ? std::move(*kept) : std::make_unique<TParameter>(name));
  }
  mItems = std::move(items);
}
