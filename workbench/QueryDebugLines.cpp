#include "QueryDebugLines.h"

#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>

QStringList DescribeConnection(const TADOConnection& aConnection) {
  return {QStringLiteral("ConnectionString = ") + MaskConnectionString(aConnection.ConnectionString()),
          QStringLiteral("CommandTimeout = %1").arg(aConnection.CommandTimeout()),
          QStringLiteral("Connected = %1").arg(aConnection.Connected() ? QStringLiteral("True")
                                                                       : QStringLiteral("False"))};
}

QStringList DescribeDataSet(const TADODataSet& aDataSet) {
  return {QStringLiteral("Name = ") + aDataSet.Name(),
          QStringLiteral("CommandText = ") + aDataSet.CommandText(),
          QStringLiteral("CommandTimeout = %1").arg(aDataSet.CommandTimeout()),
          QStringLiteral("Parameters = %1").arg(aDataSet.Parameters().Count())};
}

