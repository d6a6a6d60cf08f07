#include "qvExprDataSet.h"

#include "qvDataSet.h"
#include "qvExprSQLParameter.h"

#include <foundation/qvDateTime.h>

void QvExprToSQLParameterList(TqvExprSQLParameterList& aExprParameters, TqvSQLParameterList& aSQLParameters) {
  for (int i = 0; i < aExprParameters.Count(); ++i) {
    TqvExprSQLParameter& parameter = *aExprParameters.Parameter(i);
    if (!parameter.Enabled()) continue;
    parameter.Invalidate();
    parameter.Eval();
    if (parameter.IsNull())
      throw EqvExprDataSet(QStringLiteral("QvExprToSQLParameterList \"") + parameter.ParamName() +
                           QStringLiteral("\" is null"));
    QString text;
    switch (parameter.ExprType()) {
      case TqvExprType::NA:
      case TqvExprType::Num:
      case TqvExprType::Str:
      case TqvExprType::XML:
      case TqvExprType::Bool:
      case TqvExprType::Unknown:
        text = parameter.GetExprStringIN();
        break;
      case TqvExprType::Date:
        text = qvDateTimeToSortableStr(parameter.InternalNumberValue());
        break;
      default:
        throw EqvExprDataSet(QStringLiteral("QvExprToSQLParameterList Invalid ExprType"));
    }
    aSQLParameters.Add(parameter.ParamName(), parameter.ParamType(), text);
  }
}
