/*
 * Builds intersections from two shared streets stored in street order, renders them as text, and
 * orders dual-street objects by their two street strings.
 */
#include "hvIntersection.h"

#include "hvStreet.h"

ThvIntersection::ThvIntersection(int aIntersectionNumber, std::shared_ptr<ThvStreet> aStreet1Item,
                                 std::shared_ptr<ThvStreet> aStreet2Item,
                                 std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition)
    : ThvNormalizedLocation(aIntersectionNumber, QString(), std::move(aNormalizerDefinition),
                            &CompareDualStreets) {
  ThvStreet* s1 = aStreet1Item.get();
  ThvStreet* s2 = aStreet2Item.get();
  ThvStreet::OrderStreetOjects(s1, s2);
  // OrderStreetOjects works on raw pointers; when it swapped them, the owning pointers are swapped
  // too, so ownership follows the chosen order.
  if (s1 != aStreet1Item.get()) std::swap(aStreet1Item, aStreet2Item);
  FStreet1Item = std::move(aStreet1Item);
  FStreet2Item = std::move(aStreet2Item);
}

QString ThvIntersection::AsString() const {
  return FStreet1Item->AsString() + QLatin1Char(',') + FStreet2Item->AsString();
}

QString ThvIntersection::AsGISIntName() const {
  return FStreet1Item->AsCleanString() + QStringLiteral(" at ") + FStreet2Item->AsCleanString();
}

int ThvIntersection::CompareDualStreets(const TObject* aObject1, const TObject* aObject2) {
  const auto* d1 = static_cast<const ThvDualStreet*>(aObject1);
  const auto* d2 = static_cast<const ThvDualStreet*>(aObject2);
  // The first street alone decides when the two differ; for example, "Elm" against "Oak" compares
  // negative whatever the second streets are.
  const int first = d1->Street1()->AsString().compare(d2->Street1()->AsString());
  if (first != 0) return first;
  return d1->Street2()->AsString().compare(d2->Street2()->AsString());
}
