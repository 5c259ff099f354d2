#include "link/ports/AdapterIdentity.h"

#include <QStringList>

bool AdapterIdentity::sameAdapterAs(const AdapterIdentity &other) const
{
    // A serial number is the only thing that tells two adapters of one model apart; when either side
    // has one, a path in common proves nothing (another adapter may have taken its name).
    const bool mineKnown = isUsb() && !serialNumber.isEmpty();
    const bool theirsKnown = other.isUsb() && !other.serialNumber.isEmpty();
    if (mineKnown || theirsKnown) {
        return mineKnown && theirsKnown && vendorId == other.vendorId && productId == other.productId
               && serialNumber == other.serialNumber;
    }
    return path == other.path;
}

QString AdapterIdentity::describe() const
{
    QStringList parts{path};
    if (!description.isEmpty())
        parts << description;
    if (isUsb())
        parts << QStringLiteral("%1:%2").arg(vendorId, productId);
    if (!serialNumber.isEmpty())
        parts << serialNumber;
    if (!stableName.isEmpty() && stableName != path)
        parts << stableName;
    return parts.join(QStringLiteral(", "));
}
