// The field classes of the prompt types: which class serves which type,
// and the expression a field gets when it has none of its own, by its
// column's type (or the exact failure for a column the type cannot serve).

#include <dataentry/ui/DEEntryFieldTypes.h>

#include "DEControlTestSupport.h"

#include <foundation/qvExceptionsUtil.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <tests/support/ScopedLocale.h>

#include <QLineEdit>
#include <QLocale>
#include <QPair>

namespace {

using detest::TTestCore;
using detest::TTestWindow;

TEST(DEEntryFieldTypesTest, EachPromptTypeHasItsClass) {
  detest::TFieldTypesScope types;
  const QPair<const char*, const char*> classes[] = {
      {"String", "ThvDEEntryFieldString"},       {"DecimalNumber", "ThvDEEntryFieldString"},
      {"Memo", "ThvDEEntryFieldMemo"},           {"WholeNumber", "ThvDEEntryFieldNumber"},
      {"Date", "ThvDEEntryFieldDate"},           {"Time", "ThvDEEntryFieldTime"},
      {"Lookup", "ThvDEEntryFieldLookup"},       {"YesNo", "ThvDEEntryFieldYesNo"},
      {"Label", "ThvDEEntryFieldLabel"},         {"Annotation", "ThvDEEntryFieldAnnotation"},
      {"BrowserButton", "ThvDEEntryFieldBrowserButton"}, {"Image", "ThvDEEntryFieldImage"},
      {"IndexedPrimaryStreet", "ThvDEEntryFieldPrimaryStreet"}, {"IndexedCrossStreet", "ThvDEEntryFieldCrossStreet"},
      {"Node", "ThvDEEntryFieldNode"},
      // Not registered: the default class.
      {"Unknown", "ThvDEEntryFieldString"},      {"LargeLookup", "ThvDEEntryFieldString"},
      {"NextID", "ThvDEEntryFieldString"},
  };
  for (const auto& [type, className] : classes) {
    SCOPED_TRACE(type);
    auto field = ThvDEEntryFieldFactory::CreateEntryField(QString::fromLatin1(type), nullptr);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->ClassName(), QString::fromLatin1(className));
  }
}

TEST(DEEntryFieldTypesTest, DefaultExpressionByPromptAndColumnType) {
  struct TCase {
    const char* PromptType;
    TFieldType FieldType;
    QString Expected;  // the expression, or text the failure contains
    bool Fails;
  };
  const TCase cases[] = {
      {"String", ftInteger, QStringLiteral("AsNumber(F.RawText)"), false},
      {"String", ftString, QStringLiteral("F.RawText"), false},
      {"String", ftDateTime, QStringLiteral("AsDate(F.RawText)"), false},
      {"String", ftBoolean, QStringLiteral("StringAsBool(F.RawText)"), false},
      {"String", ftBlob, QStringLiteral("EhvDEEntryFieldString: ParseFunctions \"F\" - ExprType not supported ("), true},
      {"DecimalNumber", ftFloat, QStringLiteral("AsNumber(F.RawText)"), false},
      {"Memo", ftMemo, QStringLiteral("F.RawText"), false},
      {"Memo", ftBlob, QStringLiteral("EhvDEEntryFieldMemo: ParseFunctions \"F\" - ExprType not supported ("), true},
      {"WholeNumber", ftInteger, QStringLiteral("F.Value"), false},
      {"WholeNumber", ftString, QStringLiteral("EhvDEEntryFieldNumber: ParseFunctions (F/Col) - ExprType must be _Num"), true},
      {"Date", ftDateTime, QStringLiteral("F.Value"), false},
      {"Date", ftString, QStringLiteral("EhvDEEntryFieldDate: ParseFunctions - ExprType not supported"), true},
      {"Time", ftDateTime, QStringLiteral("F.Value"), false},
      {"Time", ftInteger, QStringLiteral("EhvDEEntryFieldTime: ParseFunctions - ExprType not supported"), true},
      {"YesNo", ftInteger, QStringLiteral("F.Value"), false},
      {"YesNo", ftString, QStringLiteral("(F.RawText)"), false},
      {"YesNo", ftBoolean, QStringLiteral("StringAsBool(F.RawText)"), false},
      {"YesNo", ftDateTime, QStringLiteral("EhvDEEntryFieldYesNo: ParseFunctions - ExprType not supported (Date)"), true},
      {"Lookup", ftInteger, QStringLiteral("F.Value"), false},
      {"Lookup", ftString, QStringLiteral("F.Value"), false},
      {"Lookup", ftDateTime, QStringLiteral("EhvDEEntryFieldLookup: ParseFunctions - ExprType not supported"), true},
      {"BrowserButton", ftString, QStringLiteral("F.RawText"), false},
      {"BrowserButton", ftBlob, QStringLiteral("EhvDEEntryFieldBrowserButton: ParseFunctions - ExprType not supported"), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.PromptType) + " " + c.Expected.toStdString());
    detest::TFieldTypesScope types;
    TTestWindow window;
    TTestCore core;
    ThvDEEntryField* field = core.Add(QString::fromLatin1(c.PromptType), QStringLiteral("F"), c.FieldType);
    field->SetFieldName(QStringLiteral("Col"));
    try {
      WriteEntryFieldControls(core, window.Panel, window.InfoPanel, {});
      EXPECT_FALSE(c.Fails);
      EXPECT_EQ(field->Expression(), c.Expected);
    } catch (const std::exception& e) {
      const QString text = ExceptionSimpleFormat(&e, false);
      EXPECT_TRUE(c.Fails) << text.toStdString();
      EXPECT_TRUE(text.contains(c.Expected)) << text.toStdString();
    }
  }
}

// A typed decimal fraction evaluates as a number, typed in the user's form
// (a decimal comma in Germany); an own expression stays.
TEST(DEEntryFieldTypesTest, OwnExpressionsStayAndDecimalsEvaluateAsNumbers) {
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    testenv::ScopedLocale scope{QString::fromLatin1(locale)};
    detest::TFieldTypesScope types;
    TTestWindow window;
    TTestCore core;
    core.LocaleSettings = DefaultFormatSettings();
    core.Add(QStringLiteral("DecimalNumber"), QStringLiteral("Ratio"), ftFloat);
    core.Add(QStringLiteral("String"), QStringLiteral("Twice"), ftFloat)->SetExpression(QStringLiteral("AsNumber(Ratio.Value) * 2"));
    WriteEntryFieldControls(core, window.Panel, window.InfoPanel, {});
    EXPECT_EQ(core.Definition.EntryFields().getEntryField(1)->Expression(), QStringLiteral("AsNumber(Ratio.Value) * 2"));
    window.Find<QLineEdit>(QStringLiteral("RatioEd"))->setText(FloatToStr(1.25));
    core.Definition.InvalidateAll();
    bool isNull = false;
    EXPECT_DOUBLE_EQ(core.Definition.EntryFields().getEntryField(0)->ExpressionValue()->GetExprDouble(isNull), 1.25);
    EXPECT_DOUBLE_EQ(core.Definition.EntryFields().getEntryField(1)->ExpressionValue()->GetExprDouble(isNull), 2.5);
  }
}

// Number fields read the digits of the user's script, as date fields do:
// under Arabic, Persian and Burmese a number typed as the locale writes it
// ("١٢٫٥", Qt's own form of 12.5) passes the field's check, and what Save
// and the definition's expressions read is the number, stored with ASCII
// digits and ".". A text that is no number is still refused, and the
// example the message gives is one the field takes.
TEST(DEEntryFieldTypesTest, NumberFieldsReadTheDigitsOfTheUsersScript) {
  struct TCase {
    const char* Locale;
    const char* Decimal;   // 12.5 as typed
    const char* Whole;     // 40 as typed
    const char* Negative;  // -3 as typed
  };
  const TCase cases[] = {
      {"ar_EG", "١٢٫٥", "٤٠", "\u061C-٣"},
      {"fa_IR", "۱۲٫۵", "۴۰", "\u200E−۳"},
      {"my_MM", "၁၂.၅", "၄၀", "-၃"},
      {"hi_IN", "१२.५", "४०", "-३"},
      {"en_US", "12.5", "40", "-3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    testenv::ScopedLocale scope{QString::fromLatin1(c.Locale)};
    const QLocale locale;
    detest::TFieldTypesScope types;
    TTestWindow window;
    TTestCore core;
    core.LocaleSettings = DefaultFormatSettings();
    ThvDEEntryField* feet = core.Add(QStringLiteral("DecimalNumber"), QStringLiteral("Feet"), ftFloat);
    ThvDEEntryField* miles = core.Add(QStringLiteral("DecimalNumber"), QStringLiteral("Miles"), ftFloat);
    miles->SetExpression(QStringLiteral("AsNumber(Feet.RawText) / 5"));
    ThvDEEntryField* vehicles = core.Add(QStringLiteral("WholeNumber"), QStringLiteral("Vehicles"), ftInteger);
    for (ThvDEEntryField* field : {feet, miles, vehicles}) {
      field->SetContentMin(-100);
      field->SetContentMax(field == vehicles ? 100 : 5280);
    }
    WriteEntryFieldControls(core, window.Panel, window.InfoPanel, {});
    auto* feetExpr = dynamic_cast<ThvDEEntryFieldExpr*>(feet);
    auto* milesExpr = dynamic_cast<ThvDEEntryFieldExpr*>(miles);
    auto* vehiclesExpr = dynamic_cast<ThvDEEntryFieldExpr*>(vehicles);
    ASSERT_TRUE(feetExpr && milesExpr && vehiclesExpr);
    QLineEdit* feetEd = window.Find<QLineEdit>(QStringLiteral("FeetEd"));
    QLineEdit* vehiclesEd = window.Find<QLineEdit>(QStringLiteral("VehiclesEd"));
    TDEControl* feetControl = ControlOwner(feet)->Control();
    TDEControl* vehiclesControl = ControlOwner(vehicles)->Control();
    // Stores what the field holds and gives its stored value; the fields'
    // values are read afresh, as after the user leaves a field.
    const auto stored = [&](ThvDEEntryFieldExpr* aField) {
      for (ThvDEEntryFieldExpr* field : {feetExpr, milesExpr, vehiclesExpr}) field->Invalidate();
      aField->UnloadToDBValue();
      return aField->DBValue();
    };

    // Qt's own form and the spelling of each number.
    for (const QString& typed : {QString::fromUtf8(c.Decimal), locale.toString(12.5)}) {
      SCOPED_TRACE(typed.toStdString());
      feetEd->setText(typed);
      EXPECT_EQ(feetControl->GetValueError(), QString());
      EXPECT_EQ(stored(feetExpr), QStringLiteral("12.5"));
      EXPECT_EQ(stored(milesExpr), QStringLiteral("2.5"));
    }
    for (const auto& [typed, value] : {QPair<QString, QString>{QString::fromUtf8(c.Whole), QStringLiteral("40")},
                                       {locale.toString(40), QStringLiteral("40")},
                                       {QString::fromUtf8(c.Negative), QStringLiteral("-3")},
                                       {locale.toString(-3), QStringLiteral("-3")}}) {
      SCOPED_TRACE(typed.toStdString());
      vehiclesEd->setText(typed);
      EXPECT_EQ(vehiclesControl->GetValueError(), QString());
      EXPECT_EQ(stored(vehiclesExpr), value);
    }
    // The limits still hold in any digits.
    vehiclesEd->setText(locale.toString(101));
    EXPECT_EQ(vehiclesControl->GetValueError(), QStringLiteral("The value in this field is \"%1\". It may not be more than 100.")
                                                    .arg(locale.toString(101)));

    // No number in any script: refused, with an example the field takes.
    feetEd->setText(locale.toString(12.5) + QStringLiteral("x"));
    const QString error = feetControl->GetValueError();
    const QString prefix = QStringLiteral("It must be a number such as ");
    ASSERT_TRUE(error.contains(prefix) && error.endsWith(u'.')) << error.toStdString();
    const QString example = error.mid(error.indexOf(prefix) + prefix.size()).chopped(1);
    feetEd->setText(example);
    EXPECT_EQ(feetControl->GetValueError(), QString()) << example.toStdString();
    EXPECT_EQ(stored(feetExpr), QStringLiteral("1234.5"));
    vehiclesEd->setText(QString::fromUtf8(c.Decimal));
    EXPECT_EQ(vehiclesControl->GetValueError(),
              QStringLiteral("The value in this field is \"%1\".  It must be a whole number such as 1234.")
                  .arg(vehiclesEd->text()));
  }
}

}  // namespace
