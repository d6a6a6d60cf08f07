/*
 * Gives the entry-control tests a fake session core, a window and a field-type scope. TTestCore
 * implements TDEControlCore with public plain members: it returns what a test puts in them and
 * counts or records each call a control makes. A test usually opens a TFieldTypesScope, makes a
 * TTestWindow and a TTestCore, adds fields with Add, writes controls onto the window's panels,
 * then checks the recorded members or calls Evaluate.
 */
#pragma once

// What the entry-control tests share: a session core of plain members (the
// controls' seam), a window with an entry panel and an information panel,
// and a helper that adds a field the way a definition does.

#include <dataentry/ui/DEControl.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/ui/DEWriteControls.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>
#include <expr/qvLookup.h>
#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <ostream>

#include <tests/support/QtPrinters.h>

namespace detest {

class TTestCore : public TDEControlCore {
public:
  // LocaleSettings is first set to the US settings by its member initializer; this body then
  // changes only the short time format.
  TTestCore() { LocaleSettings.ShortTimeFormat = QStringLiteral("h:nn"); }
  // Runs before any member is destroyed, so the controls and info widgets go while the definition,
  // function lists and environment still exist.
  ~TTestCore() override {
    EntryEdits.clear();
    UpdateLocEdits.clear();
    ClearInfoControls();
  }

  bool InDesignMode() const override { return DesignMode; }
  void Validate() override { ++Validations; }
  void ShowMessage(const QString& aTitle, const QString& aMessage, const QString& aDetails) override {
    Messages.append(aTitle + QStringLiteral("|") + aMessage + QStringLiteral("|") + aDetails);
  }
  void ShowBrowser(const QString& aUrl) override { BrowserUrls.append(aUrl); }
  void AddInfoControl(QWidget* aControl) override { InfoControls.append(aControl); }
  void ClearInfoControls() override {
    // data() is null for a widget already deleted by its parent, and deleting null does nothing,
    // so a widget is never deleted twice.
    for (const QPointer<QWidget>& control : InfoControls) delete control.data();
    InfoControls.clear();
  }
  const TqvLookup* Lookups() const override { return &LookupTables; }
  // The interface is const but hands out a mutable pointer; Env is a member, so the pointer is
  // valid as long as the core lives.
  TqvExprEnvironmentBase* Environment() const override { return const_cast<TqvExprEnvironment*>(&Env); }
  TDEFunctionLists FunctionLists() const override {
    // The five lists go out in this order: System, LookupsList, UpdateLocControls, EntryFields,
    // UpdateLocFields.
    auto* self = const_cast<TTestCore*>(this);
    return {&self->System, &self->LookupsList, &self->UpdateLocControls, &self->EntryFields, &self->UpdateLocFields};
  }
  const TFormatSettings& LocaleFormatSettings() const override { return LocaleSettings; }
  int FirstDayOfWeek() const override { return WeekStart; }
  TDERest* Rest() const override { return RestClient; }
  QString Handle() const override { return HandleText; }
  QString UserGroup() const override { return Group; }
  QString UserLogin() const override { return Login; }
  QString CIDQuery() const override { return CIDQueryText; }
  void SetCIDQuery(const QString& aValue) override { CIDQueryText = aValue; }
  void RecordNumberFigures(const QString& aIntersectionNormalizer, const QString& aNodeNormalizer, int& aMin,
                           int& aMax, int& aCount) override {
    // Each request is logged as "intersection/node". The answer is always min 7, max 42, count 3,
    // so a test can compare the shown text with fixed numbers.
    FigureRequests.append(aIntersectionNormalizer + QStringLiteral("/") + aNodeNormalizer);
    aMin = 7;
    aMax = 42;
    aCount = 3;
  }
  ThvDEDefinitionExpr* DEDef() const override { return const_cast<ThvDEDefinitionExpr*>(&Definition); }
  TDEControlList& EntryEditsList() override { return EntryEdits; }
  TDEControlList& UpdateLocEditsList() override { return UpdateLocEdits; }
  // Only counts the calls; no functions are added to aFuncList.
  void RegisterExprFuncs(TqvExprFunctionList& /*aFuncList*/) override { ++CoreFunctionRegistrations; }

  // The field of the definition's entry fields (or key fields of aLocation)
  // as a definition loads it: visible, 100 wide, text up to 100.
  ThvDEEntryField* Add(const QString& aPromptType, const QString& aName, TFieldType aFieldType, int aX = 0,
                       int aY = 0, ThvDEUpdateLoc* aLocation = nullptr) {
    // With a location, the field goes into that location's unique fields. Without one, it goes
    // into the definition's entry fields.
    ThvDEEntryFields& fields = aLocation ? static_cast<ThvDEEntryFields&>(aLocation->UniqueFields())
                                         : Definition.EntryFields();
    ThvDEEntryField* field = fields.AddEntryField(aPromptType, aName, -1);
    field->SetFieldType(aFieldType);
    field->SetXPos(aX);
    field->SetYPos(aY);
    field->SetWidth(100);
    field->SetVisible(true);
    field->SetContentMax(100);
    // For example, a field named "F" gets the prompt "F prompt".
    field->SetPromptText(aName + QStringLiteral(" prompt"));
    field->SetLabelPos(tpLeft);
    field->SetValuePos(tpRight);
    field->SetValueWidth(120);
    return field;
  }

  // The result of an expression over the five lists, as text.
  QString Evaluate(const QString& aExpression) {
    std::unique_ptr<TqvExprParser> parser = Env.AllocParser();
    // The linker is created before Parse, so names from the five lists can be resolved while the
    // expression is parsed.
    TDEFunctionListLinker linker(*parser, FunctionLists());
    std::unique_ptr<TqvExprValue> value = parser->Parse(aExpression);
    bool isNull = false;
    // An error wins over the text, and a null value gives "null" instead of the text.
    const QString text = value->GetExprString(isNull);
    if (value->HasError()) return QStringLiteral("error: ") + value->ErrorString();
    return isNull ? QStringLiteral("null") : text;
  }

  // Env comes first among the members because the five lists and Definition take its address, and
  // members are built in declaration order.
  TqvExprEnvironment Env{QStringLiteral("DETest"), nullptr, nullptr};
  TqvExprFunctionList System{QStringLiteral("DE_System"), &Env};
  TqvExprFunctionList LookupsList{QStringLiteral("DE_Lookups"), &Env};
  TqvExprFunctionList UpdateLocControls{QStringLiteral("UpdateLocControls"), &Env};
  TqvExprFunctionList EntryFields{QStringLiteral("DE_EntryFields"), &Env};
  TqvExprFunctionList UpdateLocFields{QStringLiteral("DE_UpdateLocFields"), &Env};
  ThvDEDefinitionExpr Definition{&Env};
  TDEControlList EntryEdits;
  TDEControlList UpdateLocEdits;
  QList<QPointer<QWidget>> InfoControls;
  TqvLookup LookupTables;
  TFormatSettings LocaleSettings = TFormatSettings::US();
  int WeekStart = 0;  // Sunday, as in the US
  TDERest* RestClient = nullptr;
  QString HandleText;
  QString Group;
  QString Login;
  QString CIDQueryText;
  bool DesignMode = false;
  int Validations = 0;
  int CoreFunctionRegistrations = 0;
  QStringList Messages;
  QStringList BrowserUrls;
  QStringList FigureRequests;
};

// A window with the entry panel on the left and the information panel on
// the right, shown and active (focus events need an active window).
class TTestWindow {
public:
  // The window owns both panels as children, so they are deleted with it. Panel covers x 0 to 700
  // and InfoPanel covers 700 to 1000, filling the 1000 by 700 window.
  TTestWindow() {
    Window = std::make_unique<QWidget>();
    Window->setObjectName(QStringLiteral("TestWindow"));
    Window->resize(1000, 700);
    Panel = new QWidget(Window.get());
    Panel->setObjectName(QStringLiteral("EntryPanel"));
    Panel->setGeometry(0, 0, 700, 700);
    InfoPanel = new QWidget(Window.get());
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setGeometry(700, 0, 300, 700);
  }
  void Show() {
    Window->show();
    QApplication::setActiveWindow(Window.get());
    Window->activateWindow();
  }
  template <class T = QWidget>
  T* Find(const QString& aName) const {
    // findChild searches all descendants, not just direct children, and returns null when none has
    // the name and type.
    return Window->findChild<T*>(aName);
  }

  std::unique_ptr<QWidget> Window;
  QWidget* Panel;
  QWidget* InfoPanel;
};

// Registers the field classes for a test and empties the factory after it.
class TFieldTypesScope {
public:
  // Copying is deleted below, so the factory is emptied only once for each registration.
  TFieldTypesScope() { RegisterEntryFieldTypes(); }
  ~TFieldTypesScope() { FinalizeEntryFieldFactory(); }
  TFieldTypesScope(const TFieldTypesScope&) = delete;
  TFieldTypesScope& operator=(const TFieldTypesScope&) = delete;
};

}  // namespace detest
