#pragma once

#include <QString>
#include <QStringList>

class TADOConnection;
class TADODataSet;

// The connection and the data set as a run's debug log shows them: their
// properties in the text form of a stored form's component, e.g.
//
//   object ADODataSet: TADODataSet
//     Connection = ADOConnection
//     CommandText = 'SELECT '#39'a'#39
//     Parameters = <
//       item
//         Name = 'street'
//         DataType = ftString
//         Value = 'Main'
//       end>
//   end
//
// Text values are quoted with ' doubled, control characters written as
// #n; the connection string's password is masked.
QStringList ComponentToText(const TADOConnection& aConnection, const QString& aName);
QStringList ComponentToText(const TADODataSet& aDataSet, const QString& aConnectionName);

// A text value in the component text form: 'It''s'#13#10'done'; '' when empty.
QString ComponentTextString(const QString& aText);
