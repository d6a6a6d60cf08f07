#pragma once

#include <QString>

#include <memory>
#include <vector>

class QWidget;
class TDEControl;
class TDERest;
class ThvDEDefinitionExpr;
class TqvExprEnvironmentBase;
class TqvExprFunctionList;
class TqvLookup;
struct TDEFunctionLists;
struct TFormatSettings;

// The entry controls of one list, in the order the layout writer made them.
using TDEControlList = std::vector<std::unique_ptr<TDEControl>>;

// What the entry controls and the layout writers need of the session core:
// its callbacks to the main window, the information-panel list, the lookup
// tables, the function lists, the session with the server and the loaded
// definition. TDECoreControls (DECoreControls.h) gives the session core this face; tests give a
// small fake. Controls never own it.
class TDEControlCore {
public:
  virtual ~TDEControlCore() = default;

  // Design mode: hints carry the field's binding and position.
  virtual bool InDesignMode() const = 0;
  // The main window refreshes its validation panel.
  virtual void Validate() = 0;
  // Title, message and details of an error the user must see.
  virtual void ShowMessage(const QString& aTitle, const QString& aMessage, const QString& aDetails) = 0;
  // Shows the browser window on aUrl.
  virtual void ShowBrowser(const QString& aUrl) = 0;

  // The widgets a focused control shows on the information panel. Clearing
  // deletes those still alive; controls keep only guarded pointers to them.
  virtual void AddInfoControl(QWidget* aControl) = 0;
  virtual void ClearInfoControls() = 0;

  // nullptr before the lookups are loaded.
  virtual const TqvLookup* Lookups() const = 0;
  virtual TqvExprEnvironmentBase* Environment() const = 0;
  // The five lists (any may be nullptr in a test).
  virtual TDEFunctionLists FunctionLists() const = 0;
  // The session's locale (dates and times typed by the user).
  virtual const TFormatSettings& LocaleFormatSettings() const = 0;
  // The first day of the week in the same locale: 0 Sunday ... 6 Saturday.
  virtual int FirstDayOfWeek() const = 0;

  // nullptr when no session exists.
  virtual TDERest* Rest() const = 0;
  virtual QString Handle() const = 0;
  virtual QString UserGroup() const = 0;
  virtual QString UserLogin() const = 0;
  // The setting "CIDQuery": the query last chosen in a case-id list.
  virtual QString CIDQuery() const = 0;
  virtual void SetCIDQuery(const QString& aValue) = 0;

  // Reloads the named normalizers (forced, cache expired) and gives the
  // lowest and highest record number and the count; the node figures win
  // when both are named. Raises what the reload raises.
  virtual void RecordNumberFigures(const QString& aIntersectionNormalizer, const QString& aNodeNormalizer,
                                   int& aMin, int& aMax, int& aCount) = 0;

  // The layout writers' side.
  virtual ThvDEDefinitionExpr* DEDef() const = 0;
  virtual TDEControlList& EntryEditsList() = 0;
  virtual TDEControlList& UpdateLocEditsList() = 0;
  // Adds the core's own functions (StreetExists, Lookup) to aFuncList.
  virtual void RegisterExprFuncs(TqvExprFunctionList& aFuncList) = 0;
};
