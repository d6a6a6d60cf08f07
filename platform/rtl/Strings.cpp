#include <platform/rtl/StringList.h>

#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>

namespace {

// Runs aWork inside BeginUpdate/EndUpdate; the update also ends when aWork
// raises.
template <typename F>
void InUpdate(TStrings& aList, F aWork) {
  aList.BeginUpdate();
  try {
    aWork();
  } catch (...) {
    aList.EndUpdate();
    throw;
  }
  aList.EndUpdate();
}

bool IsBlankOrControl(char16_t aChar) { return aChar >= 1 && aChar <= u' '; }

TDelimitedSplit SplitMode(bool aStrict) {
  return aStrict ? TDelimitedSplit::Strict : TDelimitedSplit::BlanksSeparate;
}

QString QuotedItem(const QString& aItem, QChar aQuote) {
  QString result(aQuote);
  for (QChar c : aItem) {
    result += c;
    if (c == aQuote) {
      result += c;
    }
  }
  result += aQuote;
  return result;
}

QString JoinDelimited(const TStrings& aList, QChar aDelimiter, QChar aQuote, bool aStrict) {
  const int count = aList.Count();
  if (count == 1 && aList.Strings(0).isEmpty()) {
    return QString(aQuote) + aQuote;
  }
  QString result;
  for (int i = 0; i < count; ++i) {
    const QString item = aList.Strings(i);
    bool quote = false;
    // A U+0000 ends the scan, as the end of the text does.
    for (QChar c : item) {
      if (c.unicode() == 0) {
        break;
      }
      if (c == aQuote || c == aDelimiter || (!aStrict && c.unicode() <= u' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) {
      result += aDelimiter;
    }
    result += quote ? QuotedItem(item, aQuote) : item;
  }
  return result;
}

}  // namespace

QStringList SplitDelimitedText(const QString& aText, QChar aDelimiter, QChar aQuote,
                               TDelimitedSplit aMode) {
  // Positions past the end read as U+0000, which also ends the text where it
  // occurs inside it.
  const auto at = [&aText](qsizetype aPos) -> char16_t {
    return aPos < aText.size() ? aText.at(aPos).unicode() : u'\0';
  };
  const bool strict = aMode == TDelimitedSplit::Strict;
  const char16_t delimiter = aDelimiter.unicode();
  const char16_t quote = aQuote.unicode();
  // Where an unquoted item ends besides the delimiter.
  const auto inItem = [&](char16_t c) {
    switch (aMode) {
      case TDelimitedSplit::Strict: return c != 0;
      case TDelimitedSplit::BlanksSeparate: return c > u' ';
      case TDelimitedSplit::BlanksInItems: return c >= u' ';
    }
    return false;
  };
  QStringList items;
  qsizetype p = 0;
  const auto skipBlanks = [&] {
    if (!strict) {
      while (IsBlankOrControl(at(p))) {
        ++p;
      }
    }
  };
  skipBlanks();
  while (at(p) != 0) {
    QString item;
    if (at(p) == quote) {
      ++p;
      while (at(p) != 0) {
        if (at(p) == quote) {
          if (at(p + 1) != quote) {
            ++p;
            break;
          }
          ++p;
        }
        item += QChar(at(p));
        ++p;
      }
    } else {
      const qsizetype start = p;
      while (inItem(at(p)) && at(p) != delimiter) {
        ++p;
      }
      item = aText.mid(start, p - start);
    }
    items.append(item);
    skipBlanks();
    if (at(p) == delimiter) {
      if (at(p + 1) == 0) {
        items.append(QString());
      }
      ++p;
      skipBlanks();
    }
  }
  return items;
}

namespace {

bool IsPlainLineBreak(const QString& aLineBreak) {
  return aLineBreak.isEmpty() || aLineBreak == QLatin1String("\r\n") ||
         aLineBreak == QLatin1String("\n") || aLineBreak == QLatin1String("\r");
}

QStringList SplitLines(const QString& aText, const QString& aLineBreak) {
  QStringList lines;
  const qsizetype length = aText.size();
  qsizetype p = 0;
  if (IsPlainLineBreak(aLineBreak)) {
    while (p < length) {
      const qsizetype start = p;
      while (p < length && aText.at(p) != u'\r' && aText.at(p) != u'\n') {
        ++p;
      }
      lines.append(aText.mid(start, p - start));
      if (p < length && aText.at(p) == u'\r') {
        ++p;
      }
      if (p < length && aText.at(p) == u'\n') {
        ++p;
      }
    }
    return lines;
  }
  while (p < length) {
    qsizetype end = aText.indexOf(aLineBreak, p);
    if (end < 0) {
      end = length;
    }
    lines.append(aText.mid(p, end - p));
    p = end + aLineBreak.size();
  }
  return lines;
}

}  // namespace

TStrings::TStrings() = default;
TStrings::~TStrings() = default;

void TStrings::RaiseIndexError(int aIndex) {
  throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

// --- entries ---

void TStrings::SetObjects(int aIndex, TObject* aObject) { PutObject(aIndex, ObjectSlot(aObject)); }

void TStrings::SetObjects(int aIndex, std::unique_ptr<TObject> aObject) {
  PutObject(aIndex, ObjectSlot(std::move(aObject)));
}

std::unique_ptr<TObject> TStrings::ExtractObject(int aIndex) { return ExtractOwnedObject(aIndex); }

int TStrings::Add(const QString& aString) { return AddItem(aString, ObjectSlot()); }

int TStrings::AddObject(const QString& aString, TObject* aObject) {
  return AddItem(aString, ObjectSlot(aObject));
}

int TStrings::AddObject(const QString& aString, std::unique_ptr<TObject> aObject) {
  return AddItem(aString, ObjectSlot(std::move(aObject)));
}

void TStrings::Insert(int aIndex, const QString& aString) { InsertItem(aIndex, aString, ObjectSlot()); }

void TStrings::InsertObject(int aIndex, const QString& aString, TObject* aObject) {
  InsertItem(aIndex, aString, ObjectSlot(aObject));
}

void TStrings::InsertObject(int aIndex, const QString& aString, std::unique_ptr<TObject> aObject) {
  InsertItem(aIndex, aString, ObjectSlot(std::move(aObject)));
}

int TStrings::AddItem(const QString& aString, ObjectSlot aObject) {
  const int index = GetCount();
  InsertItem(index, aString, std::move(aObject));
  return index;
}

void TStrings::SetUpdateState(bool) {}

int TStrings::IndexOf(const QString& aString) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    if (CompareStrings(Get(i), aString) == 0) {
      return i;
    }
  }
  return -1;
}

int TStrings::IndexOfName(const QString& aName) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const QString entry = Get(i);
    const qsizetype separator = entry.indexOf(mNameValueSeparator);
    if (separator >= 0 && CompareStrings(entry.left(separator), aName) == 0) {
      return i;
    }
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* aObject) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    if (GetObject(i) == aObject) {
      return i;
    }
  }
  return -1;
}

int TStrings::CompareStrings(const QString& aS1, const QString& aS2) const {
  return QString::compare(aS1, aS2, Qt::CaseInsensitive);
}

bool TStrings::Equals(const TStrings& aOther) const {
  const int count = GetCount();
  if (count != aOther.GetCount()) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (Get(i) != aOther.Get(i)) {
      return false;
    }
  }
  return true;
}

// --- name=value entries ---

QString TStrings::Names(int aIndex) const {
  const QString entry = Get(aIndex);
  const qsizetype separator = entry.indexOf(mNameValueSeparator);
  return separator >= 0 ? entry.left(separator) : QString();
}

QString TStrings::Values(const QString& aName) const {
  const int index = IndexOfName(aName);
  return index >= 0 ? ValueFromIndex(index) : QString();
}

void TStrings::SetValues(const QString& aName, const QString& aValue) {
  const int index = IndexOfName(aName);
  if (aValue.isEmpty()) {
    if (index >= 0) {
      Delete(index);
    }
  } else if (index < 0) {
    Add(ConcatExact({aName, QStringView(&mNameValueSeparator, 1), aValue}));
  } else {
    Put(index, ConcatExact({aName, QStringView(&mNameValueSeparator, 1), aValue}));
  }
}

QString TStrings::ValueFromIndex(int aIndex) const {
  if (aIndex < 0) {
    return QString();
  }
  const QString entry = Get(aIndex);
  const qsizetype separator = entry.indexOf(mNameValueSeparator);
  return separator >= 0 ? entry.mid(separator + 1) : QString();
}

void TStrings::SetValueFromIndex(int aIndex, const QString& aValue) {
  if (aValue.isEmpty()) {
    if (aIndex >= 0) {
      Delete(aIndex);
    }
  } else if (aIndex < 0) {
    Add(mNameValueSeparator + aValue);
  } else {
    Put(aIndex, Names(aIndex) + mNameValueSeparator + aValue);
  }
}

// --- lines ---

QString TStrings::Text() const {
  const int count = GetCount();
  QString result;
  for (int i = 0; i < count; ++i) {
    result += Get(i);
    if (i + 1 < count || mTrailingLineBreak) {
      result += mLineBreak;
    }
  }
  return result;
}

void TStrings::SetText(const QString& aText) {
  const QStringList lines = SplitLines(aText, mLineBreak);
  InUpdate(*this, [&] {
    Clear();
    for (const QString& line : lines) {
      Add(line);
    }
  });
}

// --- delimited items ---

QString TStrings::DelimitedText() const {
  return JoinDelimited(*this, mDelimiter, mQuoteChar, mStrictDelimiter);
}

void TStrings::SetDelimitedText(const QString& aText) {
  const QStringList items = SplitDelimitedText(aText, mDelimiter, mQuoteChar, SplitMode(mStrictDelimiter));
  InUpdate(*this, [&] {
    Clear();
    for (const QString& item : items) {
      Add(item);
    }
  });
}

QString TStrings::CommaText() const {
  return JoinDelimited(*this, QLatin1Char(','), QLatin1Char('"'), mStrictDelimiter);
}

void TStrings::SetCommaText(const QString& aText) {
  const QStringList items = SplitDelimitedText(aText, QLatin1Char(','), QLatin1Char('"'), SplitMode(mStrictDelimiter));
  InUpdate(*this, [&] {
    Clear();
    for (const QString& item : items) {
      Add(item);
    }
  });
}

// --- copying ---

void TStrings::AddStrings(const TStrings& aSource) {
  const int count = aSource.GetCount();
  InUpdate(*this, [&] {
    for (int i = 0; i < count; ++i) {
      AddItem(aSource.Get(i), ObjectSlot(aSource.GetObject(i)));
    }
  });
}

void TStrings::AddStrings(const QStringList& aSource) {
  InUpdate(*this, [&] {
    for (const QString& s : aSource) {
      Add(s);
    }
  });
}

void TStrings::Assign(const TStrings& aSource) {
  if (&aSource == this) {
    return;
  }
  InUpdate(*this, [&] {
    mDelimiter = aSource.mDelimiter;
    mQuoteChar = aSource.mQuoteChar;
    mNameValueSeparator = aSource.mNameValueSeparator;
    mStrictDelimiter = aSource.mStrictDelimiter;
    mLineBreak = aSource.mLineBreak;
    mTrailingLineBreak = aSource.mTrailingLineBreak;
    mWriteBOM = aSource.mWriteBOM;
    Clear();
    AddStrings(aSource);
  });
}

QStringList TStrings::ToStringList() const {
  QStringList result;
  const int count = GetCount();
  result.reserve(count);
  for (int i = 0; i < count; ++i) {
    result.append(Get(i));
  }
  return result;
}

// --- updates ---

void TStrings::BeginUpdate() {
  if (mUpdateCount == 0) {
    SetUpdateState(true);
  }
  ++mUpdateCount;
}

void TStrings::EndUpdate() {
  Q_ASSERT(mUpdateCount > 0);
  --mUpdateCount;
  if (mUpdateCount == 0) {
    SetUpdateState(false);
  }
}
