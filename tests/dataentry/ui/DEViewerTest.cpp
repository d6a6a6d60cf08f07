/*
 * Tests StartDEViewer, which evaluates a viewer-program expression and a document expression,
 * picks the program, and starts it detached. A shell hook records each start instead of launching
 * anything. The fixture writes small scripts with chosen permissions into a fresh folder, installs
 * the hook in SetUp and removes it in TearDown. Run wires the seams: the real evaluator over one
 * environment, and a FindProgram that records every document it is asked about. The tests compare
 * the returned messages, debug lines and process against the recorded starts.
 */
#include <dataentry/ui/DEViewer.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <expr/qvExprEnvironment.h>
#include <foundation/qvExceptions.h>
#include <foundation/qvFiles.h>
#include <foundation/qvWinProcess.h>
#include <platform/shell/Shell.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An expression giving a text. A literal cannot hold a quotation mark (the
// language has no escape): those come from CHR(34).
QString Literal(const QString& aText) {
  // Each quotation mark splits the text and the pieces are rejoined around CHR(34); for example
  // a"b becomes "a" + CHR(34) + "b", which evaluates back to a"b.
  return QLatin1Char('"') + aText.split(QLatin1Char('"')).join(QStringLiteral("\" + CHR(34) + \"")) + QLatin1Char('"');
}

// Writes a two-line shell script so that any of these files can be a runnable program, then
// applies the permissions after closing. The absolute path is returned because the tests compare
// program and argument paths exactly.
QString WriteFile(const QString& aFile, QFileDevice::Permissions aPermissions) {
  QFile file(aFile);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("#!/bin/sh\nexit 0\n");
  file.close();
  file.setPermissions(aPermissions);
  return QFileInfo(aFile).absoluteFilePath();
}

// One call the start hook received: the program, its arguments and the working folder.
struct TStart {
  QString Program;
  QStringList Arguments;
  QString Folder;
};

class DEViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFolder = testenv::NewFolder(QStringLiteral("viewer"));
    // The blank in "view er" checks that a program path with a space still reaches the start as
    // one program.
    mViewer = WriteFile(mFolder + QStringLiteral("/view er"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This file has no write bit but is still executable, so it can serve as a program.
    mWebViewer = WriteFile(mFolder + QStringLiteral("/web-viewer"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // This file has no execute bit, so the viewer must reject it with "Exe file not found.".
    mNotExecutable = WriteFile(mFolder + QStringLiteral("/notes.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    mReport = WriteFile(mFolder + QStringLiteral("/report 2024.pdf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A document name containing quotation marks, which Literal has to build through CHR(34).
    mQuoted = WriteFile(mFolder + QStringLiteral("/a \"b\" c.pdf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Records each start and reports success or failure according to mStartSucceeds, so no process
    // is ever launched.
    shell::SetStartDetachedHookForTesting([this](const QString& aProgram, const QStringList& aArguments, const QString& aFolder) {
      mStarts.push_back({aProgram, aArguments, aFolder});
      return mStartSucceeds;
    });
  }
  // The hook captures this fixture, so it is cleared here to keep it from reaching a destroyed
  // fixture after the test ends.
  void TearDown() override { shell::SetStartDetachedHookForTesting({}); }

  TDEViewerResult Run(const QString& aExe, const QString& aDoc) {
    TDEViewerSeams seams;
    seams.Evaluate = DEViewerEvaluator(mEnvironment, TDEFunctionLists{});
    // Every document asked about is appended to mAsked. A name ending in .html is treated as the
    // probe page: the lambda notes whether that file existed at the moment of asking and answers
    // with mProgramForHtml. Any other name gets mProgramForDocuments, which stays empty unless a
    // test sets it.
    seams.FindProgram = [this](const QString& aDocument) {
      mAsked.append(aDocument);
      if (aDocument.endsWith(QStringLiteral(".html"))) {
        mProbeExisted = QFileInfo(aDocument).isFile();
        return mProgramForHtml;
      }
      return mProgramForDocuments;
    };
    return StartDEViewer(aExe, aDoc, seams);
  }

  TqvExprEnvironment mEnvironment{QStringLiteral("Viewer"), nullptr, nullptr};
  QString mFolder, mViewer, mWebViewer, mNotExecutable, mReport, mQuoted;
  QString mProgramForDocuments, mProgramForHtml;
  QStringList mAsked;
  bool mProbeExisted = false;
  bool mStartSucceeds = true;
  std::vector<TStart> mStarts;
};

// The closing message that follows "Exe file not found.".
const QString kErrors = QStringLiteral(
    "There were errors loading the viewer and/or the document. If debugging is on, you will be presented with the "
    "values for these files.");

// Each case lists the messages expected and the arguments of the one start expected; an empty
// Arguments list means no start at all.
TEST_F(DEViewerTest, DecisionTable) {
  struct TCase {
    const char* Name;
    QString Exe;
    QString Doc;
    QStringList Messages;
    QStringList Arguments;  // of the start; empty: nothing started
  };
  // This path is never written, so the document does not exist.
  const QString missing = mFolder + QStringLiteral("/missing.pdf");
  const TCase cases[] = {
      {"empty document expression: nothing at all", Literal(mViewer), QString(), {}, {}},
      {"document that does not parse", Literal(mViewer), QStringLiteral("\"unterminated"),
       {QStringLiteral("Failed to parse Doc File name expression. If debugging is on, you will be presented with the values "
                       "for these files.")},
       {}},
      {"missing document: nothing more", Literal(mViewer), Literal(missing), {}, {}},
      {"an address in capitals starts without a file", Literal(mViewer),
       Literal(QStringLiteral("HTTPS://records.example.org/2024-000101.pdf")), {},
       {QStringLiteral("HTTPS://records.example.org/2024-000101.pdf")}},
      {"missing program", Literal(mFolder + QStringLiteral("/no-such-viewer")), Literal(mReport),
       {QStringLiteral("Exe file not found."), kErrors}, {}},
      {"a file that is not executable is no program", Literal(mNotExecutable), Literal(mReport),
       {QStringLiteral("Exe file not found."), kErrors}, {}},
      {"a folder is no program", Literal(mFolder), Literal(mReport), {QStringLiteral("Exe file not found."), kErrors}, {}},
      {"program and document with blanks", Literal(mViewer), Literal(mReport), {}, {mReport}},
      {"quotation marks in the document's name: still one argument", Literal(mViewer), Literal(mQuoted), {}, {mQuoted}},
      {"program expression that does not parse", QStringLiteral("\"open"), Literal(mReport),
       {QStringLiteral("Failed to parse viewer exe program name. If debugging is on, you will be presented with the values "
                       "for these files.")},
       {}},
      {"an expression building the document", Literal(mViewer),
       Literal(mFolder + QStringLiteral("/report ")) + QStringLiteral(" + \"2024.pdf\""), {}, {mReport}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The fixture's list of starts is shared by every case, so it is emptied before each run.
    mStarts.clear();
    const TDEViewerResult result = Run(c.Exe, c.Doc);
    EXPECT_EQ(result.Messages, c.Messages);
    if (c.Arguments.isEmpty()) {
      EXPECT_TRUE(mStarts.empty());
      EXPECT_EQ(result.Process, nullptr);
      continue;
    }
    // This is an ASSERT so that front() is never read from an empty list. Every case that does
    // start uses mViewer as its program.
    ASSERT_EQ(mStarts.size(), 1u);
    EXPECT_NE(result.Process, nullptr);
    EXPECT_EQ(mStarts.front().Program, mViewer);
    EXPECT_EQ(mStarts.front().Arguments, c.Arguments);
    // The user's home, not a system folder.
    EXPECT_EQ(mStarts.front().Folder, QDir::homePath());
  }
}

// A bare name with no folder must resolve to the same path that shell::FindOnPath gives.
TEST_F(DEViewerTest, ProgramFoundOnPathByItsBareName) {
  const TDEViewerResult result = Run(Literal(QStringLiteral("sh")), Literal(mReport));
  EXPECT_TRUE(result.Messages.isEmpty()) << result.Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(mStarts.size(), 1u);
  EXPECT_EQ(mStarts.front().Program, shell::FindOnPath(QStringLiteral("sh")));
  EXPECT_EQ(mStarts.front().Arguments, QStringList{mReport});
}

// An empty program expression makes the viewer ask FindProgram exactly once, with the evaluated
// document, and record the answer in the debug lines.
TEST_F(DEViewerTest, ProgramRegisteredForTheDocument) {
  mProgramForDocuments = mViewer;
  const TDEViewerResult result = Run(QString(), Literal(mReport));
  EXPECT_TRUE(result.Messages.isEmpty());
  EXPECT_EQ(mAsked, QStringList{mReport});
  ASSERT_EQ(mStarts.size(), 1u);
  EXPECT_EQ(mStarts.front().Program, mViewer);
  EXPECT_TRUE(result.DebugLines.contains(QStringLiteral("Exe expression taken from Windows default: \"") + mViewer +
                                         QStringLiteral("\"")));
  // A found program whose path holds a quotation mark is taken as it is.
  mProgramForDocuments = WriteFile(mFolder + QStringLiteral("/my \"viewer\""), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  mStarts.clear();
  // The program's path and the document's name both contain quotation marks; each still arrives as
  // a single value.
  const TDEViewerResult quoted = Run(QString(), Literal(mQuoted));
  EXPECT_TRUE(quoted.Messages.isEmpty()) << quoted.Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(mStarts.size(), 1u);
  EXPECT_EQ(mStarts.front().Program, mProgramForDocuments);
  EXPECT_EQ(mStarts.front().Arguments, QStringList{mQuoted});
}

// For an address with no program expression, FindProgram is asked twice: first with the address,
// then with a test*.html probe in the temporary folder. The probe exists while it is being asked
// about and is gone afterwards. The program found for the probe then opens the address.
TEST_F(DEViewerTest, AddressWithoutAProgramAsksForAProbePageInThePrivateTemporaryFolder) {
  mProgramForHtml = mWebViewer;
  const QString address = QStringLiteral("https://records.example.org/2024-000101");
  const TDEViewerResult result = Run(QString(), Literal(address));
  EXPECT_TRUE(result.Messages.isEmpty()) << result.Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(mAsked.size(), 2);
  EXPECT_EQ(mAsked.at(0), address);
  const QFileInfo probe(mAsked.at(1));
  EXPECT_TRUE(probe.fileName().startsWith(QStringLiteral("test")));
  EXPECT_EQ(probe.suffix(), QStringLiteral("html"));
  EXPECT_EQ(probe.absolutePath(), QFileInfo(qvGetTempPath()).absoluteFilePath());
  EXPECT_TRUE(mProbeExisted);
  EXPECT_FALSE(probe.exists());
  EXPECT_TRUE(result.DebugLines.contains(QStringLiteral("Exe expression taken from Windows default for URL/HTML file: \"") +
                                         mWebViewer + QStringLiteral("\"")));
  ASSERT_EQ(mStarts.size(), 1u);
  EXPECT_EQ(mStarts.front().Program, mWebViewer);
  EXPECT_EQ(mStarts.front().Arguments, QStringList{address});
}

// With no program registered, the lookup failure is reported first, followed by the same two lines
// a missing program gives.
TEST_F(DEViewerTest, NoRegisteredProgramIsReportedTwice) {
  const TDEViewerResult result = Run(QString(), Literal(mReport));
  EXPECT_EQ(result.Messages, (QStringList{QStringLiteral("Failed to find associated program for the specified document \"") +
                                              mReport + QStringLiteral("\""),
                                          QStringLiteral("Exe file not found."), kErrors}));
  EXPECT_TRUE(mStarts.empty());
}

TEST_F(DEViewerTest, FailuresBecomeOneMessage) {
  // The start itself fails.
  mStartSucceeds = false;
  // A start that returns false and an evaluation that throws both end with a single message
  // carrying the same prefix and no process.
  TDEViewerResult result = Run(Literal(mViewer), Literal(mReport));
  ASSERT_EQ(result.Messages.size(), 1);
  EXPECT_TRUE(result.Messages.front().startsWith(QStringLiteral("Failed to parse Viewer expression. ")));
  EXPECT_EQ(result.Process, nullptr);
  // Evaluation raises.
  TDEViewerSeams seams;
  // The evaluator seam throws here; the exception's text must survive inside the single message.
  seams.Evaluate = [](const QString&, QString&) -> bool { throw EqvException(QStringLiteral("no record loaded")); };
  result = StartDEViewer(Literal(mViewer), Literal(mReport), seams);
  ASSERT_EQ(result.Messages.size(), 1);
  EXPECT_TRUE(result.Messages.front().startsWith(QStringLiteral("Failed to parse Viewer expression. ")));
  EXPECT_TRUE(result.Messages.front().contains(QStringLiteral("no record loaded")));
}

// The trace shows both settings expressions in parentheses first, then the evaluated document,
// then the evaluated program.
TEST_F(DEViewerTest, DebugLinesTraceTheDecision) {
  const TDEViewerResult result = Run(Literal(mViewer), Literal(mReport));
  EXPECT_EQ(result.DebugLines, (QStringList{QStringLiteral("Settings Exe Expression: (") + Literal(mViewer) + QStringLiteral(")"),
                                            QStringLiteral("Settings Doc Expression: (") + Literal(mReport) + QStringLiteral(")"),
                                            QStringLiteral("FINAL Doc evaluated: \"") + mReport + QStringLiteral("\""),
                                            QStringLiteral("FINAL Exe evaluated: \"") + mViewer + QStringLiteral("\"")}));
}

}  // namespace
