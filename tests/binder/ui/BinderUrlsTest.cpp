#include <binder/ui/BinderUrls.h>

#include <foundation/qvExceptionsUtil.h>

#include <platform/gui/ScriptedPrompts.h>
#include <platform/shell/Shell.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Values come from crash records and the search box: they must fill the
// template's place and nothing else, and only web and file addresses open.
TEST(BinderUrlsTest, OpenedOrRefused) {
  struct TCase {
    QString Template;
    QString Value;
    QString Expected;  // empty: refused
  };
  const QString web = u"https://maps.example.org/search?q=%s"_s;
  const QString file = u"file:///home/u/Documents/Images/%s.tif"_s;
  const TCase cases[] = {
      {web, u"C-O'1"_s, u"https://maps.example.org/search?q=C-O'1"_s},
      {web, u"OAK AVE & MAIN ST"_s, u"https://maps.example.org/search?q=OAK%20AVE%20%26%20MAIN%20ST"_s},
      {web, u"a/b?x=1#y"_s, u"https://maps.example.org/search?q=a%2Fb%3Fx%3D1%23y"_s},
      {web, u".."_s, u"https://maps.example.org/search?q=.."_s},
      {u"http://gis.example.org/node/%s"_s, u"103"_s, u"http://gis.example.org/node/103"_s},
      {file, u"C-O'1"_s, u"file:///home/u/Documents/Images/C-O'1.tif"_s},
      {file, u"C 07%"_s, u"file:///home/u/Documents/Images/C%2007%25.tif"_s},
      {file, u"a/b"_s, {}},
      {file, u"a\\b"_s, {}},
      {file, u".."_s, {}},
      {file, u"x..y"_s, {}},
      {u"ftp://files.example.org/%s"_s, u"C-01"_s, {}},
      {u"javascript:alert(%s)"_s, u"1"_s, {}},
      {u"%s"_s, u"https://evil.example.org/"_s, {}},
      {u""_s, u"C-01"_s, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Template + u" <- "_s + c.Value).toStdString());
    if (c.Expected.isEmpty()) {
      EXPECT_THROW(BinderUrl(c.Template, c.Value), std::exception);
    } else {
      EXPECT_EQ(BinderUrl(c.Template, c.Value), c.Expected);
    }
  }
}

// A template of another scheme is refused for its scheme before anything
// fills it, whatever places it holds: the message names the schemes that
// are opened, not a mismatch of places and values.
TEST(BinderUrlsTest, SchemeRefusedBeforeTheTemplateIsFilled) {
  for (const QString& aTemplate : {u"javascript:alert(%n)"_s, u"javascript:%s%s"_s, u"JavaScript:void(%d)"_s,
                                   u"ftp://files.example.org/%s/%s"_s, u"data:text/html,%s"_s, u"%s"_s, u""_s,
                                   u" mailto:%x"_s}) {
    SCOPED_TRACE(aTemplate.toStdString());
    try {
      BinderUrl(aTemplate, u"C-01"_s);
      ADD_FAILURE() << "not refused";
    } catch (const EBinderUrl& e) {
      const QString text = ExceptionSimpleFormat(&e, false);
      EXPECT_TRUE(text.contains(u"Only http, https and file addresses are opened: \""_s + aTemplate.trimmed() + u'"'))
          << text.toStdString();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused for another reason: " << e.what();
    }
  }
}

// A refused address shows its reason and starts nothing; an address the
// shell cannot open says so with the address.
TEST(BinderUrlsTest, OpenShowsRefusalsAndFailures) {
  QStringList started;
  bool shellAnswer = true;
  shell::SetStartDetachedHookForTesting(
      [&](const QString& aProgram, const QStringList& aArguments, const QString&) {
        started << aProgram + u' ' + aArguments.join(u' ');
        return shellAnswer;
      });
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);

  EXPECT_FALSE(OpenBinderUrl(u"file:///tmp/%s.tif"_s, u"../../etc/passwd"_s, nullptr));
  EXPECT_TRUE(started.isEmpty());
  ASSERT_EQ(prompts.Shown().size(), 1u);
  EXPECT_EQ(prompts.Shown()[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(prompts.Shown()[0].Text.contains(u"cannot be part of a file address"_s));

  EXPECT_TRUE(OpenBinderUrl(u"https://gis.example.org/node/%s"_s, u"103"_s, nullptr));
  ASSERT_EQ(started.size(), 1);
  EXPECT_TRUE(started[0].endsWith(u"https://gis.example.org/node/103"_s)) << started[0].toStdString();

  shellAnswer = false;
  EXPECT_FALSE(OpenBinderUrl(u"https://gis.example.org/node/%s"_s, u"104"_s, nullptr));
  EXPECT_EQ(prompts.Texts().last(), u"Failed to load \"https://gis.example.org/node/104\""_s);
  shell::SetStartDetachedHookForTesting({});
}

}  // namespace
