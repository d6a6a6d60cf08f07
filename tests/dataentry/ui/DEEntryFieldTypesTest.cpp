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

}  // namespace
