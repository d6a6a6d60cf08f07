#include "FloatVal.h"

#include <QLocale>

#include <cmath>

bool Val(const QString& aText, double& aValue) {
  qsizetype i = 0;
  const qsizetype n = aText.size();
  auto isDigit = [&](qsizetype k) { return k < n && aText.at(k) >= u'0' && aText.at(k) <= u'9'; };
  while (i < n && aText.at(i) == u' ') ++i;
  const qsizetype start = i;
  if (i < n && (aText.at(i) == u'+' || aText.at(i) == u'-')) ++i;
  int digits = 0;
  while (isDigit(i)) ++i, ++digits;
  if (i < n && aText.at(i) == u'.') {
    ++i;
    while (isDigit(i)) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (aText.at(i) == u'e' || aText.at(i) == u'E')) {
    ++i;
    if (i < n && (aText.at(i) == u'+' || aText.at(i) == u'-')) ++i;
    if (!isDigit(i)) return false;
    while (isDigit(i)) ++i;
  }
  if (i != n) return false;
  bool ok = false;
  const double value = QLocale::c().toDouble(aText.mid(start), &ok);
  if (!ok || !std::isfinite(value)) return false;
  aValue = value;
  return true;
}
