#pragma once

#include "DEValidation.h"

#include <foundation/qvExceptions.h>

#include <QString>
#include <QStringList>

#include <memory>

class TDEFunctionListLinker;
class TqvExprParser;
struct TDEFunctionLists;

QV_DECLARE_EXCEPTION(EValidationRulesForm, EqvException)

// The state of the rule editor, kept apart from its window: the working copy
// being edited, the copy taken when the editor was prepared (for Revert), the
// selected rule, and the parser used for the syntax check and the function
// list. Indexes are 0-based; -1 means no rule is selected.
class TValidationRulesEditor {
public:
  TValidationRulesEditor();
  ~TValidationRulesEditor();
  TValidationRulesEditor(const TValidationRulesEditor&) = delete;
  TValidationRulesEditor& operator=(const TValidationRulesEditor&) = delete;

  // Both copies become copies of aRules; the first rule (if any) is selected.
  void Prepare(const TDEValidationRules& aRules);
  // Frees both copies (the window has closed).
  void Release();

  const TDEValidationRules& Rules() const { return *mValidationRules; }
  const TDEValidationRules& OriginalRules() const { return *mOriginalRules; }
  int Count() const { return mValidationRules->Count(); }
  int Selected() const { return mSelected; }
  TDEValidationRule* SelectedRule() const;
  // An index outside the list selects nothing.
  void Select(int aIndex);

  // Stores the edits into the selected rule (nothing selected: nothing
  // happens). The level is 2 for the text "Error", else 1.
  void StoreEdits(const QString& aExpression, const QString& aExplanation, const QString& aLevelText);
  // Appends the rule "false" / "New Rule" (level 0) and selects it.
  void Add();
  // Removes the selected rule; the rule before it is selected, or the new
  // first rule when the first was removed. False when nothing is selected.
  bool Delete();
  // Appends a copy of the selected rule with " - copy" after its
  // explanation and selects it. False when nothing is selected.
  bool Duplicate();
  // The working copy becomes the original copy again.
  void Revert();
  // aTarget becomes a copy of the working copy.
  void ApplyTo(TDEValidationRules& aTarget) const;

  // The rules as the server keeps them: "qvroot" with its rules, indented.
  QString RulesDocument() const;
  // Replaces the working copy by the rules of aXML. A document that is not
  // well-formed raises EqvXMLDom and leaves the working copy as it was.
  void LoadRulesDocument(const QString& aXML);

  // The parser links aLists (in their fixed order) until DetachParser. A
  // parser already attached raises "FormShow mParser is assigned".
  void AttachParser(std::unique_ptr<TqvExprParser> aParser, const TDEFunctionLists& aLists);
  // Raises "FormHide mParser is not assigned" without a parser.
  void DetachParser();
  bool HasParser() const { return static_cast<bool>(mParser); }

  // "" when aText parses, "[position] message" when it does not, "No parser
  // allocated" without a parser. The position is 1-based in the text as the
  // memo shows it (no CR before a line break, no last line break): the
  // character where the parser stopped, the text's length + 1 at its end.
  QString SyntaxCheck(const QString& aText) const;
  // The first rule of the working copy whose expression does not parse, or
  // -1 when all do; aMessage gets its SyntaxCheck text. Without a parser
  // nothing can be checked: -1.
  int FirstUnparsable(QString& aMessage) const;
  // The names of the lists linked to the parser, sorted.
  QStringList Categories() const;
  // The functions of the linked list named aCategory whose names contain
  // aSearch (ignoring case): the others sorted, then the ".RAWTEXT" names
  // sorted. An unknown category gives none.
  QStringList AvailableFunctions(const QString& aCategory, const QString& aSearch) const;

private:
  std::unique_ptr<TDEValidationRules> mValidationRules;
  std::unique_ptr<TDEValidationRules> mOriginalRules;
  int mSelected = -1;
  // in-step: parser-lifetime (the linker refers to the parser: it goes first)
  std::unique_ptr<TqvExprParser> mParser;
  std::unique_ptr<TDEFunctionListLinker> mLinker;
};

// The expression text after inserting aName at aCaret + aSelectionLength
// (the selection is kept, not replaced); aNewCaret is put after the name.
// Positions are UTF-16 offsets, clamped to the text.
QString InsertFunctionName(const QString& aText, int aCaret, int aSelectionLength, const QString& aName,
                           int& aNewCaret);
