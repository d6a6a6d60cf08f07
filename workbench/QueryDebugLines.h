#pragma once

#include <QStringList>

class TADOConnection;
class TADODataSet;

// The connection and the data set as name = value lines for a run's debug
// log; the connection string with its password masked.
QStringList DescribeConnection(const TADOConnection& aConnection);
QStringList DescribeDataSet(const TADODataSet& aDataSet);
