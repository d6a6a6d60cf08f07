#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/gui/ScriptedPrompts.h>

#include <platform/rtl/Exception.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <ostream>
#include <stdexcept>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// Tests answer the programs' questions from a script; a question the script
// did not expect must show up as a problem, answered the safe way, rather
// than be taken as a "Yes".
TEST(ScriptedPromptsTest, AnswersQuestionsInOrderAndRecordsEverything) {
  TScriptedPromptService prompts({{u"first"_s, mrYes, {}}, {u"choose"_s, mrNone, u"/tmp/x"_s}, {u"third"_s, mrNo, {}}});
  TScopedPromptService scope(prompts);
  Prompts().ShowMessage(u"hello"_s);
  EXPECT_EQ(Prompts().MessageDlg(u"the first question"_s, TMsgDlgType::mtWarning, mbYes | mbNo), mrYes);
  EXPECT_EQ(Prompts().OpenFileName(u"choose a file"_s, u"/"_s, u"All files (*)"_s), u"/tmp/x"_s);
  EXPECT_EQ(Prompts().MessageDlg(u"the third question"_s, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(prompts.Texts(),
            (QStringList{u"hello"_s, u"the first question"_s, u"choose a file"_s, u"the third question"_s}));
  EXPECT_TRUE(prompts.Problems().isEmpty());
  EXPECT_EQ(prompts.Remaining(), 0);
  EXPECT_EQ(prompts.Shown().at(0).Kind, TShownPrompt::TKind::Message);
  EXPECT_EQ(prompts.Shown().at(1).Type, TMsgDlgType::mtWarning);
}

TEST(ScriptedPromptsTest, UnexpectedQuestionsGetTheSafeAnswerAndAreListed) {
  TScriptedPromptService prompts({{u"expected text"_s, mrYes, {}}});
  EXPECT_EQ(prompts.MessageDlg(u"something else"_s, TMsgDlgType::mtWarning, mbYes | mbNo), mrNo);
  EXPECT_EQ(prompts.MessageDlg(u"unscripted"_s, TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel), mrCancel);
  EXPECT_EQ(prompts.OpenFileName(u"pick"_s, {}, {}), QString());
  EXPECT_EQ(prompts.Problems().size(), 3);
}

// A save choice records what it was preset with; an empty answer is a cancel.
TEST(ScriptedPromptsTest, SaveChoicesRecordThePresetAndCancel) {
  TScriptedPromptService prompts({{u"Save"_s, mrNone, u"/tmp/a.qsas"_s}, {u"Save"_s, mrNone, {}}});
  EXPECT_EQ(prompts.SaveFileName(u"Save state"_s, u"/w/untitled.qsas"_s, u"qsas"_s, {}), u"/tmp/a.qsas"_s);
  EXPECT_EQ(prompts.SaveFileName(u"Save state"_s, u"x"_s, u"qsas"_s, {}), QString());
  ASSERT_EQ(prompts.Shown().size(), 2u);
  EXPECT_EQ(prompts.Shown().at(0).Kind, TShownPrompt::TKind::SaveFile);
  EXPECT_EQ(prompts.Shown().at(0).Preset, u"/w/untitled.qsas"_s);
  EXPECT_EQ(prompts.Shown().at(1).Answer, mrCancel);
  EXPECT_TRUE(prompts.Problems().isEmpty());
}

TEST(ScriptedPromptsTest, ScopesNestAndRestore) {
  TScriptedPromptService outer, inner;
  {
    TScopedPromptService a(outer);
    {
      TScopedPromptService b(inner);
      Prompts().ShowMessage(u"to inner"_s);
    }
    Prompts().ShowMessage(u"to outer"_s);
  }
  EXPECT_EQ(inner.Texts(), QStringList{u"to inner"_s});
  EXPECT_EQ(outer.Texts(), QStringList{u"to outer"_s});
}

// Enter answers a real message box with the default button asked for, and
// with the box's own choice (Yes, else OK) when none is: a question whose
// Yes destroys must not be answered Yes by a stray Enter.
TEST(DialogPromptsTest, EnterChoosesTheDefaultButton) {
  struct Case {
    TMsgDlgButtons buttons;
    TMsgDlgBtn defaultButton;
    TModalResult expected;
  };
  const Case cases[] = {
      {mbYes | mbNo, TMsgDlgBtn{}, mrYes},   {mbYes | mbNo, mbNo, mrNo},
      {mbYes | mbNo | mbCancel, mbNo, mrNo}, {mbOK | mbCancel, mbCancel, mrCancel},
      {mbYes | mbCancel, mbNo, mrYes},  // a default that is not among the buttons is ignored
  };
  TDialogPromptService dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons * 100 + c.defaultButton);
    bool pressed = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || pressed) return;
      pressed = true;
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
    });
    timer.start(0);
    EXPECT_EQ(dialogs.MessageDlg(u"Overwrite everything?"_s, TMsgDlgType::mtConfirmation, c.buttons, c.defaultButton,
                                 nullptr),
              c.expected);
    EXPECT_TRUE(pressed);
    // The scripted service records the same button and answers it for Enter.
    TScriptedPromptService scripted({{u"Overwrite"_s, mrNone, {}, true}});
    EXPECT_EQ(scripted.MessageDlg(u"Overwrite everything?"_s, TMsgDlgType::mtConfirmation, c.buttons, c.defaultButton,
                                  nullptr),
              c.expected);
    EXPECT_EQ(ResultOf(scripted.Shown().at(0).Default), c.expected);
  }
}

// A slot's failure is shown as an error and stops there.
TEST(ExceptionGuardTest, ShowsTheFailureAndContains) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  EXPECT_TRUE(Guarded([] {}));
  EXPECT_FALSE(Guarded([] { throw EConvertError(u"bad number"_s); }));
  EXPECT_FALSE(Guarded([] { throw std::runtime_error("from the standard library"); }));
  EXPECT_FALSE(Guarded([] { throw 42; }));
  EXPECT_EQ(prompts.Texts(), (QStringList{u"bad number"_s, u"from the standard library"_s, u"Unknown exception"_s}));
  for (const TShownPrompt& shown : prompts.Shown()) EXPECT_EQ(shown.Type, TMsgDlgType::mtError);
}

TEST(ExceptionGuardTest, UsesTheInstalledFormatterAndSurvivesItsFailure) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  SetExceptionTextFormatter([](const std::exception& e) { return u"formatted: "_s + ExceptionMessage(e); });
  Guarded([] { throw EConvertError(u"x"_s); });
  SetExceptionTextFormatter([](const std::exception&) -> QString { throw std::runtime_error("formatter broke"); });
  Guarded([] { throw EConvertError(u"y"_s); });
  SetExceptionTextFormatter({});
  EXPECT_EQ(prompts.Texts(), (QStringList{u"formatted: x"_s, u"y"_s}));
}

}  // namespace

// The real message dialog with a very long text: it must fit the screen
// with its button reachable, show the text's beginning and keep the whole
// text in its details. Each case is a way a text gets long: one huge line
// (a quoted file), a word with no blank to wrap at, many short lines.
TEST(DialogPromptServiceTest, AHugeMessageKeepsTheDialogAndItsButtonOnScreen) {
  struct Case {
    const char* Name;
    QString Text;
  };
  const Case cases[] = {
      {"one long line", u"Settings.xml: XML.Load error "_s + u"<a><b>text</b></a> "_s.repeated(9000)},
      {"no blank to wrap at", u"x"_s.repeated(20000)},
      {"many lines", u"line of a long listing\n"_s.repeated(2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QRect screen, dialog, button;
    QString shown, details;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      screen = box->screen()->availableGeometry();
      dialog = box->frameGeometry();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
      shown = box->text().remove(QChar(0x200B));  // the break chances it may add
      details = box->detailedText();
      if (const QString picture = testenv::ScreenshotPath(u"huge-message-%1.png"_s.arg(QString::fromLatin1(c.Name).replace(u' ', u'-')));
          !picture.isEmpty())
        box->grab().save(picture);
      ok->click();
    });
    TDialogPromptService prompts;
    EXPECT_EQ(prompts.MessageDlg(c.Text, TMsgDlgType::mtError, mbOK), mrOk);
    ASSERT_FALSE(screen.isEmpty()) << "no message dialog was shown";
    EXPECT_LE(dialog.height(), screen.height());
    EXPECT_LE(dialog.width(), screen.width());
    EXPECT_TRUE(screen.contains(button)) << "button at " << button.y() << ", screen height " << screen.height();
    EXPECT_TRUE(c.Text.startsWith(shown.section(u'\n', 0, 0).left(100)));
    EXPECT_LE(shown.size(), kMessageShownChars + 100);
    EXPECT_EQ(details, c.Text);
  }
  // A short message shows whole, without details.
  EXPECT_EQ(MessageShownText(u"Saved."_s), u"Saved."_s);
}
