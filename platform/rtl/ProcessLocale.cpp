#include "ProcessLocale.h"

#include <clocale>

void UseFixedNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
