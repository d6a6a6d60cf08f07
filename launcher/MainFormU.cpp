#include "MainFormU.h"

#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>

#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

const QString kAboutAddress = QStringLiteral("https://www.qvprism.example/products/hvfilepane");

namespace {

QLabel* Note(const QString& aText, QWidget* aParent) {
  auto* label = new QLabel(aText, aParent);
  label->setWordWrap(true);
  return label;
}

// A tab holding a note above its content.
QWidget* Page(const QString& aNote, QWidget* aContent, QTabWidget* aTabs, const QString& aTitle) {
  auto* page = new QWidget(aTabs);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Note(aNote, page));
  aContent->setParent(page);
  layout->addWidget(aContent, 1);
  aTabs->addTab(page, aTitle);
  return page;
}

QPlainTextEdit* Memo(const QString& aName, QWidget* aParent) {
  auto* memo = new QPlainTextEdit(aParent);
  memo->setObjectName(aName);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  return memo;
}

QStringList Lines(const QPlainTextEdit* aMemo) {
  return aMemo->toPlainText().split(u'\n');
}

}  // namespace

TMainForm::TMainForm(QWidget* aParent) : QWidget(aParent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Halden Prism File Pane"));
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);

  uxAbout = new QLabel(QStringLiteral("<a href=\"about\">About Viewer</a>"), this);
  uxAbout->setObjectName(QStringLiteral("uxAbout"));
  uxAbout->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  layout->addWidget(uxAbout, 0, Qt::AlignRight);
  connect(uxAbout, &QLabel::linkActivated, this,
          [this] { Guarded([] { qvShellExec_OpenBrowser(kAboutAddress); }, this); });

  uxPageControl = new QTabWidget(this);
  uxPageControl->setObjectName(QStringLiteral("uxPageControl"));
  layout->addWidget(uxPageControl, 1);

  uxFiles = new QListView(this);
  uxFiles->setObjectName(QStringLiteral("uxFiles"));
  uxFiles->setModel(&mCore.Files());
  uxFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(uxFiles, &QListView::doubleClicked, this,
          [this](const QModelIndex& aIndex) { OpenSelectedFile(aIndex); });
  Page(QStringLiteral("When more than one file satisfies the request, all potential files are "
                      "listed below.  Select the file you wish to view by double-clicking."),
       uxFiles, uxPageControl, QStringLiteral("Files"));

  uxAllowedFolders = Memo(QStringLiteral("uxAllowedFolders"), this);
  Page(QStringLiteral("Requests to view files must be directed at one of the following folders.  "
                      "When a request is made, if a folder isn't in this list, you will be prompted "
                      "to add it.  WARNING:  Only add folders that contain crash data records. If a "
                      "folder is specified that contains executable files, they can be executed. "
                      "This could pose a security risk."),
       uxAllowedFolders, uxPageControl, QStringLiteral("Allowed folders"));

  uxAllowedExtensions = Memo(QStringLiteral("uxAllowedExtensions"), this);
  Page(QStringLiteral("Files requested for processing must have one of the approved extensions "
                      "listed below.  When a request is made, if the extension isn't listed below, "
                      "you will be prompted to add it.  WARNING:  Only add extensions that you know "
                      "are safe to use. (i.e. never add \"exe\") Adding unneeded extensions could "
                      "pose a security risk.\n\nOne extension per line, with its dot, in lower case: .pdf (an "
                      "extension typed as pdf, PDF or *.pdf is kept as .pdf)."),
       uxAllowedExtensions, uxPageControl, QStringLiteral("Allowed file extensions"));
  uxAllowedExtensions->setPlaceholderText(QStringLiteral(".pdf"));

  uxAllowedPrograms = Memo(QStringLiteral("uxAllowedPrograms"), this);
  Page(QStringLiteral("Requests to run programs must be directed at one of the following files.  "
                      "When a request is made, if the program isn't listed below, you will be "
                      "prompted to add it.  WARNING:  Only add programs that you know are safe to "
                      "use. Adding unknown programs could pose a security risk."),
       uxAllowedPrograms, uxPageControl, QStringLiteral("Allowed programs"));

  mCore.SetDialogParent(this);
  mCore.OnListsChanged = [this] { ShowLists(); };
}

bool TMainForm::FormCreate(const QStringList& aArguments) {
  uxPageControl->setCurrentIndex(0);
  mCore.LoadAllowedLists();
  return mCore.ProcessCommandLine(aArguments);
}

void TMainForm::ShowLists() {
  const ThvAllowedLists& lists = mCore.AllowedLists();
  uxAllowedFolders->setPlainText(lists.Folders().join(u'\n'));
  uxAllowedExtensions->setPlainText(lists.Extensions().join(u'\n'));
  uxAllowedPrograms->setPlainText(lists.Programs().join(u'\n'));
  // Lists that failed to load are never saved; the memos say so too.
  for (QPlainTextEdit* memo : {uxAllowedFolders, uxAllowedExtensions, uxAllowedPrograms})
    memo->setReadOnly(lists.ReadOnly());
}

void TMainForm::SaveAllowedLists() {
  ThvAllowedLists& lists = mCore.AllowedLists();
  lists.SetFolders(Lines(uxAllowedFolders));
  lists.SetExtensions(Lines(uxAllowedExtensions));
  lists.SetPrograms(Lines(uxAllowedPrograms));
  mCore.SaveAllowedLists();
  // The memos show what was kept, in its stored form.
  ShowLists();
}

void TMainForm::OpenSelectedFile(const QModelIndex& aIndex) {
  Guarded([this, aIndex] {
    if (aIndex.isValid()) mCore.OpenFileWithShell(aIndex.data().toString());
  }, this);
}

void TMainForm::closeEvent(QCloseEvent* aEvent) {
  Guarded([this] { SaveAllowedLists(); }, this);
  QWidget::closeEvent(aEvent);
}
