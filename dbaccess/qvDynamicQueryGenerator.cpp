/*
 * Gives SupplementQuery a base body that always raises EAbstractError.
 */
#include "qvDynamicQueryGenerator.h"

void TqvDynamicQueryGenerator::SupplementQuery(TqvQueryDefinition& /*aQueryDefinition*/) {
  throw EAbstractError(QStringLiteral("Abstract Error"));
}
