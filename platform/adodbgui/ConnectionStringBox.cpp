#include "ConnectionStringBox.h"

#include <platform/adodb/ConnectionString.h>

#include <QLineEdit>
#include <QVariant>

namespace {

// The clear string rides with the box, so no form keeps a copy of its own
// that could fall out of step with what the box shows.
constexpr char kClearProperty[] = "qvClearConnectionString";

}  // namespace

void SetConnectionStringBox(QLineEdit& aBox, const QString& aClear) {
  aBox.setProperty(kClearProperty, aClear);
  aBox.setText(MaskConnectionString(aClear));
}

QString ConnectionStringBoxText(const QLineEdit& aBox) {
  return UnmaskConnectionString(aBox.text(), aBox.property(kClearProperty).toString());
}
