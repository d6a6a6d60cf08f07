#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// How GoogleTest shows Qt's text values in failure messages (it finds these
// by argument-dependent lookup): the text in quotes, a list in brackets.
// Defined once here rather than in each test file, since the files of a
// test folder are compiled together (unity build) and would clash.
void PrintTo(const QString& aText, std::ostream* aOut);
void PrintTo(const QStringList& aList, std::ostream* aOut);
