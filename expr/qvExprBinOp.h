#pragma once

#include <expr/qvExprValue.h>

#include <QChar>
#include <QString>

#include <memory>

// Operator codes shared by the tokenizer and the operator nodes. The
// single-character operators are their own code; these four have none and
// take Unicode noncharacters (reserved for a program's internal use), which
// the tokenizer never reads as an operator, so no letter of a name or text
// can stand for one.
namespace ExprOp {
inline constexpr char16_t NotEqual = u'\uFDD0';
inline constexpr char16_t Like = u'\uFDD1';
inline constexpr char16_t GreaterEq = u'\uFDD2';
inline constexpr char16_t LessEq = u'\uFDD3';
}  // namespace ExprOp

// The operator as written: "<>", "><", ">=", "<=" for the four codes above,
// else the code itself.
QString ExprOpText(QChar aOp);

// A binary operator node: owns both operands and is their parent. It keeps
// no result between reads: every read recomputes from the operands (whose
// calls may serve cached results). Both operands are always read; there is
// no short-circuit.
class TqvExprBinOp : public TqvExprValue {
public:
  // An empty NA value; becomes both operands' parent.
  TqvExprBinOp(std::unique_ptr<TqvExprValue> aLeft, QChar aOp,
               std::unique_ptr<TqvExprValue> aRight, TqvExprEnvironmentBase* aEnvironment);
  ~TqvExprBinOp() override;

  QString ClassName() const override { return QStringLiteral("TqvExprBinOp"); }
  void DebugAppend(QString& aOut, int aDebugStyle, int aIndent) override;
  // The operator as written ("<>", ">="), as the evaluation classes give it.
  QString OpStr() const override { return ExprOpText(FOperator); }

  // Whether numeric operators made from now on read their numeric sub-trees
  // as one flat program (the default) rather than node by node; off is for
  // tests that compare the two.
  static void SetFlatPrograms(bool aValue) { sFlatPrograms = aValue; }
  static bool FlatPrograms() { return sFlatPrograms; }

  TqvExprValue* LSide() const { return FlSide.get(); }
  TqvExprValue* RSide() const { return FrSide.get(); }
  QChar TheOperator() const { return FOperator; }

protected:
  // Copies the left operand's error (else the right one's) onto the node and
  // returns true; with neither, clears the node's error and returns false.
  // Called right after both operands were read.
  bool ErrorWasSet() {
    if (FlSide && FrSide && FlSide->RawHasNoError() && FrSide->RawHasNoError()) {
      ClearError();
      FlagsCurrentNow();
      return false;
    }
    return CopySideError();
  }
  // ErrorWasSet with both operands in hand (present, just read).
  bool ErrorWasSet(const TqvExprValue& aLeft, const TqvExprValue& aRight) {
    if (aLeft.RawHasNoError() && aRight.RawHasNoError()) {
      // The read writes every flag anew.
      ClearError();
      FlagsCurrentNow();
      return false;
    }
    return CopySideError();
  }
  void ReferencedValueDestroyed(TqvExprValue* aValue) override;

private:
  // ErrorWasSet when a side is missing or has an error.
  bool CopySideError();

  static inline bool sFlatPrograms = true;

  std::unique_ptr<TqvExprValue> FlSide;
  QChar FOperator;
  std::unique_ptr<TqvExprValue> FrSide;
};

// The operator factory: decides from the operand types whether the
// combination is allowed, which evaluation class implements it and the
// result type. On success takes both operands and returns the node; on a
// refused combination returns nullptr with the reason in aErrorMessage and
// leaves the operands with the caller. Does nothing (nullptr) when
// aErrorMessage is already set or an operand is missing.
std::unique_ptr<TqvExprBinOp> CreateBinOp(std::unique_ptr<TqvExprValue>& aLeft, QChar aOperator,
                                          std::unique_ptr<TqvExprValue>& aRight,
                                          QString& aErrorMessage,
                                          TqvExprEnvironmentBase* aEnvironment);
