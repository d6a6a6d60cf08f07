#pragma once

#include "ConnectionParams.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// A workbench project (".qsas"): the project defaults and one page per query
// tab, as plain values, and their XML form (root "qvroot" with "Default"
// and "Pages"). Passwords are written encrypted (TqvEncrypt) and never in
// the clear. The main window maps these values onto its widgets.

QV_DECLARE_EXCEPTION(EQueryScopeProject, EqvException)

inline const QString kAllCategories = QStringLiteral("All categories");

struct TProjectDefaults {
  // The file holds no server type or cursors for the defaults: those keep
  // their initial values.
  TConnectionParams Connection;
  QString ScratchPad;
  int ScratchPadPanelWidth = 200;  // read as at least 10
  bool ShowBasicQueryInfo = true;
  bool ShowQueryStatsInfo = true;
  bool ShowQueryDebugInfo = false;
  bool PlayMediaFile = true;
  bool MultiLineTabs = true;
  bool SyntaxHighlight = true;
  bool StripComments = true;
  bool SendAsSingleCommand = false;
  QString ShowCategory = kAllCategories;
  QString TabFilter;
  QString ActiveTab;
  bool operator==(const TProjectDefaults&) const = default;
};

struct TProjectPage {
  QString Name = QStringLiteral("untitled");
  // Panel sizes; -1 when the file has none (the new tab's own size stays).
  int BottomDataPanel = -1;
  int InfoMemoPanel = -1;
  int TableListPanel = -1;
  TConnectionParams Connection;
  QString Sort;
  bool EditMode = false;
  bool Locked = false;
  bool SkipGrid = false;
  QString PrefixEd;
  bool PrefixSearchActive = false;
  QString SchemaFilter;
  bool TablesOnly = true;
  bool SortTables = true;
  bool SortFields = false;
  QString FindColumn, FindText;
  bool SyntaxHighlight = true;  // written only: a loaded tab takes the project's
  bool StripComments = true;
  bool SendAsSingleCommand = false;
  QStringList QueryLines;   // kept exactly, leading and trailing blanks included
  QStringList Parameters;   // name=value;type lines
  QStringList ExportMods;   // field=modifier,... lines
  QStringList ColumnWidths; // field name=width lines
  QString SelectedCategories;  // CSV text
  bool operator==(const TProjectPage&) const = default;
};

// A Page element that could not be read, kept as the file holds it so that
// the next save writes it back unchanged instead of dropping the tab.
struct TKeptPage {
  int Position = 0;  // how many written pages come before it
  TqvXmlNode Page;   // keeps the document it was read from alive
};

struct TProject {
  TProjectDefaults Default;
  std::vector<TProjectPage> Pages;
  std::vector<TKeptPage> KeptPages;
};

// What a save left out: text XML 1.0 cannot hold. Page is the index in
// TProject::Pages, -1 for the defaults.
struct TProjectWriteNote {
  int Page = -1;
  QString Text;
};

// The document of the project; raises when encryption fails. Characters
// XML 1.0 cannot hold (NUL and other control characters) are left out of
// every text and, with aNotes, each text that lost some is named there;
// the rest of the text is kept. Kept pages are written at their positions.
TqvXmlDocument ProjectToDocument(const TProject& aProject, std::vector<TProjectWriteNote>* aNotes = nullptr);

// aText without the characters XML 1.0 cannot hold (controls other than
// tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates);
// aDropped receives the code points left out.
QString XmlStorableText(const QString& aText, QList<char32_t>* aDropped = nullptr);

// Raises EQueryScopeProject when a loaded document is no project (its root
// element is not qvroot): such a file did not read as a project.
void CheckProjectDocument(const TqvXmlDocument& aDocument);

// Reading never fails on a value: a value element whose text is not a valid
// value (a number that is none or out of range, an unknown name, a Boolean
// that is no Boolean word) gives the element's default, and one line for
// the user saying so is added to aNotes. A missing or empty element gives
// its default silently.

// The defaults of a loaded document; a password neither decryption reads
// stays empty.
TProjectDefaults ProjectDefaultsFromDocument(const TqvXmlDocument& aDocument, QStringList* aNotes = nullptr);
// The Page elements in order.
std::vector<TqvXmlNode> ProjectPageNodes(const TqvXmlDocument& aDocument);
// One page. Raises EQueryScopeProject naming the page only when reading it
// would lose part of it: a list element (QueryLines, Parameters, ExportMods,
// Columns) holding text or elements other than its items, or an item
// holding elements.
TProjectPage ProjectPageFromNode(const TqvXmlNode& aPage, QStringList* aNotes = nullptr);

