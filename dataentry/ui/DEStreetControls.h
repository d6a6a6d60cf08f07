#pragma once

#include "DEControl.h"
#include "DESuggestionPopup.h"

#include <foundation/qvExceptions.h>

#include <QPointer>
#include <QPushButton>

class TDECore;
class ThvNormalizeStreets;
class TqvExprParser;

QV_DECLARE_EXCEPTION(EDEPrimaryStreetControl, EqvException)
QV_DECLARE_EXCEPTION(EDECrossStreetControl, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldPrimaryStreet, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldCrossStreet, EqvException)

// The session core behind a control core: the street and node controls need
// the normalizers and the status line. Raises EDataEntryControl when the
// controls run on another core.
TDECore& SessionCore(TDEControlCore& aCore);

// True for the keys whose release searches: letters, digits, Space,
// Backspace and Delete.
bool IsSearchKey(int aKey);

// What both street controls share: the combo box with its suggestion list
// and the lookup of the typed text in a street normalizer. The field's value
// is the street's database id; the combo shows the street's name and the
// lookup label the id.
class TDEStreetComboBox : public TDEControlBaseComboBox {
public:
  TDEStreetComboBox(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                    TDEControlCore& aCore);
  ~TDEStreetComboBox() override;

  TDESuggestionPopup* Suggestions() const { return mSuggestions; }
  QString Text() const;
  // The street normalizer this control searches (nullptr before loading).
  virtual ThvNormalizeStreets* Streets() const = 0;
  void UpdateLookupLabel() override;
  QString GetValueError() const override;
  // Empty text is null; text naming no street sets the null flag and raises.
  int NumberValue(bool& aIsNull) const;
  void SetValue(const QString& aValue) override;
  void ExitControl() override;

protected:
  // Shows aItems padded to 10 rows, keeping the edit's text and selection.
  void ShowSuggestions(QStringList aItems);
  TDECore& DECore() const { return mDECore; }
  virtual QString NotFoundFormat() const = 0;
  virtual void RaiseInvalid() const = 0;
  // Writes the street list for a database id that matched nothing, then
  // raises.
  virtual void NoStreetWithDBID(const QString& aValue) = 0;
  // Writes aNormalizer's debug table to the "Debug" data folder.
  static void WriteDebugTable(const ThvNormalizeStreets& aNormalizer, const QString& aFileName);
  QString NormalizerName() const;

private:
  TDECore& mDECore;
  QPointer<TDESuggestionPopup> mSuggestions;
};

class TDEPrimaryStreetControl : public TDEStreetComboBox {
public:
  TDEPrimaryStreetControl(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                          TDEControlCore& aCore);
  ~TDEPrimaryStreetControl() override;
  QString ClassName() const override { return QStringLiteral("TDEPrimaryStreetControl"); }

  // Reloads streets, aliases and intersections (forced, cache expired).
  void HandleReloadNormalizers();
  void PrepareInfoPanel() override;
  void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) override;
  void Hide() override;
  ThvNormalizeStreets* Streets() const override;

  QPushButton* ReloadButton() const { return FReloadButton; }

protected:
  QString NotFoundFormat() const override { return QStringLiteral("Street name not found \"%s\""); }
  void RaiseInvalid() const override;
  void NoStreetWithDBID(const QString& aValue) override;

private:
  void FillSuggestions();
  QPointer<QPushButton> FReloadButton;
};

class TDECrossStreetControl : public TDEStreetComboBox {
public:
  // The related primary control is the last of aEntryObjects named by the
  // field's "RelatedPrimaryStreet".
  TDECrossStreetControl(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                        TDEControlCore& aCore, const TDEControlList& aEntryObjects);
  QString ClassName() const override { return QStringLiteral("TDECrossStreetControl"); }

  // Loads the primary street's intersections from the server and offers its
  // cross streets.
  void PrepareInfoPanel() override;
  // Searches what is loaded; never calls the server.
  void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) override;
  ThvNormalizeStreets* Streets() const override;
  TDEPrimaryStreetControl* PrimaryStreetControl() const { return mPrimaryStreetControl; }

protected:
  QString NotFoundFormat() const override { return QStringLiteral("Street not found: \"%s\""); }
  void RaiseInvalid() const override;
  void NoStreetWithDBID(const QString& aValue) override;

private:
  void FillSuggestions();
  TDEPrimaryStreetControl* mPrimaryStreetControl = nullptr;
  QString mHandle;
};

// Prompt type 8.
class ThvDEEntryFieldPrimaryStreet : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldPrimaryStreet"); }
  int GetNumberValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Prompt type 9.
class ThvDEEntryFieldCrossStreet : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldCrossStreet"); }
  int GetNumberValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};
