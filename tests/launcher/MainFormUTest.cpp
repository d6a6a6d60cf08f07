#include <launcher/MainFormU.h>

#include <platform/gui/PromptService.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/registry/Registry.h>
#include <platform/registry/RegistryStore.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <ostream>
#include <string>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

// Wiring only: the controls exist under their names, the memos show the
// lists, and what the user typed is saved when the window closes.
class MainFormTest : public ::testing::Test {
protected:
  MainFormTest()
      : mRegistry("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s)),
        mData("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s)),
        mScope(mPrompts) {
    ThvAllowedLists lists;
    lists.Load();
    lists.SetFolders({u"/srv/crashes"_s});
    lists.SetExtensions({u".pdf"_s, u".txt"_s});
    lists.Save();
  }

  GenericDesktop mDesktop;
  ScopedEnv mRegistry;
  ScopedEnv mData;
  ScopedEnv mConfig;
  StubPath mStubs;
  TScriptedPromptService mPrompts;
  TScopedPromptService mScope;
};

TEST_F(MainFormTest, ControlsAndTabs) {
  TMainForm form;
  EXPECT_EQ(form.windowTitle(), u"Halden Prism File Pane"_s);
  auto* tabs = form.findChild<QTabWidget*>(u"uxPageControl"_s);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), u"Files"_s);
  EXPECT_EQ(tabs->tabText(1), u"Allowed folders"_s);
  EXPECT_EQ(tabs->tabText(2), u"Allowed file extensions"_s);
  EXPECT_EQ(tabs->tabText(3), u"Allowed programs"_s);
  auto* files = form.findChild<QListView*>(u"uxFiles"_s);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->model(), &form.Core().Files());
  EXPECT_NE(form.findChild<QLabel*>(u"uxAbout"_s), nullptr);
  for (const QString& name : {u"uxAllowedFolders"_s, u"uxAllowedExtensions"_s, u"uxAllowedPrograms"_s})
    EXPECT_NE(form.findChild<QPlainTextEdit*>(name), nullptr) << name.toStdString();
}

TEST_F(MainFormTest, StartWithoutRequestShowsTheListsOnTheFirstTab) {
  TMainForm form;
  auto* tabs = form.findChild<QTabWidget*>(u"uxPageControl"_s);
  tabs->setCurrentIndex(2);
  EXPECT_TRUE(form.FormCreate({}));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(form.findChild<QPlainTextEdit*>(u"uxAllowedFolders"_s)->toPlainText(), u"/srv/crashes"_s);
  EXPECT_EQ(form.findChild<QPlainTextEdit*>(u"uxAllowedExtensions"_s)->toPlainText(), u".pdf\n.txt"_s);
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"File extension .hvfpml registered with the desktop"_s});
}

TEST_F(MainFormTest, ClosingSavesTheEditedLists) {
  TMainForm form;
  form.FormCreate({});
  form.findChild<QPlainTextEdit*>(u"uxAllowedExtensions"_s)->setPlainText(u".pdf\n\n.TXT\n.csv\n"_s);
  form.findChild<QPlainTextEdit*>(u"uxAllowedPrograms"_s)->setPlainText(u"/usr/bin/true"_s);
  form.show();
  form.close();
  ThvAllowedLists stored;
  stored.Load();
  EXPECT_EQ(stored.Folders(), QStringList{u"/srv/crashes"_s});
  EXPECT_EQ(stored.Extensions(), (QStringList{u".pdf"_s, u".txt"_s, u".csv"_s}));
  EXPECT_EQ(stored.Programs(), QStringList{u"/usr/bin/true"_s});
}

// However an extension is typed, it is kept in the one form the requests are
// compared with, once; a request for it then asks nothing.
TEST_F(MainFormTest, TypedExtensionsAreKeptWithTheirDot) {
  const QString data = QFileInfo(testenv::NewFolder(u"data"_s)).canonicalFilePath();
  for (const char* name : {"/a.txt", "/b.csv"}) {
    QFile file(data + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  {
    TMainForm form;
    form.FormCreate({});
    form.findChild<QPlainTextEdit*>(u"uxAllowedFolders"_s)->setPlainText(data);
    form.findChild<QPlainTextEdit*>(u"uxAllowedExtensions"_s)->setPlainText(u"txt\nPDF\n*.Csv\n .txt \n..doc"_s);
    form.show();
    form.close();
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(u"uxAllowedExtensions"_s)->toPlainText(), u".txt\n.pdf\n.csv\n.doc"_s);
  }
  ThvAllowedLists stored;
  stored.Load();
  EXPECT_EQ(stored.Extensions(), (QStringList{u".txt"_s, u".pdf"_s, u".csv"_s, u".doc"_s}));

  const QString request = testenv::NewFolder(u"requests"_s) + u"/r.hvfpml"_s;
  QFile file(request);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" + data.toUtf8() +
             "</Path></Paths><Specs><Spec>*.TXT</Spec><Spec>*.csv</Spec></Specs></LocalFile></hvFilePane></qvroot>");
  file.close();
  const int before = static_cast<int>(mPrompts.Shown().size());
  TMainForm form;
  EXPECT_TRUE(form.FormCreate({request}));
  EXPECT_EQ(static_cast<int>(mPrompts.Shown().size()), before) << mPrompts.Texts().join(u'\n').toStdString();
  EXPECT_EQ(form.Core().Files().rowCount(), 2);
}

// One value of the wrong type among hand-provisioned lists, a request that
// asks to add a folder, every dialog dismissed and the window closed: the
// stored values are all still there (they used to be all deleted).
TEST_F(MainFormTest, WronglyTypedValueLosesNoValueThroughTheWindow) {
  const QString folders = u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders"_s;
  const QString extensions = u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedExtensions"_s;
  const QString data = testenv::NewFolder(u"data"_s);
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(folders, true));
    registry.WriteString(u"Folder0"_s, u"/srv/crashes"_s);
    registry.WriteInteger(u"Folder1"_s, 1);
    registry.WriteString(u"Folder3"_s, u"/srv/more"_s);
  }
  auto snapshot = [&] {
    QStringList values;
    TRegistry registry;
    for (const QString& key : {folders, extensions}) {
      if (!registry.OpenKey(key, false)) continue;
      for (const QString& name : registry.GetValueNames())
        values << name + u'=' +
                      (registry.GetDataType(name) == TRegDataType::rdInteger ? QString::number(registry.ReadInteger(name))
                                                                              : registry.ReadString(name));
    }
    return values;
  };
  const QStringList before = snapshot();
  ASSERT_EQ(before.size(), 5);

  const QString request = testenv::NewFolder(u"requests"_s) + u"/r.hvfpml"_s;
  QFile file(request);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" + data.toUtf8() +
             "</Path></Paths><Specs><Spec>*.csv</Spec></Specs></LocalFile></hvFilePane></qvroot>");
  file.close();
  {
    TMainForm form;
    EXPECT_TRUE(form.FormCreate({request}));
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(u"uxAllowedFolders"_s)->toPlainText(), u"/srv/crashes\n/srv/more"_s);
    form.show();
    form.close();
  }
  // Renumbered around the value it skipped, and nothing lost.
  EXPECT_EQ(snapshot(), (QStringList{u"Folder0=/srv/crashes"_s, u"Folder1=1"_s, u"Folder2=/srv/more"_s,
                                     u"Extension0=.pdf"_s, u"Extension1=.txt"_s}));
  EXPECT_TRUE(mPrompts.Texts().value(0).contains(u"\"Folder1\""_s)) << mPrompts.Texts().value(0).toStdString();
}

// A save whose only change is a removal (the user takes the last entry off
// one list, nothing added or edited) reaches the registry: at the next start
// the entry is gone, and a request that needs it is asked about again and
// refused, instead of being carried out under the entry the user withdrew.
TEST_F(MainFormTest, ARemovalAloneIsSavedAndRefusedAtTheNextStart) {
  const QString root = QFileInfo(testenv::NewFolder(u"removal"_s)).canonicalFilePath();
  const QString data = root + u"/data"_s;
  QDir().mkpath(data);
  for (const char* name : {"/a.txt", "/b.txt"}) {
    QFile file(data + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString viewer = root + u"/bin/viewer"_s;
  const QString ran = root + u"/viewer.record"_s;
  WriteScript(viewer, RecorderBody(ran));
  const QStringList folders{root, data};
  const QStringList extensions{u".csv"_s, u".txt"_s};
  const QStringList programs{root + u"/bin/editor"_s, viewer};
  const QByteArray fileRequest = "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                                 data.toUtf8() + "</Path></Paths><Specs><Spec>*.txt</Spec></Specs></LocalFile>"
                                 "</hvFilePane></qvroot>";
  const QByteArray exeRequest = "<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>viewer</Exe>"
                                "<Parameters>x</Parameters></LocalExe></hvFilePane></qvroot>";
  const struct {
    const char* name;
    const char* memo;
    QByteArray request;
    QString removed;   // the last line of the memo
    QString asked;     // what the question at the next start names
    const QStringList& (ThvAllowedLists::*stored)() const;
  } cases[] = {
      {"folder", "uxAllowedFolders", fileRequest, data, data, &ThvAllowedLists::Folders},
      {"extension", "uxAllowedExtensions", fileRequest, u".txt"_s, u"\"txt\""_s, &ThvAllowedLists::Extensions},
      {"program", "uxAllowedPrograms", exeRequest, viewer, u"\"viewer\""_s, &ThvAllowedLists::Programs},
  };
  const QString requests = testenv::NewFolder(u"removal-requests"_s);
  auto startWith = [&](const QByteArray& aRequest, TMainForm& aForm) {
    const QString request = requests + u"/r.hvfpml"_s;
    QFile file(request);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aRequest);
    file.close();
    return aForm.FormCreate({request});
  };
  auto questions = [&] {
    QStringList texts;
    for (const TShownPrompt& shown : mPrompts.Shown())
      if (shown.Kind == TShownPrompt::TKind::Question) texts.append(shown.Text);
    return texts;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString memoName = QString::fromLatin1(c.memo);
    {
      ThvAllowedLists lists;
      lists.Load();
      lists.SetFolders(folders);
      lists.SetExtensions(extensions);
      lists.SetPrograms(programs);
      lists.Save();
    }
    QFile::remove(ran);
    // With the entry the request is carried out without a question: the two
    // files are listed, or the viewer runs.
    const int before = static_cast<int>(questions().size());
    {
      TMainForm form;
      const bool shows = startWith(c.request, form);
      EXPECT_EQ(static_cast<int>(questions().size()), before) << questions().join(u'\n').toStdString();
      if (c.request == exeRequest) {
        EXPECT_FALSE(shows);
        EXPECT_TRUE(QFileInfo::exists(ran));
      } else {
        EXPECT_TRUE(shows);
        EXPECT_EQ(form.Core().Files().rowCount(), 2);
      }
      // The user takes the entry off its list and closes the window.
      auto* memo = form.findChild<QPlainTextEdit*>(memoName);
      ASSERT_NE(memo, nullptr);
      QStringList lines = memo->toPlainText().split(u'\n');
      ASSERT_EQ(lines.last(), c.removed);
      lines.removeLast();
      memo->setPlainText(lines.join(u'\n'));
      form.show();
      form.close();
    }
    QFile::remove(ran);

    // Started again: the entry is gone, the question comes back, and No
    // refuses the request.
    mPrompts.Add({QString(), mrNo, QString()});
    {
      TMainForm form;
      const bool shows = startWith(c.request, form);
      EXPECT_FALSE(form.findChild<QPlainTextEdit*>(memoName)->toPlainText().split(u'\n').contains(c.removed));
      EXPECT_TRUE(shows);
      EXPECT_EQ(form.Core().Files().rowCount(), 0);
      EXPECT_FALSE(QFileInfo::exists(ran)) << "the viewer ran";
      ASSERT_EQ(static_cast<int>(questions().size()), before + 1) << questions().join(u'\n').toStdString();
      EXPECT_TRUE(questions().last().contains(c.asked)) << questions().last().toStdString();
      form.show();
      if (const QString shot = testenv::ScreenshotPath(u"removed-%1.png"_s.arg(QString::fromLatin1(c.name)));
          !shot.isEmpty()) {
        form.findChild<QTabWidget*>(u"uxPageControl"_s)->setCurrentWidget(
            form.findChild<QPlainTextEdit*>(memoName)->parentWidget());
        form.grab().save(shot);
      }
      form.close();
    }
    ThvAllowedLists stored;
    stored.Load();
    EXPECT_EQ((stored.*c.stored)().size(), 1) << (stored.*c.stored)().join(u' ').toStdString();
    EXPECT_FALSE((stored.*c.stored)().contains(c.removed));
  }
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

// Lists that did not load are shown read-only, and closing saves nothing.
TEST_F(MainFormTest, ListsThatDidNotLoadAreReadOnly) {
  // The programs key is missing and cannot be created: the load fails after
  // reading the other two lists.
  TRegistry registry;
  ASSERT_TRUE(registry.DeleteKey(u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedPrograms"_s));
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "lock") throw ERegistryException(u"injected"_s);
  });
  TMainForm form;
  form.FormCreate({});
  SetRegistryFaultHookForTesting({});
  auto* memo = form.findChild<QPlainTextEdit*>(u"uxAllowedExtensions"_s);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(mPrompts.Texts().value(0).startsWith(u"Failed to load settings. ("_s)) << mPrompts.Texts().value(0).toStdString();
  memo->setPlainText(u".exe"_s);
  form.show();
  form.close();
  ThvAllowedLists stored;
  stored.Load();
  EXPECT_EQ(stored.Extensions(), (QStringList{u".pdf"_s, u".txt"_s}));
}

// A refused request reaches the user in a real message box: the error icon,
// the whole reason as plain text (file names are outside text, never
// markup), one line per refused entry.
TEST_F(MainFormTest, RefusalsShowInAnErrorBox) {
  const QString data = QFileInfo(testenv::NewFolder(u"crashes"_s)).canonicalFilePath();
  QFile::link(u"/etc/hostname"_s, data + u"/link.txt"_s);
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({data});
  lists.Save();
  struct Case {
    const char* name;
    QByteArray request;
    QString text;
  };
  const Case cases[] = {
      {"paths", "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>crashes</Path>"
                "<Path>javascript:alert(&quot;&lt;b&gt;x&lt;/b&gt;&quot;)</Path><Path>~/crashes</Path></Paths>"
                "<Specs><Spec>*.txt</Spec></Specs></LocalFile></hvFilePane></qvroot>",
       u"Error: No usable paths in file\r\n"
       u"The folder \"crashes\" was refused: it is not an absolute path.\r\n"
       u"The folder \"javascript:alert(\"<b>x</b>\")\" was refused: it is an address (\"javascript:\"), not a folder path.\r\n"
       u"The folder \"~/crashes\" was refused: it is not an absolute path (\"~\" is not expanded)."_s},
      {"no match", "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" + data.toUtf8() +
                       "</Path></Paths><Specs><Spec>link.txt</Spec><Spec>../x.txt</Spec></Specs></LocalFile>"
                       "</hvFilePane></qvroot>",
       u"No matching files found.\r\nPath(s): \""_s + data + u"\"\r\nMask(s): \"link.txt\"\r\n"_s +
           u"Skipped, because it is a symbolic link: \""_s + data + u"/link.txt\"\r\n"_s +
           u"The mask \"../x.txt\" was refused: it contains \"..\"."_s},
  };
  TDialogPromptService dialogs;
  TScopedPromptService real(dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString request = testenv::NewFolder(u"requests"_s) + u"/r.hvfpml"_s;
    QFile file(request);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.request);
    file.close();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      icon = box->icon();
      format = box->textFormat();
      text = box->text().remove(QChar(0x200B));  // the break chances it may add
      if (const QString picture = testenv::ScreenshotPath(u"hvFilePane-refusal-%1.png"_s.arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
          !picture.isEmpty())
        box->grab().save(picture);
      box->button(QMessageBox::Ok)->click();
    });
    TMainForm form;
    EXPECT_TRUE(form.FormCreate({request}));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
