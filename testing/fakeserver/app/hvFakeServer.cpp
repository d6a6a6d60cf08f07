// hvFakeServer: the fake crash-records server as a program, for running the
// data-entry client against a local data set.
//
//   hvFakeServer --data DIR [--port N] [--tls CERT KEY] [--password-window MINUTES]
//                [--error-text TEXT | --http500 | --html | --foreign-xml |
//                 --empty-body | --delay-ms N | --header-charset NAME]
//                [--declaration TEXT]  (with --header-charset: the body starts
//                                       with TEXT in place of its declaration)
//                [--only FUNCTION]
//                [--reply-lost-after-store]  (the call runs, its reply is cut)
//   hvFakeServer --hash-password      (reads a password line from standard
//                                      input, prints its stored hash form at
//                                      this server's cost: PasswordHash.h)
//
// It listens on 127.0.0.1 only, prints "listening on <URL>" once it accepts
// requests and runs until SIGINT or SIGTERM.

#include <testing/fakeserver/FakeServer.h>
#include <testing/fakeserver/PasswordHash.h>

#include <foundation/qvEncrypt.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/rtl/ProcessLocale.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <pthread.h>

namespace {

int Usage(const QString& aProblem) {
  std::cerr << "hvFakeServer: " << aProblem.toStdString() << "\n"
            << "usage: hvFakeServer --data DIR [--port N] [--tls CERT KEY] [--password-window MINUTES]\n"
            << "                    [--error-text TEXT | --http500 | --html | --foreign-xml | --empty-body |\n"
            << "                     --delay-ms N | --header-charset NAME [--declaration TEXT]]\n"
            << "                    [--only FUNCTION]\n"
            << "                    [--reply-lost-after-store]\n"
            << "       hvFakeServer --hash-password   < password\n";
  return 2;
}

bool ToInt(const QString& aText, int& aValue) {
  bool ok = false;
  aValue = aText.toInt(&ok);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT and SIGTERM are taken by sigwait below; blocked before any thread
  // starts so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QCoreApplication app(argc, argv);
  UseFixedNumericLocale();
  const QStringList arguments = app.arguments().mid(1);

  fakeserver::TFakeServerOptions options;
  options.Port = 18080;
  fakeserver::TFault fault;
  bool hashPassword = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    auto next = [&](QString& aValue) {
      if (i + 1 >= arguments.size()) return false;
      aValue = arguments[++i];
      return true;
    };
    QString value;
    if (argument == QLatin1String("--data")) {
      if (!next(options.DataFolder)) return Usage(QStringLiteral("--data needs a folder"));
    } else if (argument == QLatin1String("--port")) {
      if (!next(value) || !ToInt(value, options.Port) || options.Port < 0 || options.Port > 65535)
        return Usage(QStringLiteral("--port needs a port number"));
    } else if (argument == QLatin1String("--tls")) {
      if (!next(options.CertFile) || !next(options.KeyFile))
        return Usage(QStringLiteral("--tls needs a certificate and a key file"));
    } else if (argument == QLatin1String("--password-window")) {
      if (!next(value) || !ToInt(value, options.PasswordWindowMinutes))
        return Usage(QStringLiteral("--password-window needs minutes"));
    } else if (argument == QLatin1String("--error-text")) {
      fault.Kind = fakeserver::TFaultKind::ErrorText;
      if (!next(fault.Text)) return Usage(QStringLiteral("--error-text needs a text"));
    } else if (argument == QLatin1String("--http500")) {
      fault.Kind = fakeserver::TFaultKind::Http500;
    } else if (argument == QLatin1String("--html")) {
      fault.Kind = fakeserver::TFaultKind::HtmlBody;
    } else if (argument == QLatin1String("--foreign-xml")) {
      fault.Kind = fakeserver::TFaultKind::ForeignXml;
    } else if (argument == QLatin1String("--empty-body")) {
      fault.Kind = fakeserver::TFaultKind::EmptyBody;
    } else if (argument == QLatin1String("--reply-lost-after-store")) {
      fault.Kind = fakeserver::TFaultKind::ReplyLostAfterStore;
    } else if (argument == QLatin1String("--delay-ms")) {
      fault.Kind = fakeserver::TFaultKind::Slow;
      if (!next(value) || !ToInt(value, fault.DelayMs)) return Usage(QStringLiteral("--delay-ms needs milliseconds"));
    } else if (argument == QLatin1String("--header-charset")) {
      fault.Kind = fakeserver::TFaultKind::HeaderCharset;
      if (!next(fault.Text)) return Usage(QStringLiteral("--header-charset needs a charset name"));
    } else if (argument == QLatin1String("--declaration")) {
      if (!next(value)) return Usage(QStringLiteral("--declaration needs a text (\"\" for none)"));
      fault.Declaration = value;
    } else if (argument == QLatin1String("--only")) {
      if (!next(fault.Function)) return Usage(QStringLiteral("--only needs a function name"));
    } else if (argument == QLatin1String("--hash-password")) {
      hashPassword = true;
    } else {
      return Usage(QStringLiteral("unknown argument \"%1\"").arg(argument));
    }
  }

  if (hashPassword) {
    std::string password;
    std::getline(std::cin, password);
    try {
      std::cout << fakeserver::HashPassword(QString::fromStdString(password)).toStdString() << std::endl;
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "hvFakeServer: " << e.what() << "\n";
      return 1;
    }
  }

  try {
    zoZozarazizeDIntInitialization();
    qvEncryptInitialization();
    gEncryptionU->Initialize(qvZoZozarazizeDFileName, qvZoZozarazizeDVersion);
  } catch (const std::exception& e) {
    std::cerr << "hvFakeServer: the encryption library cannot be loaded: " << e.what() << "\n";
    std::cerr << "hvFakeServer: logins will be refused\n";
  }
  if (options.DataFolder.isEmpty()) return Usage(QStringLiteral("--data is required"));

  int result = 0;
  try {
    fakeserver::TFakeServer server(options);
    server.SetFault(fault);
    server.Start();
    std::cout << "hvFakeServer listening on " << server.BaseURL().toStdString() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "hvFakeServer: " << e.what() << "\n";
    result = 1;
  }
  qvEncryptFinalization();
  zoZozarazizeDIntFinalization();
  return result;
}
