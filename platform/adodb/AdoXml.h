#pragma once

#include <QString>

class QIODevice;
class TADODataSet;

// Writes the visible records of an open data set in ADO's XML persistence
// format, streamed (no document in memory):
//
//   <xml xmlns:s=... xmlns:dt=... xmlns:rs=... xmlns:z="#RowsetSchema">
//     <s:Schema id="RowsetSchema">
//       <s:ElementType name="row" content="eltOnly">
//         <s:AttributeType name="id" rs:number="1" rs:nullable="true">
//           <s:datatype dt:type="int" dt:maxLength="4"/>
//         </s:AttributeType> ...
//       </s:ElementType>
//     </s:Schema>
//     <rs:data><z:row id="1" .../> ...</rs:data>
//   </xml>
//
// A NULL is an omitted attribute. A field name that is not an XML name gets
// the attribute name "c<n>" (n its 0-based index) and rs:name with the real
// name. Values: numbers with ".", dates "yyyy-mm-dd", times "hh:mm:ss",
// time stamps "yyyy-mm-ddThh:mm:ss[.zzz]", Booleans "True"/"False", bytes as
// hex. UTF-8. Leaves the data set on its first record. Raises EADOError for
// a closed data set, EInOutError when the device cannot be written.
void WriteAdoXml(TADODataSet& aDataSet, QIODevice& aDevice);

// WriteAdoXml into aFileName, replaced atomically (a failure leaves the old
// file).
void SaveAdoXml(TADODataSet& aDataSet, const QString& aFileName);
