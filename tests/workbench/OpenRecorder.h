/*
 * Builds a throwaway desktop for the lifetime of a TOpenRecorder, on which a stub viewer script is
 * the default application for six document types. It also swaps the shell's detached-start hook
 * for one that appends the arguments of each start to Opened. The constructor points the XDG data
 * and config homes and a temp directory at new test folders, then writes a .desktop entry and a
 * mimeapps.list. The destructor clears the hook, ForgetViewer removes the association, and Last
 * reads back the final file recorded.
 */
#pragma once

// For its lifetime: a generic desktop whose viewer is the default program
// of the workbench's export types, and the shell's start hook recording the
// documents opened (nothing starts).

#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QFile>
#include <QStringList>

namespace workbenchtest {

class TOpenRecorder {
public:
  // Members are built in declaration order, so mDesktop exists before the three environment
  // variables are set, and mStubs comes last.
  TOpenRecorder()
      : mData("XDG_DATA_HOME", testenv::NewFolder(QStringLiteral("data-home"))),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(QStringLiteral("config-home"))),
        mTemp("QVPRISM_TEMP_DIR", testenv::NewFolder(QStringLiteral("temp")) + QStringLiteral("/qv")) {
    const QString viewer = testenv::NewFolder(QStringLiteral("viewer")) + QStringLiteral("/viewer");
    stubtools::WriteScript(viewer, QStringLiteral("exit 0\n"));
    const QStringList types{QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("text/csv"),
                            QStringLiteral("application/xml"), QStringLiteral("application/x-zerosize"),
                            QStringLiteral("inode/x-empty")};
    const QString applications = stubtools::DataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    // Exec passes one file (%f), and MimeType ends each type with ';', e.g.
    // "text/plain;text/html;...;inode/x-empty;".
    Write(applications + QStringLiteral("/qvtest-viewer.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Viewer\nExec=") + viewer +
              QStringLiteral(" %f\nMimeType=") + types.join(u';') + QStringLiteral(";\n"));
    QString defaults = QStringLiteral("[Default Applications]\n");
    for (const QString& type : types) defaults += type + QStringLiteral("=qvtest-viewer.desktop\n");
    Write(stubtools::ConfigHome() + QStringLiteral("/mimeapps.list"), defaults);
    mStubs.AddRecorder(QStringLiteral("xdg-open"));
    // Program and folder are ignored and every argument is appended, so Last takes the final
    // argument of the latest start as the opened file.
    shell::SetStartDetachedHookForTesting([this](const QString&, const QStringList& aArguments, const QString&) {
      Opened.append(aArguments);
      return true;
    });
  }
  // The hook captures this, so it is cleared before the object goes.
  ~TOpenRecorder() { shell::SetStartDetachedHookForTesting({}); }
  TOpenRecorder(const TOpenRecorder&) = delete;
  TOpenRecorder& operator=(const TOpenRecorder&) = delete;

  // From here on the desktop has no application for those types: opening
  // a document fails, and nothing is recorded.
  void ForgetViewer() {
    QFile::remove(stubtools::DataHome() + QStringLiteral("/applications/qvtest-viewer.desktop"));
    // Only the section header is kept, which drops every default mapping.
    Write(stubtools::ConfigHome() + QStringLiteral("/mimeapps.list"), QStringLiteral("[Default Applications]\n"));
  }

  // The file last opened, as UTF-8 text.
  QString Last() const {
    // An empty string is returned when nothing was recorded or the file cannot be read.
    if (Opened.isEmpty()) return QString();
    QFile file(Opened.last());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QStringList Opened;

private:
  static void Write(const QString& aFile, const QString& aText) {
    QFile file(aFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(aText.toUtf8());
  }

  stubtools::GenericDesktop mDesktop;
  testenv::ScopedEnv mData;
  testenv::ScopedEnv mConfig;
  testenv::ScopedEnv mTemp;
  stubtools::StubPath mStubs;
};

}  // namespace workbenchtest
