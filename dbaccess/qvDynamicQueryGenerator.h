#pragma once

#include <platform/rtl/Exception.h>
#include <platform/rtl/TObject.h>

class TqvQueryDefinition;

// Raised by an operation a base class declares but does not implement.
QV_RTL_EXCEPTION(EAbstractError, Exception)

// The base of objects that add to a query definition when it is rendered
// (a renderer calls SupplementQuery with its own copy first).
class TqvDynamicQueryGenerator : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TqvDynamicQueryGenerator"); }
  // Raises EAbstractError "Abstract Error" here; subclasses add to
  // aQueryDefinition.
  virtual void SupplementQuery(TqvQueryDefinition& aQueryDefinition);
};
