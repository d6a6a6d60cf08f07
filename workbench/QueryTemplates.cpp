/*
 * Expands SQL template lines against a selection of fields and tables. ExpandTemplateLines drives
 * it: field loop blocks first, then table loop blocks, each copied once per selected item with
 * loop and separator markers filled in; then the whole-list markers and the #!text!# and #*text*#
 * placeholders, which are looked up among the selected tables. Names are bracketed through
 * BracketTableName with server type 0 before they go into the text. TemplateTitle builds a caption
 * from the same selection and the template file name.
 */
#include "QueryTemplates.h"

#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvStrings.h>
#include <foundation/qvTextHelpers.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <QFileInfo>

namespace {

// Each character forms a #c# marker that becomes that character between loop copies and vanishes
// in the last one, so "a#,#" over three fields yields two commas.
const QString kSeparators = QStringLiteral(", ;:|+-/\\*");

const QString kLoopFieldName = QStringLiteral("#LoopFieldName#");
const QString kLoopStringFieldName = QStringLiteral("#LoopStringFieldName#");
const QString kLoopNonStringFieldName = QStringLiteral("#LoopNonStringFieldName#");

// Names written into the SQL: the "unknown" server type's rule.
QString Bracketed(const QString& aName) { return BracketTableName(aName, 0); }

bool ContainsIgnoringCase(const QString& aText, const QString& aPart) {
  return aText.contains(aPart, Qt::CaseInsensitive);
}

// A marker line matches only when the whole trimmed line is the marker, in any case; a marker with
// other text beside it stays ordinary text.
bool IsMarkerLine(const QString& aLine, const QString& aMarker) {
  return LowerCase(Trim(aLine)) == LowerCase(aMarker);
}

// An empty value is never added, so its placeholder stays in the SQL; the first value for a name
// wins over later ones.
void AddPlaceholder(QList<QPair<QString, QString>>& aMap, const QString& aName, const QString& aValue) {
  if (aValue.isEmpty()) return;
  for (const auto& entry : aMap)
    if (entry.first == aName) return;
  aMap.append({aName, aValue});
}

}  // namespace

void ReplaceSeparatorMarkers(QStringList& aLines, bool aIsLast) {
  for (QString& line : aLines)
    for (const QChar separator : kSeparators)
      line = ReplaceInString(line, u'#' + QString(separator) + u'#',
                             aIsLast ? QString() : QString(separator));
}

void ExpandFieldLoopLines(QStringList& aCopy, const QString& aName, bool aIsLast, bool aIsStringField) {
  // Walks backwards so that removeAt does not shift lines still to be visited.
  for (qsizetype i = aCopy.size() - 1; i >= 0; --i) {
    QString line = ReplaceInString(aCopy[i], kLoopFieldName, aName);
    line = ReplaceInString(line, aIsStringField ? kLoopStringFieldName : kLoopNonStringFieldName, aName);
    // The marker of the other kind is left: the line is not for this field.
    if (ContainsIgnoringCase(line, kLoopFieldName) || ContainsIgnoringCase(line, kLoopStringFieldName) ||
        ContainsIgnoringCase(line, kLoopNonStringFieldName))
      aCopy.removeAt(i);
    else
      aCopy[i] = line;
  }
  ReplaceSeparatorMarkers(aCopy, aIsLast);
}

void ExpandTableLoopLines(QStringList& aCopy, const QString& aName, bool aIsLast) {
  for (QString& line : aCopy) line = ReplaceInString(line, QStringLiteral("#LoopTableName#"), aName);
  ReplaceSeparatorMarkers(aCopy, aIsLast);
}

void ExpandTemplateLoops(QStringList& aLines, bool aForFields, const TTemplateSelection& aSelection) {
  const QString begin = aForFields ? QStringLiteral("#BeginForEachField#") : QStringLiteral("#BeginForEachTable#");
  const QString end = aForFields ? QStringLiteral("#EndForEachField#") : QStringLiteral("#EndForEachTable#");
  // With a count of 0 the copies stay empty, so a block with no selected items is removed with its
  // markers.
  const qsizetype count = aForFields ? qsizetype(aSelection.Fields.size()) : aSelection.Tables.size();
  qsizetype beginIndex = -1;
  QStringList block;
  qsizetype i = 0;
  while (i < aLines.size()) {
    // A second begin marker before an end restarts the block there, leaving the earlier lines as
    // plain text; a begin without an end leaves all lines untouched.
    if (IsMarkerLine(aLines[i], begin)) {
      beginIndex = i;
      block.clear();
    } else if (beginIndex >= 0 && IsMarkerLine(aLines[i], end)) {
      QStringList copies;
      for (qsizetype item = 0; item < count; ++item) {
        QStringList copy = block;
        // isLast drops the separators in the final copy, so a field list has no trailing comma.
        const bool isLast = item == count - 1;
        if (aForFields) {
          const TTemplateField& field = aSelection.Fields[size_t(item)];
          ExpandFieldLoopLines(copy, Bracketed(field.Name), isLast, field.IsString);
        } else {
          ExpandTableLoopLines(copy, Bracketed(aSelection.Tables[item]), isLast);
        }
        copies += copy;
      }
      // The markers and the block give way to the copies; the scan goes on
      // after them, so a later block is expanded the same way.
      aLines.remove(beginIndex, i - beginIndex + 1);
      for (qsizetype k = 0; k < copies.size(); ++k) aLines.insert(beginIndex + k, copies[k]);
      i = beginIndex + copies.size();
      beginIndex = -1;
      block.clear();
      continue;
    } else if (beginIndex >= 0) {
      block.append(aLines[i]);
    }
    ++i;
  }
}

QString SelectedFieldsText(const std::vector<TTemplateField>& aFields) {
  QStringList names;
  for (const TTemplateField& field : aFields) names.append(Bracketed(field.Name));
  return names.join(QStringLiteral(", "));
}

QString SelectedTablesText(const QStringList& aTables, bool aStripSchema) {
  TStringList list;
  for (const QString& entry : aTables) {
    const qsizetype dot = entry.indexOf(u'.');
    // With aStripSchema the text after the first dot is kept unbracketed, so dbo.Orders gives
    // Orders; otherwise the whole entry is bracketed.
    list.Add(aStripSchema ? (dot >= 0 ? entry.mid(dot + 1) : entry) : Bracketed(entry));
  }
  return list.CommaText();
}

QString FindInList(const QString& aText, const QStringList& aList) {
  // Searches from the end, so when several tables contain aText the last selected one wins;
  // matching is by case-sensitive substring.
  for (qsizetype i = aList.size() - 1; i >= 0; --i)
    if (aList[i].contains(aText, Qt::CaseSensitive)) return aList[i];
  return QString();
}

QList<QPair<QString, QString>> BuildTablePlaceholders(const QStringList& aLines, const QString& aTablesText) {
  TStringList entriesList;
  // The entries are parsed back from the bracketed text, so placeholders match against the names
  // as they appear in the SQL.
  entriesList.SetCommaText(aTablesText);
  const QStringList entries = entriesList.ToStringList();
  QList<QPair<QString, QString>> map;
  for (const QString& line : aLines) {
    const auto found = ExtractDelimitedItems(line, QStringLiteral("#!"), QStringLiteral("!#"));
    for (int i = 0; i < found->Count(); ++i) {
      const QString text = found->Strings(i);
      AddPlaceholder(map, QStringLiteral("#!") + text + QStringLiteral("!#"), FindInList(text, entries));
    }
    const auto parts = ExtractDelimitedItems(line, QStringLiteral("#*"), QStringLiteral("*#"));
    for (int i = 0; i < parts->Count(); ++i) {
      const QString text = parts->Strings(i);
      AddPlaceholder(map, QStringLiteral("#*") + text + QStringLiteral("*#"),
                     SafeGetnParameter(FindInList(text, entries), QStringLiteral("."), 2, u'"'));
    }
  }
  return map;
}

QStringList ExpandTemplateLines(QStringList aLines, const TTemplateSelection& aSelection) {
  // Loops expand before placeholders are collected, so the placeholders also see text that the
  // copies created.
  ExpandTemplateLoops(aLines, true, aSelection);
  ExpandTemplateLoops(aLines, false, aSelection);
  const QString tablesText = SelectedTablesText(aSelection.Tables, false);
  const QList<QPair<QString, QString>> placeholders = BuildTablePlaceholders(aLines, tablesText);
  const QString fieldsText = SelectedFieldsText(aSelection.Fields);
  for (QString& line : aLines) {
    line = ReplaceInString(line, QStringLiteral("#SelectedFields#"), fieldsText);
    line = ReplaceInString(line, QStringLiteral("#SelectedTables#"), tablesText);
    // Without a table in the box the placeholder stays, like an unmatched
    // "#!x!#", so the gap shows in the SQL.
    if (!aSelection.FieldsTable.isEmpty())
      line = ReplaceInString(line, QStringLiteral("#FieldsTable#"), aSelection.FieldsTable);
    // Placeholders apply after the fixed markers on each line, in the order they were first seen.
    for (const auto& [name, value] : placeholders) line = ReplaceInString(line, name, value);
  }
  return aLines;
}

QString TemplateTitle(const TTemplateSelection& aSelection, const QString& aTemplateFile) {
  QString tables;
  if (!aSelection.Tables.isEmpty()) {
    tables = SelectedTablesText(aSelection.Tables, true);
  } else if (aSelection.FieldsTable.isEmpty()) {
    tables = QStringLiteral("untitled");
  } else {
    const qsizetype dot = aSelection.FieldsTable.indexOf(u'.');
    // Without a dot, indexOf gives -1 and mid(0) keeps the whole name.
    tables = aSelection.FieldsTable.mid(dot + 1);
  }
  // completeBaseName drops only the last extension, so report.v2.sql gives report.v2.
  return tables + QStringLiteral(" -> ") + QFileInfo(aTemplateFile).completeBaseName();
}
