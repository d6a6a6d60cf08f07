#include <binder/ui/BinderUrls.h>

#include <foundation/qvExceptionsUtil.h>

#include <platform/gui/ScriptedPrompts.h>
#include <platform/shell/Shell.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QTest>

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
      {web, u"Caf\u00E9"_s, u"https://maps.example.org/search?q=Caf%E9"_s},
      {web, u"Caf\u00E9 \u20AC5"_s, {}},  // no one-byte form for the euro sign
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

// A refused address shows its reason and starts nothing; an empty template
// says which address is not set; an address nothing opens says so with the
// address and the reason, once the opener's answer is in.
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
  auto settle = [&prompts](std::size_t aShown) {
    return QTest::qWaitFor([&] { return prompts.Shown().size() >= aShown; }, 30000);
  };

  EXPECT_FALSE(OpenBinderUrl(TBinderAddress::CaseId, u"file:///tmp/%s.tif"_s, u"../../etc/passwd"_s, nullptr));
  EXPECT_TRUE(started.isEmpty());
  ASSERT_EQ(prompts.Shown().size(), 1u);
  EXPECT_EQ(prompts.Shown()[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(prompts.Shown()[0].Text.contains(u"cannot be part of a file address"_s));
  // A value with no URL form names the character that has none.
  EXPECT_FALSE(OpenBinderUrl(TBinderAddress::Intersection, u"https://maps.example.org/search?q=%s"_s,
                             u"Caf\u00E9 \u20AC5"_s, nullptr));
  EXPECT_TRUE(started.isEmpty());
  ASSERT_EQ(prompts.Shown().size(), 2u);
  EXPECT_TRUE(prompts.Shown()[1].Text.contains(u"the character \"\u20AC\" (U+20AC) at position 6"_s))
      << prompts.Shown()[1].Text.toStdString();

  struct TNotSet {
    TBinderAddress Address;
    QString Text;
  };
  const TNotSet notSet[] = {
      {TBinderAddress::CaseId, u"No case-ID address is set.  Enter one in \"Settings ...\" on the \"External "
                               u"programs\" tab, under \"Search case ID url:\"."_s},
      {TBinderAddress::Node, u"No node address is set.  Enter one in \"Settings ...\" on the \"External "
                             u"programs\" tab, under \"Search node url:\"."_s},
      {TBinderAddress::Intersection, u"No intersection search address is set.  Enter one in \"Settings ...\" on "
                                     u"the \"External programs\" tab, under \"Search intersection url:\"."_s},
  };
  for (const TNotSet& c : notSet) {
    EXPECT_FALSE(OpenBinderUrl(c.Address, u"  "_s, u"C-01"_s, nullptr));
    EXPECT_EQ(prompts.Texts().last(), c.Text);
    EXPECT_EQ(prompts.Shown().back().Type, TMsgDlgType::mtWarning);
  }
  EXPECT_TRUE(started.isEmpty());
  const std::size_t shown = prompts.Shown().size();

  EXPECT_TRUE(OpenBinderUrl(TBinderAddress::Node, u"https://gis.example.org/node/%s"_s, u"103"_s, nullptr));
  ASSERT_EQ(started.size(), 1);
  EXPECT_TRUE(started[0].endsWith(u"https://gis.example.org/node/103"_s)) << started[0].toStdString();

  shellAnswer = false;
  EXPECT_TRUE(OpenBinderUrl(TBinderAddress::Node, u"https://gis.example.org/node/%s"_s, u"104"_s, nullptr));
  ASSERT_TRUE(settle(shown + 1));
  EXPECT_EQ(prompts.Texts().last(),
            u"Failed to load \"https://gis.example.org/node/104\": xdg-open could not be started"_s);
  EXPECT_EQ(prompts.Shown().size(), shown + 1) << "the one that opened says nothing";
  shell::SetStartDetachedHookForTesting({});
}

}  // namespace
