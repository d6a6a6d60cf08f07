// The HTTP layer's transport module: found beside the program, refused with
// a message naming the file when it is missing or not the module, and
// loaded either by the first request or ahead of it on a worker thread.

#include <platform/http/Http.h>
#include <platform/http/HttpTls.h>
#include <platform/http/HttpTransport.h>

#include <testing/fakeserver/FakeServer.h>
#include <tests/support/OtherBuildModule.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <platform/http/HttpModule.h>

namespace {

QString ProgramFolder() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2); }

// The message of the EHttpError that aCall raises; empty when it raises none.
template <typename TCall>
QString ErrorOf(TCall aCall) {
  try {
    aCall();
  } catch (const EHttpError& e) {
    return e.Message();
  }
  return {};
}

TEST(HttpTransportTest, ModuleIsFoundInQvDllsBesideTheProgram) {
  const testenv::ScopedEnv unset("QVPRISM_HTTP_MODULE", std::nullopt);
  const QString path = http::TransportModulePath();
  EXPECT_EQ(path, ProgramFolder() + QStringLiteral("/QvDlls/libqvHttpTransport.so"));
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(ErrorOf([&] { http::CheckTransportModule(path); }), QString());
  const testenv::ScopedEnv chosen("QVPRISM_HTTP_MODULE", QStringLiteral("/elsewhere/transport.so"));
  EXPECT_EQ(http::TransportModulePath(), QStringLiteral("/elsewhere/transport.so"));
}

TEST(HttpTransportTest, AnUnusableModuleIsNamedWithTheReason) {
  const QString folder = testenv::NewFolder(QStringLiteral("modules"));
  const QString text = folder + QStringLiteral("/libqvHttpTransport.so");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a shared object\n");
  file.close();
  // A shared object of the suite that is not the transport module.
  const QString other = ProgramFolder() + QStringLiteral("/QvDlls/libhvLegacyEncrypt.so");
  ASSERT_TRUE(QFileInfo(other).isFile());
  const struct {
    const char* Name;
    QString Path;
    QString Expected;
  } cases[] = {
      {"missing", folder + QStringLiteral("/gone.so"),
       QStringLiteral("The HTTP transport module %1 is missing").arg(folder + QStringLiteral("/gone.so"))},
      {"not a shared object", text, QStringLiteral("The HTTP transport module %1 cannot be loaded: ").arg(text)},
      {"another library", other, QStringLiteral("%1 is not the HTTP transport module of this build").arg(other)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString message = ErrorOf([&] { http::CheckTransportModule(c.Path); });
    EXPECT_TRUE(message.startsWith(c.Expected)) << message.toStdString();
  }
}

// Needs a process where no request ran yet (ctest runs each unit alone).
TEST(HttpTransportTest, MissingModuleFailsRequestsUntilItIsThereThenPreloads) {
  if (http::TransportLoaded()) GTEST_SKIP() << "the module was loaded earlier in this process";
  fakeserver::TFakeServerOptions options;
  options.DataFolder = testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample");
  fakeserver::TFakeServer server(options);
  server.Start();
  server.SetRawHandler([](const fakeserver::TRecordedRequest&, fakeserver::TRawReply& aReply) {
    aReply.Body = "pong";
    return true;
  });
  http::TRequest request;
  request.Url = server.BaseURL() + QStringLiteral("/ping");
  const QString missing = testenv::NewFolder(QStringLiteral("nomodule")) + QStringLiteral("/libqvHttpTransport.so");
  // A module of another build (newer or older interface) is refused and
  // leaves the layer as a missing one does.
  const QString newer = otherbuild::ModulePath(otherbuild::TBuild::Newer);
  const QString older = otherbuild::ModulePath(otherbuild::TBuild::Older);
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Newer, http::module::kEntryPoint));
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Older, http::module::kEntryPoint));
  const struct {
    const char* name;
    QString path;
    QString error;
  } unusable[] = {
      {"missing", missing, QStringLiteral("The HTTP transport module %1 is missing").arg(missing)},
      {"newer build", newer, QStringLiteral("%1 is not the HTTP transport module of this build").arg(newer)},
      {"older build", older, QStringLiteral("%1 is not the HTTP transport module of this build").arg(older)},
  };
  for (const auto& u : unusable) {
    SCOPED_TRACE(u.name);
    const testenv::ScopedEnv chosen("QVPRISM_HTTP_MODULE", u.path);
    if (u.path == missing) {
      EXPECT_FALSE(http::HasTlsBackend());
    }
    EXPECT_EQ(ErrorOf([&] { http::Perform(request); }), u.error);
    // A preload that fails is silent and leaves the next request to retry.
    http::PreloadTransport();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(http::TransportLoaded());
    EXPECT_EQ(ErrorOf([&] { http::Perform(request); }), u.error);
    EXPECT_TRUE(server.Requests().empty());
  }
  // Found again: the preload loads it, and requests go through it.
  EXPECT_TRUE(http::HasTlsBackend()) << "known from the build before the module loads";
  http::PreloadTransport();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(http::TransportLoaded());
  EXPECT_TRUE(http::HasTlsBackend());
  EXPECT_EQ(http::Perform(request).Body, QByteArray("pong"));
}

}  // namespace
