#pragma once

#include <foundation/qvExceptions.h>

class TqvExprSQLParameterList;
class TqvSQLParameterList;

QV_DECLARE_EXCEPTION(EqvExprDataSet, EqvException)

// Appends a TqvSqlParameter (name, field type, value text) for each enabled
// parameter: texts as they are, numbers and Booleans as the value's own
// text (the binder reads them in the same process-wide settings), dates
// "yyyy-mm-dd hh:nn:ss". An enabled null raises EqvExprDataSet
// "QvExprToSQLParameterList "name" is null".
void QvExprToSQLParameterList(TqvExprSQLParameterList& aExprParameters, TqvSQLParameterList& aSQLParameters);
