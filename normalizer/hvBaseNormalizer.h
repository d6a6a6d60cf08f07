#pragma once

#include "hvNormalizerDefinition.h"
#include "qvHashTable.h"

#include <functional>
#include <memory>

QV_DECLARE_EXCEPTION(EhvBaseNormalizer, EqvException)

class ThvBaseNormalizer;
using TNormalizerNotification = std::function<void(ThvBaseNormalizer* aNormalizer)>;

// A hash table of locations with a definition of its own. The definition
// is shared with the locations built under it, so they outlive a Copy's
// replacement of it and the normalizer itself.
class ThvBaseNormalizer : public TqvHashTable {
public:
  // aOwnDefinition: a new, empty definition of the descendant's kind,
  // filled from aNormalizerDefinition (which the caller keeps). A null
  // aNormalizerDefinition raises "ThvBaseNormalizer.Create nil
  // NormalizerDefinition".
  ThvBaseNormalizer(int aSize, THashCompareFunc aCmpFunc, THashFunc aHashFunc,
                    const ThvNormalizerDefinition* aNormalizerDefinition,
                    std::shared_ptr<ThvNormalizerDefinition> aOwnDefinition, bool aOwnsObjects);
  ~ThvBaseNormalizer() override;
  QString ClassName() const override { return QStringLiteral("ThvBaseNormalizer"); }

  // Table and definition; failures raise EhvBaseNormalizer "Copy".
  void Copy(TqvHashTable& aNormalizer) override;
  virtual std::shared_ptr<ThvNormalizerDefinition> CreateNormalizerDef() const = 0;

  const ThvNormalizerDefinition& NormalizerDef() const { return *FNormalizerDefinition; }
  const std::shared_ptr<const ThvNormalizerDefinition>& SharedDefinition() const {
    return FNormalizerDefinition;
  }
  void SetOnFreeNotification(TNormalizerNotification aHandler) {
    FOnFreeNotification = std::move(aHandler);
  }

protected:
  static const ThvNormalizerDefinition& CheckedDefinition(const ThvNormalizerDefinition* aDefinition);

  std::shared_ptr<const ThvNormalizerDefinition> FNormalizerDefinition;

private:
  TNormalizerNotification FOnFreeNotification;
};
