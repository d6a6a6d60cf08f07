#include <dataentry/ui/AboutFormU.h>
#include <dataentry/DECore.h>
#include <dataentry/ui/DECoreControls.h>
#include <dataentry/ui/LoginFormU.h>
#include <dataentry/ui/NewRecordFormU.h>

#include <tests/dataentry/DataEntryTestSupport.h>

#include <foundation/qvVersion.h>
#include <platform/gui/ModalForms.h>
#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/SlowHttpServer.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TRawReply;
using fakeserver::TRecordedRequest;

// Nothing listens on this loopback port: every fetch is refused at once.
const QString kClosedHost = QStringLiteral("http://127.0.0.1:1");

// Shows the dialog the way the program does and waits until its fetch,
// which runs off the window's thread, has shown its text.
void ShowAndFetch(TAboutForm& aForm) {
  QEventLoop loop;
  bool shown = false;
  aForm.OnNotesShown = [&] {
    shown = true;
    loop.quit();
  };
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  aForm.show();
  if (!shown) loop.exec();
  aForm.OnNotesShown = {};
  ASSERT_TRUE(shown) << "the release notes never arrived";
}

TEST(AboutFormTest, AddressesFollowTheVersionInTheirOrder) {
  TAboutSources sources;
  sources.FirstHost = QStringLiteral("https://notes.example.org");
  sources.SecondHost = QStringLiteral("http://mirror.example.org:8080/");
  EXPECT_EQ(AboutReleaseNotesAddresses(sources, QStringLiteral("5.2.7.123")),
            (QStringList{QStringLiteral("https://notes.example.org/AppContent/HVO/HVODE_5.2.7.rtf"),
                         QStringLiteral("http://mirror.example.org:8080/HVO/HVODE_5.2.7.rtf"),
                         QStringLiteral("https://notes.example.org/AppContent/HVO/HVODE_5.2.rtf"),
                         QStringLiteral("http://mirror.example.org:8080/HVO/HVODE_5.2.rtf")}));
  // Leading zeros and missing parts do not make odd file names.
  EXPECT_EQ(AboutReleaseNotesAddresses(sources, QStringLiteral("05.1")).first(),
            QStringLiteral("https://notes.example.org/AppContent/HVO/HVODE_5.1.0.rtf"));
}

TEST(AboutFormTest, BuildsTheDialogAndShowsTheProgramVersion) {
  TAboutForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(form.size(), QSize(558, 461));
  EXPECT_EQ(form.TitleLbl->text(), QStringLiteral("Halden Prism Data Entry"));
  // The test program carries a version note like every program of the suite.
  EXPECT_TRUE(form.VersionLbl->text().contains(QRegularExpression(QStringLiteral("\\d+\\.\\d+\\.\\d+\\.\\d+"))))
      << form.VersionLbl->text().toStdString();
  EXPECT_TRUE(form.AboutRE->isReadOnly());
  EXPECT_EQ(form.AboutRE->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.AboutRE->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.OKBut->text(), QStringLiteral("OK"));
  // The neutral defaults never name a real host.
  for (const QString& address : AboutReleaseNotesAddresses(form.Sources(), QStringLiteral("1.2.3.4")))
    EXPECT_TRUE(address.contains(QStringLiteral("example.org"))) << address.toStdString();
}

// About shows the program's own version (the note stamped into
// hvEntryDesk) and the login dialog the protocol version: a user must read
// one number in both.
TEST(AboutFormTest, TheProgramCarriesTheVersionTheLoginDialogShows) {
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/hvEntryDesk");
  EXPECT_EQ(TqvVersion::ProgramVersion(program), kDECompatibilityVersion);
}

TEST(AboutFormTest, NoAnswerShowsTheDefaultTextListingTheFourAddresses) {
  TAboutSources sources;
  sources.FirstHost = kClosedHost;
  sources.SecondHost = kClosedHost;
  sources.Version = QStringLiteral("5.2.7.123");
  TAboutForm form(nullptr, sources);
  ShowAndFetch(form);
  const QStringList addresses = AboutReleaseNotesAddresses(sources, sources.Version);
  EXPECT_EQ(form.AboutRE->toPlainText(),
            QStringLiteral("hvEntryDesk \"About\" content not found.\nSearched in:\n") + addresses.join(u'\n'));
  EXPECT_EQ(AboutDefaultText(addresses).count(u'\r'), 5);
}

// A host that sends its notes a byte at a time: the fetch runs off the
// window's thread, so the dialog says it is looking, OK closes it at once,
// and closing the program does not wait for the host.
TEST(AboutFormTest, ASlowHostNeverHoldsTheDialog) {
  testsupport::TSlowHttpServer::TReply trickle;
  trickle.Body = QByteArray(40, 'n');
  trickle.PieceBytes = 1;
  trickle.PauseMs = 50;
  testsupport::TSlowHttpServer slow(trickle);
  ASSERT_NE(slow.Port(), 0);
  TAboutSources sources;
  sources.FirstHost = slow.BaseURL();
  sources.SecondHost = kClosedHost;
  sources.Version = QStringLiteral("1.0.0.0");
  auto form = std::make_unique<TAboutForm>(nullptr, sources);
  form->show();
  QCoreApplication::sendPostedEvents(form.get(), QEvent::MetaCall);
  EXPECT_EQ(form->AboutRE->toPlainText(), QStringLiteral("Looking for the release notes..."));
  QTest::mouseClick(form->OKBut, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  form.reset();  // stops the fetch
}

// A stalled host (a byte a second): closing the dialog, which lives on in
// the record chooser, ends the fetch with it instead of leaving the
// connection and its thread to run to the fetch's deadline.
TEST(AboutFormTest, ClosingTheDialogEndsItsFetch) {
  testsupport::TSlowHttpServer::TReply stalled;
  stalled.Body = QByteArray(40, 'n');
  stalled.PieceBytes = 1;
  stalled.PauseMs = 1000;
  testsupport::TSlowHttpServer slow(stalled);
  ASSERT_NE(slow.Port(), 0);
  TAboutSources sources;
  sources.FirstHost = slow.BaseURL();
  sources.SecondHost = kClosedHost;
  sources.Version = QStringLiteral("1.0.0.0");
  TAboutForm form(nullptr, sources);
  form.show();
  QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
  ASSERT_TRUE(form.FetchRunning());
  QTest::mouseClick(form.OKBut, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.FetchRunning());
  // Shown again, it looks again.
  form.show();
  QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
  EXPECT_TRUE(form.FetchRunning());
  EXPECT_EQ(form.AboutRE->toPlainText(), QStringLiteral("Looking for the release notes..."));
  form.reject();
  EXPECT_FALSE(form.FetchRunning());
}

class AboutFormServerTest : public ::testing::Test {
public:
  void SetUp() override {
    fakeserver::TFakeServerOptions options;
    options.DataFolder = detest::SampleFolder();
    mServer = std::make_unique<TFakeServer>(options);
    mServer->Start();
  }

  // Both hosts on the fake server (told apart by their paths); only aPath
  // answers, with aBody of aContentType; every other path is 404.
  TAboutForm& Serve(const QString& aPath, const QByteArray& aBody, const QString& aContentType) {
    mServer->SetRawHandler([aPath, aBody, aContentType](const TRecordedRequest& aRequest, TRawReply& aReply) {
      aReply.Status = aRequest.Path == aPath ? 200 : 404;
      aReply.ContentType = aContentType;
      aReply.Body = aRequest.Path == aPath ? aBody : QByteArray("not here");
      return true;
    });
    TAboutSources sources;
    sources.FirstHost = mServer->BaseURL();
    sources.SecondHost = mServer->BaseURL() + QStringLiteral("/second");
    sources.Version = QStringLiteral("5.2.7.123");
    mForm = std::make_unique<TAboutForm>(nullptr, sources);
    ShowAndFetch(*mForm);
    return *mForm;
  }

  QStringList RequestedPaths() const {
    QStringList paths;
    for (const TRecordedRequest& request : mServer->Requests()) paths.append(request.Method + u' ' + request.Path);
    return paths;
  }

  std::unique_ptr<TFakeServer> mServer;
  std::unique_ptr<TAboutForm> mForm;
};

TEST_F(AboutFormServerTest, RtfNotesFromTheThirdAddressShowAsPlainText) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "\\f0\\b Release 5.2\\b0\\par \\'95 Faster ping\\par Caf\\'e9 \\u8212? done\\par}";
  TAboutForm& form = Serve(QStringLiteral("/AppContent/HVO/HVODE_5.2.rtf"), rtf, QStringLiteral("application/rtf"));
  EXPECT_EQ(form.AboutRE->toPlainText(), QStringLiteral("Release 5.2\n\u2022 Faster ping\nCaf\u00e9 \u2014 done\n"));
  // Tried in order, stopping at the first that answers.
  EXPECT_EQ(RequestedPaths(), (QStringList{QStringLiteral("GET /AppContent/HVO/HVODE_5.2.7.rtf"),
                                           QStringLiteral("GET /second/HVO/HVODE_5.2.7.rtf"),
                                           QStringLiteral("GET /AppContent/HVO/HVODE_5.2.rtf")}));
}

TEST_F(AboutFormServerTest, AnHtmlBodyShowsItsTagsAsText) {
  const QByteArray html = "<html><body><h1>Notes</h1><b>bold</b> <a href=\"file:///etc/passwd\">x</a></body></html>";
  TAboutForm& form = Serve(QStringLiteral("/AppContent/HVO/HVODE_5.2.7.rtf"), html, QStringLiteral("text/html"));
  EXPECT_EQ(form.AboutRE->toPlainText(), QString::fromUtf8(html));
  EXPECT_EQ(RequestedPaths().size(), 1);
}

TEST_F(AboutFormServerTest, AServerErrorCountsAsNoAnswer) {
  mServer->SetRawHandler([](const TRecordedRequest&, TRawReply& aReply) {
    aReply.Status = 500;
    aReply.Body = "{\\rtf1 error page}";
    return true;
  });
  TAboutSources sources;
  sources.FirstHost = mServer->BaseURL();
  sources.SecondHost = kClosedHost;
  sources.Version = QStringLiteral("1.0.0.0");
  TAboutForm form(nullptr, sources);
  ShowAndFetch(form);
  EXPECT_TRUE(form.AboutRE->toPlainText().startsWith(QStringLiteral("hvEntryDesk \"About\" content not found.")));
  EXPECT_EQ(RequestedPaths().size(), 2);
}

TEST(AboutFormTest, CentresOverTheMainWindowAndOpensTheWebSite) {
  // The record chooser opens the dialog; it centres over the main window.
  QWidget main;
  main.setGeometry(100, 50, 1000, 800);
  QDialog chooser(&main);
  chooser.setGeometry(300, 300, 400, 200);
  TAboutSources sources;
  sources.FirstHost = kClosedHost;
  sources.SecondHost = kClosedHost;
  sources.WebSite = QStringLiteral("https://www.example.org/prism");
  sources.Version = QStringLiteral("1.0.0.0");
  TAboutForm form(&chooser, sources);
  ShowAndFetch(form);
  EXPECT_EQ(form.pos(), QPoint(100 + (1000 - 558) / 2, 50 + (800 - 461) / 2));

  stubtools::StubPath stubs;
  stubs.AddRecorder(QStringLiteral("xdg-open"));
  QStringList opened;
  shell::SetStartDetachedHookForTesting([&opened](const QString&, const QStringList& aArguments, const QString&) {
    opened.append(aArguments);
    return true;
  });
  EXPECT_EQ(form.Label2->text(), sources.WebSite);
  QTest::mouseClick(form.Label2, Qt::LeftButton);
  shell::SetStartDetachedHookForTesting({});
  EXPECT_EQ(opened, QStringList{sources.WebSite});
}

TEST(AboutFormTest, TheRecordChoosersAboutButtonShowsItModally) {
  TDECore core;
  TDECoreControls controls(core);
  TNewRecordForm chooser(core, controls);
  QStringList shown;
  SetModalRunnerForTesting([&shown](QDialog& aDialog) {
    shown.append(aDialog.objectName());
    return int(QDialog::Accepted);
  });
  chooser.AboutBut->click();
  SetModalRunnerForTesting({});
  EXPECT_EQ(shown, QStringList{QStringLiteral("AboutForm")});
  EXPECT_EQ(chooser.AboutForm->parentWidget(), &chooser);
}

}  // namespace
