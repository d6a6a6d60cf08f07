#pragma once

#include <expr/qvExprFuncGroup.h>

#include <QStringList>

// The output functions: links, URL query strings, launcher requests, category "UTILITY.OUTPUT".
class TqvExprFuncs_Output : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_Output"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  void FuncLink(TqvExprFunctionCall* aCall);
  void FuncLinkParam(TqvExprFunctionCall* aCall);
  void FuncLinkParamList(TqvExprFunctionCall* aCall);
  void CheckEvenParams(TqvExprFunctionCall* aCall);
  void FuncHvfpmlLocalFile(TqvExprFunctionCall* aCall);
  void FuncHvfpmlLocalExe(TqvExprFunctionCall* aCall);
  void FuncHvEntryDeskExe(TqvExprFunctionCall* aCall);
};

// The request documents the local-file launcher reads. Every value is
// escaped (& < > as entities, carriage return as &#13;) so that the reader
// gets it back exactly; plain values give the template byte for byte, each
// Spec line followed by CR LF. A value holding a character XML 1.0 cannot
// carry (a control other than tab, CR and LF, U+FFFE, U+FFFF, a lone
// surrogate) raises EConvertError "Character U+%04X cannot be written to an
// hvfpml request".
QString HvfpmlLocalFileRequest(const QString& aPath, const QStringList& aSpecs);
QString HvfpmlLocalExeRequest(const QString& aExe, const QString& aParameters);

// & < > " ' as HTML character references; other text unchanged.
QString HtmlEscape(const QString& aText);
