#pragma once

// The one case rule for street and intersection names: two names are alike
// when their Unicode case foldings are equal. Every place that compares
// names without regard to case goes through NameKey: the intersection list
// and its filter, the key of the sorted lists, the token match and the
// node's spellings of a crash's streets, the suffixes, the street-id cache
// and the intersection cache. Lower-casing would keep apart what folding
// joins ("οδος" and "ΟΔΟΣ": the final sigma lowers to itself; "µ" (micro)
// and "Μ"), so that the list would show one intersection whose spellings
// the matcher then could not find in its node.

#include <platform/rtl/StrUtils.h>

#include <QString>

namespace int2node {

inline QString NameKey(const QString& aName) { return AnsiCaseFold(aName); }

}  // namespace int2node
