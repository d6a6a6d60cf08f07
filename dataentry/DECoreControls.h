#pragma once

#include "DEControlCore.h"

class TDECore;

// The session core as the entry controls and layout writers see it. The
// controls keep a reference to it: it must live as long as the core's
// control lists hold controls (the main window keeps one beside the core).
class TDECoreControls : public TDEControlCore {
public:
  explicit TDECoreControls(TDECore& aCore) : mCore(aCore) {}

  bool InDesignMode() const override;
  void Validate() override;
  void ShowMessage(const QString& aTitle, const QString& aMessage, const QString& aDetails) override;
  void ShowBrowser(const QString& aUrl) override;
  void AddInfoControl(QWidget* aControl) override;
  void ClearInfoControls() override;
  const TqvLookup* Lookups() const override;
  TqvExprEnvironmentBase* Environment() const override;
  TDEFunctionLists FunctionLists() const override;
  // The session's locale; the program's default settings before a login.
  const TFormatSettings& LocaleFormatSettings() const override;
  TDERest* Rest() const override;
  QString Handle() const override;
  QString UserGroup() const override;
  QString UserLogin() const override;
  QString CIDQuery() const override;
  void SetCIDQuery(const QString& aValue) override;
  // Reloads with force and cache expiry: the intersection normalizer (and
  // the street one under it) for the street ids, the node normalizer for
  // the node numbers.
  void RecordNumberFigures(const QString& aIntersectionNormalizer, const QString& aNodeNormalizer, int& aMin,
                           int& aMax, int& aCount) override;
  ThvDEDefinitionExpr* DEDef() const override;
  TDEControlList& EntryEditsList() override;
  TDEControlList& UpdateLocEditsList() override;
  void RegisterExprFuncs(TqvExprFunctionList& aFuncList) override;

  TDECore& Core() const { return mCore; }

private:
  TDECore& mCore;
};
