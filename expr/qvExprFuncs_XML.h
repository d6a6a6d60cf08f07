#pragma once

#include <expr/qvExprFuncGroup.h>

// The XML functions, category "UTILITY.XML". Documents are loaded, selected
// and transformed only through TqvXmlDom, whose loader reads no document type
// declaration, entity or network resource and whose transformations read and
// write no file. XPATHXML, SETNODEVALUE and DELETENODE are registered as XML
// but store their result as a String (compare it with a text through
// XMLTOSTRING).
class TqvExprFuncs_XML : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_XML"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  void FuncXmlToString(TqvExprFunctionCall* aCall);
  void FuncStringToXml(TqvExprFunctionCall* aCall);
  void FuncApplyXsl(TqvExprFunctionCall* aCall);
  void FuncXPathXML(TqvExprFunctionCall* aCall);
  void FuncSetNodeValue(TqvExprFunctionCall* aCall);
  void FuncDeleteNode(TqvExprFunctionCall* aCall);
};
